// moravin-preview-host: the foreign window a preview lives in, for the end-to-end tests. It
// makes one top-level X window (magenta unless told otherwise), prints its id in decimal on a
// line of its own, and then obeys signals:
//
//   SIGUSR1  destroys the window (the process stays, as a dialog that closes its box would)
//   SIGUSR2  maps the window (with --unmapped it starts unmapped)
//   SIGTERM  ends the process
//
//   moravin-preview-host [--size WxH] [--position XxY] [--colour RRGGBB] [--unmapped]

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t destroyRequested = 0;
volatile sig_atomic_t mapRequested = 0;
volatile sig_atomic_t endRequested = 0;

void onSignal(int number) {
    if (number == SIGUSR1) destroyRequested = 1;
    if (number == SIGUSR2) mapRequested = 1;
    if (number == SIGTERM || number == SIGINT) endRequested = 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: moravin-preview-host [--size WxH] [--position XxY] [--colour RRGGBB] "
                 "[--unmapped]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 152, height = 114, x = 0, y = 0;
    unsigned colour = 0xFF00FFu;
    bool mapped = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1)
                return usage();
        } else if (arg == "--position" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &x, &y) != 2) return usage();
        } else if (arg == "--colour" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%x", &colour) != 1) return usage();
        } else if (arg == "--unmapped") {
            mapped = false;
        } else {
            return usage();
        }
    }

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT}) sigaction(number, &action, nullptr);

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "moravin-preview-host: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int n = 0; n < screenNumber; ++n) xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;

    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {colour, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(x),
                      std::int16_t(y), std::uint16_t(width), std::uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "Preview Host";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    if (mapped) xcb_map_window(c, window);
    xcb_flush(c);
    std::printf("%u\n", unsigned(window));
    std::fflush(stdout);

    bool exists = true;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!endRequested) {
        poll(&fd, 1, 20);
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
        if (xcb_connection_has_error(c)) return 1;
        if (mapRequested && exists) {
            mapRequested = 0;
            xcb_map_window(c, window);
            xcb_flush(c);
        }
        if (destroyRequested && exists) {
            exists = false;
            xcb_destroy_window(c, window);
            xcb_flush(c);
        }
    }
    xcb_disconnect(c);
    return 0;
}
