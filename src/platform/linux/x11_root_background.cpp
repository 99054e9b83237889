/*
 * Paints a picture onto a canvas of the screen's size, converts it to the X server's own pixel
 * layout, uploads it into a pixmap and makes that pixmap the root window's background. The
 * conversion follows what the server reports at connection: the root visual's channel masks, the
 * bits per pixel, the byte order and the row padding. The order at the end matters: the earlier
 * pixmap is looked up and freed before the properties are overwritten, and the connection is told
 * to retain its resources before it closes.
 */
#include "platform/linux/x11_root_background.h"

#include <QPainter>

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/linux/xcb_handles.h"

namespace moravin {

namespace {

using Connection = XcbConnection;

// xcb hands replies over as malloc'd memory that the caller must free; a null reply is fine too.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The atom is created when the server does not know it yet (the 0 argument), so NONE means that
// the request itself failed.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The pixmap id a root property holds, or none.
xcb_pixmap_t pixmapProperty(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
    if (atom == XCB_ATOM_NONE) return XCB_NONE;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_PIXMAP, 0, 1),
                               nullptr),
        &std::free);
    // Any client can write this property, so its type, format and length are checked before four
    // bytes are read as an id. A property that is not set fails the type check.
    if (!reply || reply->type != XCB_ATOM_PIXMAP || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4)
        return XCB_NONE;
    return *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
}

const xcb_visualtype_t* findVisual(const xcb_screen_t* screen) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) return v.data;
    return nullptr;
}

// Depth counts the meaningful bits, not the storage: a depth of 24 often takes 32 bits per pixel.
// Zero, for an unlisted depth, is turned down by the caller.
int bitsPerPixel(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) return f.data->bits_per_pixel;
    return 0;
}

// One channel of 8 bits placed in a visual's mask.
std::uint32_t placeChannel(std::uint32_t value8, std::uint32_t mask) {
    if (mask == 0) return 0;
    // With mask 0xF800 the shift is 11 and the width 5: a value of 255 becomes 255 >> 3 = 31, then
    // 31 << 11 = 0xF800. A 10-bit channel shifts the value left by 2 instead.
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    const std::uint32_t scaled = width >= 8 ? value8 << (width - 8) : value8 >> (8 - width);
    return (scaled << shift) & mask;
}

// The picture in the server's pixel layout (ZPixmap, rows padded to the scanline unit).
std::vector<std::uint8_t> serverPixels(const QImage& image, const xcb_visualtype_t& visual, int bpp,
                                       bool msbFirst, int scanlinePad, int& stride) {
    const int bytesPerPixel = bpp / 8;
    const int padBytes = scanlinePad / 8;
    // Rounds each row up to whole padding units: 5 pixels of 3 bytes are 15 bytes, which a 32-bit
    // pad makes (15 + 3) / 4 * 4 = 16.
    stride = (image.width() * bytesPerPixel + padBytes - 1) / padBytes * padBytes;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        // Reading rows as QRgb holds because the canvas is Format_RGB32.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t pixel = placeChannel(qRed(row[x]), visual.red_mask) |
                                        placeChannel(qGreen(row[x]), visual.green_mask) |
                                        placeChannel(qBlue(row[x]), visual.blue_mask);
            for (int b = 0; b < bytesPerPixel; ++b) {
                // For 4-byte pixels, the first byte written is byte 3 of the value on an MSB-first
                // server and byte 0 otherwise, whatever this machine's own order is.
                const int byte = msbFirst ? bytesPerPixel - 1 - b : b;
                dst[x * bytesPerPixel + b] = static_cast<std::uint8_t>(pixel >> (8 * byte));
            }
        }
    }
    return out;
}

}  // namespace

QImage ComposeRootBackground(const QImage& picture, int width, int height, bool tiled) {
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    // A null picture has zero width and height, so the tiling loops below would never advance.
    if (picture.isNull() || width <= 0 || height <= 0) return canvas;
    QPainter painter(&canvas);
    if (tiled) {
        for (int y = 0; y < height; y += picture.height())
            for (int x = 0; x < width; x += picture.width()) painter.drawImage(x, y, picture);
    } else {
        // The offsets go negative for a larger picture: 2560 pixels on a width of 1920 start at
        // -320, which cuts 320 from each side.
        painter.drawImage((width - picture.width()) / 2, (height - picture.height()) / 2, picture);
    }
    return canvas;
}

