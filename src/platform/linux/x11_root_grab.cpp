#include "platform/linux/x11_root_grab.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace moravin {
namespace {

struct ConnectionClose {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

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

QImage ReadX11Root() {
    int number = 0;
    std::unique_ptr<xcb_connection_t, ConnectionClose> connection(xcb_connect(nullptr, &number));
    if (!connection || xcb_connection_has_error(connection.get())) return {};
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; screens.rem && i < number; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return {};
    const xcb_screen_t& screen = *screens.data;
    const int width = screen.width_in_pixels, height = screen.height_in_pixels;
    auto* reply =
        xcb_get_image_reply(connection.get(),
                            xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root,
                                          0, 0, std::uint16_t(width), std::uint16_t(height), ~0u),
                            nullptr);
    if (!reply) return {};
    std::uint8_t* pixels = xcb_get_image_data(reply);
    if (!isRgb32Layout(setup, screen, reply->depth) ||
        xcb_get_image_data_length(reply) != width * height * 4) {
        std::free(reply);
        return {};
    }
    // The pad byte of each pixel is as the server keeps it; RGB32 wants it opaque.
    auto* words = reinterpret_cast<std::uint32_t*>(pixels);
    for (std::size_t i = 0, n = std::size_t(width) * std::size_t(height); i < n; ++i)
        words[i] |= 0xff000000u;
    // The reply's memory becomes the picture's, freed with it.
    return QImage(pixels, width, height, width * 4, QImage::Format_RGB32, &std::free, reply);
}

X11RootGrab::X11RootGrab() : root_(std::async(std::launch::async, ReadX11Root)) {}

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
