// kopirel_test_panel HEIGHT COMMAND [ARGUMENT…]: a desktop panel for the window tests. Once a
// window manager runs on $DISPLAY, it maps a dock window along the top of the screen whose strut
// takes HEIGHT pixels from the work area, waits until the window manager's work area leaves them
// out, then runs COMMAND with KOPIREL_TEST_PANEL_HEIGHT=HEIGHT in its environment and ends with
// its exit code. The panel stays while COMMAND runs.

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "x_properties.h"

namespace {

using kopirel::test::atom;
using kopirel::test::cardinals;

// Asks `ready` every 50 ms for up to 30 s: the window manager starts beside this program.
bool waitFor(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HEIGHT COMMAND [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const auto height = static_cast<std::uint32_t>(std::atoi(argv[1]));
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "kopirel_test_panel: no X display\n");
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_window_t root = screen->root;
    const xcb_atom_t wmCheck = atom(x, "_NET_SUPPORTING_WM_CHECK");
    if (!waitFor([&] { return !cardinals(x, root, wmCheck, XCB_ATOM_WINDOW).empty(); })) {
        std::fprintf(stderr, "kopirel_test_panel: no window manager came up\n");
        return 2;
    }

    const std::uint32_t width = screen->width_in_pixels;
    const xcb_window_t panel = xcb_generate_id(x);
    const std::uint32_t background = screen->black_pixel;
    xcb_create_window(x, XCB_COPY_FROM_PARENT, panel, root, 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, &background);
    const xcb_atom_t dock = atom(x, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, panel, atom(x, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &dock);
    // left, right, top, bottom, then the start and end of each edge's stretch.
    const std::uint32_t strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, panel, atom(x, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                        32, 12, strut);
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, panel, atom(x, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                        strut);
    xcb_map_window(x, panel);
    xcb_flush(x);

    const xcb_atom_t workArea = atom(x, "_NET_WORKAREA");
    int asked = 0;
    if (!waitFor([&] {
            const auto area = cardinals(x, root, workArea, XCB_ATOM_CARDINAL);
            if (area.size() >= 4 && area[1] >= height) return true;
            // A window manager still starting may have missed the first map: map the panel again.
            if (++asked % 20 == 0) {
                xcb_unmap_window(x, panel);
                xcb_map_window(x, panel);
                xcb_flush(x);
            }
            return false;
        })) {
        std::fprintf(stderr, "kopirel_test_panel: the work area never left the panel out\n");
        return 2;
    }

    ::setenv("KOPIREL_TEST_PANEL_HEIGHT", argv[1], 1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) < 0) return 2;
    xcb_disconnect(x);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