bool SetRootBackground(const QImage& picture, bool tiled, const std::string& display) {
    if (picture.isNull()) return false;
    int screenNumber = 0;
    Connection c(xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber));
    if (!c || xcb_connection_has_error(c.get())) return false;
    const xcb_setup_t* setup = xcb_get_setup(c.get());
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return false;
    const xcb_screen_t* screen = screens.data;
    const xcb_visualtype_t* visual = findVisual(screen);
    const int bpp = bitsPerPixel(setup, screen->root_depth);
    // The masks describe a pixel's colour just in these two visual classes; in the others a pixel
    // is an index into a colour map.
    if (!visual ||
        (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
         visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR) ||
        (bpp != 16 && bpp != 24 && bpp != 32))
        return false;

    const QImage canvas =
        ComposeRootBackground(picture, screen->width_in_pixels, screen->height_in_pixels, tiled);
    int stride = 0;
    const std::vector<std::uint8_t> pixels =
        serverPixels(canvas, *visual, bpp, setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST,
                     setup->bitmap_format_scanline_pad, stride);

    xcb_connection_t* conn = c.get();
    const xcb_window_t root = screen->root;
    const xcb_pixmap_t pixmap = xcb_generate_id(conn);
    // The checked form waits for the server's verdict, so a failure returns before the root window
    // has been touched.
    if (xcb_generic_error_t* error = xcb_request_check(
            conn, xcb_create_pixmap_checked(conn, screen->root_depth, pixmap, root,
                                            screen->width_in_pixels, screen->height_in_pixels))) {
        std::free(error);  // the server has no memory for a pixmap of the screen's size
        return false;
    }
    const xcb_gcontext_t gc = xcb_generate_id(conn);
    xcb_create_gc(conn, gc, pixmap, 0, nullptr);
    // Requests have a size limit (in 4-byte units): send the picture in bands of rows.
    const std::size_t maxBytes = std::size_t{xcb_get_maximum_request_length(conn)} * 4 - 64;
    // With a limit of 65535 units and a stride of 7680, 262076 / 7680 gives 34 rows a band. The
    // minimum of 1 keeps the loop below moving.
    const int bandRows = std::max(1, static_cast<int>(maxBytes / static_cast<std::size_t>(stride)));
    for (int y = 0; y < canvas.height(); y += bandRows) {
        const int rows = std::min(bandRows, canvas.height() - y);
        xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                      static_cast<std::uint16_t>(canvas.width()), static_cast<std::uint16_t>(rows),
                      0, static_cast<std::int16_t>(y), 0, screen->root_depth,
                      static_cast<std::uint32_t>(rows) * stride,
                      pixels.data() + static_cast<std::size_t>(y) * stride);
    }
    xcb_free_gc(conn, gc);

    const xcb_atom_t rootmap = internAtom(conn, "_XROOTPMAP_ID");
    const xcb_atom_t esetroot = internAtom(conn, "ESETROOT_PMAP_ID");
    if (rootmap == XCB_ATOM_NONE || esetroot == XCB_ATOM_NONE) return false;
    // The previous setter's pixmap, kept alive by its retained connection: free it.
    const xcb_pixmap_t previous = pixmapProperty(conn, root, esetroot);
    // The pixmap is freed when both properties agree on it. KillClient takes any resource of a
    // client and destroys everything that client left behind. After the properties are replaced,
    // this would find the new pixmap and kill this very connection.
    if (previous != XCB_NONE && previous == pixmapProperty(conn, root, rootmap)) {
        xcb_generic_error_t* error =
            xcb_request_check(conn, xcb_kill_client_checked(conn, previous));
        std::free(error);  // already gone: nothing to free
    }

    const std::uint32_t background = pixmap;
    xcb_change_window_attributes(conn, root, XCB_CW_BACK_PIXMAP, &background);
    // A new background pixmap does not repaint the window by itself; a clear with zero width and
    // height reaches to the far edges.
    xcb_clear_area(conn, 0, root, 0, 0, 0, 0);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, rootmap, XCB_ATOM_PIXMAP, 32, 1,
                        &pixmap);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, esetroot, XCB_ATOM_PIXMAP, 32, 1,
                        &pixmap);
    // By default the server destroys a client's resources when it disconnects, which would leave
    // both properties naming a dead pixmap.
    xcb_set_close_down_mode(conn, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // A round trip: every request above has reached the server before the connection ends.
    xcb_generic_error_t* error = nullptr;
    // The focus itself is of no interest: the server handles a connection's requests in order, so
    // this reply shows the earlier ones were processed.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), &error), &std::free);
    std::free(error);
    return sync != nullptr && !xcb_connection_has_error(conn);
}

}  // namespace moravin
