#include "platform/linux/x11_root_grab.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/linux/xcb_handles.h"

namespace moravin {
namespace {

// 32 rows of a 1920-pixel screen are a quarter of a megabyte; the next band is asked for while
// one is on its way, no more.
constexpr int kBandRows = 32;
constexpr int kBandsInFlight = 2;

// True when a pixel of the root's depth is a 32-bit word of 8-bit red, green and blue in the
// machine's byte order, as Format_RGB32 holds it.
bool isRgb32Layout(const xcb_setup_t* setup, const xcb_screen_t& screen, std::uint8_t depth) {
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool thirtyTwoBits = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) thirtyTwoBits = it.data->bits_per_pixel == 32;
    if (!thirtyTwoBits) return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != depth) continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen.root_visual)
                return visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00 &&
                       visuals.data->blue_mask == 0xff;
    }
    return false;
}

}  // namespace

QImage ReadX11Root(const std::function<void(int width, int height)>& rootSize) {
    int number = 0;
    const XcbConnection connection(xcb_connect(nullptr, &number));
    xcb_connection_t* c = connection.get();
    if (!c || xcb_connection_has_error(c)) return {};
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; screens.rem && i < number; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return {};
    const xcb_screen_t& screen = *screens.data;
    const int width = screen.width_in_pixels, height = screen.height_in_pixels;
    if (width <= 0 || height <= 0) return {};
    if (rootSize) rootSize(width, height);
    if (!isRgb32Layout(setup, screen, screen.root_depth)) return {};
    // In bands, the next asked for as one arrives: the X server, which serves a client with
    // requests waiting for long stretches, answers the program's own set-up between them
    // instead of after the whole screen; and each band's reply fits memory already used by
    // the one before.
    const int count = (height + kBandRows - 1) / kBandRows;
    std::vector<xcb_get_image_cookie_t> bands(static_cast<std::size_t>(count));
    const auto ask = [&](int band) {
        const int top = band * kBandRows;
        bands[std::size_t(band)] = xcb_get_image(
            c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, 0, std::int16_t(top), std::uint16_t(width),
            std::uint16_t(std::min(kBandRows, height - top)), ~0u);
    };
    for (int band = 0; band < std::min(kBandsInFlight, count); ++band) ask(band);
    QImage root(width, height, QImage::Format_RGB32);
    bool whole = !root.isNull();
    for (int band = 0; band < count; ++band) {
        const XcbReply<xcb_get_image_reply_t> reply(
            xcb_get_image_reply(c, bands[std::size_t(band)], nullptr));
        if (band + kBandsInFlight < count) ask(band + kBandsInFlight);
        const int top = band * kBandRows, rows = std::min(kBandRows, height - top);
        if (!whole || !reply || reply->depth != screen.root_depth ||
            xcb_get_image_data_length(reply.get()) != width * rows * 4) {
            whole = false;  // the rest is still collected, so that no reply is left behind
            continue;
        }
        // The pad byte of each pixel is as the server keeps it; RGB32 wants it opaque.
        const auto* from = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get()));
        for (int y = 0; y < rows; ++y) {
            auto* to = reinterpret_cast<std::uint32_t*>(root.scanLine(top + y));
            for (int x = 0; x < width; ++x)
                to[x] = from[std::size_t(y) * std::size_t(width) + std::size_t(x)] | 0xff000000u;
        }
    }
    return whole ? root : QImage();
}

X11RootGrab::X11RootGrab(std::function<void(int width, int height)> rootSize)
    : root_(std::async(std::launch::async,
                       [rootSize = std::move(rootSize)] { return ReadX11Root(rootSize); })) {}

X11RootGrab::~X11RootGrab() {
    if (root_.valid()) root_.wait();
}

QImage X11RootGrab::take(const QRect& area) {
    if (!root_.valid()) return {};
    QImage root = root_.get();
    if (root.isNull() || area.isEmpty() || !root.rect().contains(area)) return {};
    return area == root.rect() ? root : root.copy(area);
}

}  // namespace moravin
