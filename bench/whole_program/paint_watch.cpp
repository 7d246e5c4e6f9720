// Watches the X display from outside a program for bench/whole_program.py:
// when its first top-level window maps and when that window first shows
// painted content (a frame with at least --colors distinct pixel values; a
// window still blank or filled with one background colour has one or two).
//
// Prints "ready" once it listens, then "mapped <t> <window id>" and "painted <t>", the
// times in seconds on CLOCK_MONOTONIC (the clock of Python's time.monotonic),
// and ends; "timeout" when nothing shows within --timeout seconds. With
// --snapshot <file> it writes the painted frame there (binary PPM), to check
// what counted as painted. With --window <id> it watches that window, already
// mapped (to take a later frame: --colors 1 --snapshot <file>).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <unordered_set>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Whether the image holds at least `wanted` distinct pixel values (stops early).
bool has_colors(XImage* image, std::size_t wanted) {
    std::unordered_set<unsigned long> seen;
    for (int y = 0; y < image->height; y += 2)
        for (int x = 0; x < image->width; ++x) {
            seen.insert(XGetPixel(image, x, y));
            if (seen.size() >= wanted) return true;
        }
    return false;
}

void write_ppm(XImage* image, const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return;
    std::fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>((pixel & image->red_mask) >> 16),
                                          static_cast<unsigned char>((pixel & image->green_mask) >> 8),
                                          static_cast<unsigned char>(pixel & image->blue_mask)};
            std::fwrite(rgb, 1, 3, file);
        }
    std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
    double timeout = 30;
    std::size_t colors = 8;
    const char* snapshot = nullptr;
    Window window = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--timeout") == 0) timeout = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--colors") == 0) colors = static_cast<std::size_t>(std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--snapshot") == 0) snapshot = argv[i + 1];
        if (std::strcmp(argv[i], "--window") == 0) window = std::strtoul(argv[i + 1], nullptr, 0);
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "paint-watch: no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    const double deadline = now() + timeout;
    while (window == 0 && now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Menus and tooltips are override-redirect; the program's window is not.
            if (event.type == MapNotify && !event.xmap.override_redirect && event.xmap.event == root) {
                window = event.xmap.window;
                std::printf("mapped %.6f %lu\n", now(), window);
                std::fflush(stdout);
                break;
            }
        }
        if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (window == 0) {
        std::printf("timeout\n");
        return 1;
    }
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window resized mid-grab
    while (now() < deadline) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable) {
            XImage* image =
                XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
            if (image != nullptr) {
                const bool painted = has_colors(image, colors);
                const double at = now();
                if (painted && snapshot != nullptr) write_ppm(image, snapshot);
                XDestroyImage(image);
                if (painted) {
                    std::printf("painted %.6f\n", at);
                    std::fflush(stdout);
                    XCloseDisplay(display);
                    return 0;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("timeout\n");
    return 1;
}
