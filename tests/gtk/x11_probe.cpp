/*
 * Queries and drives the X server directly through Xlib and XTest, beside GTK's own use of it.
 * shown_windows_of opens a separate connection, walks the root window's children, keeps those
 * whose _NET_WM_PID matches and whose map state is viewable, and describes each by title (UTF-8
 * _NET_WM_NAME, else WM_NAME) and size. shown_window and send_close_request find a GTK window
 * through the app's GtkWindowManager and work on its X id over GDK's connection. The input helpers
 * fake pointer and key events on that same connection and flush at once, so the server sees them
 * before the test goes on.
 */
#include "x11_probe.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "framework/gtk/window_manager.hpp"

// Xlib last: its `Status` macro would rename core::Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace velmaris::testing {
namespace {

Display* gdk_x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

std::string title_of(Display* display, Window window) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads up to 1024 32-bit units of _NET_WM_NAME typed UTF8_STRING; with its 8-bit format,
    // `count` is the byte length, so the string is built from exactly that many bytes and needs no
    // terminator.
    if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        std::string title(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    // Falls back to the legacy WM_NAME; a window with neither property gets an empty title.
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        std::string title(name);
        XFree(name);
        return title;
    }
    return {};
}

long pid_of(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Stays -1 when the property is absent or does not hold exactly one item; Xlib hands 32-bit
    // properties back as an array of longs, hence the unsigned long read.
    long pid = -1;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (count == 1) pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

std::optional<ShownWindow> describe_if_shown(Display* display, Window window) {
    XWindowAttributes attributes{};
    // A failed query (the window is already gone) and any map state other than IsViewable both
    // give nothing, so a mapped window inside an unmapped parent is not counted as shown.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
    return ShownWindow{window, title_of(display, window), attributes.width, attributes.height};
}

}  // namespace

// Returning 0 swallows asynchronous errors such as BadWindow, which Xlib's default handler would
// treat as fatal and end the process.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

std::vector<ShownWindow> shown_windows_of(int pid) {
    // A connection of our own: the windows may belong to another process.
    // Busy servers (many tests connecting at once) may refuse a connection for a moment.
    Display* display = nullptr;
    // Up to 40 tries 25 ms apart: about one second of retrying before the throw below.
    for (int attempt = 0; attempt < 40 && !display; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        display = XOpenDisplay(nullptr);
    }
    if (!display) throw std::runtime_error("no X display");
    // Windows of other tests may go away while we look at them.
    const auto previous = XSetErrorHandler(ignore_x_error);
    std::vector<ShownWindow> found;
    Window root = DefaultRootWindow(display), parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are examined, so a window nested deeper in the tree is not
    // found.
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            if (pid_of(display, children[i]) == pid)
                if (auto shown = describe_if_shown(display, children[i])) found.push_back(*shown);
        if (children) XFree(children);
    }
    // The sync comes before the old handler is restored, so errors from the requests above arrive
    // while ignore_x_error is still in place.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found;
}

std::optional<ShownWindow> shown_window(framework::App& app, const std::string& label) {
    auto* manager = dynamic_cast<framework::gtk::GtkWindowManager*>(app.facilities().windows.get());
    auto window = manager ? manager->web_window(label) : nullptr;
    // An unrealized widget has no X window yet, so there is nothing the server could show.
    if (!window || !window->widget() || !gtk_widget_get_realized(window->widget())) return std::nullopt;
    Display* display = gdk_x_display();
    // Flushes GDK's queued requests and waits for the server, so the map state read next reflects
    // the latest show or hide.
    XSync(display, False);
    return describe_if_shown(display, gdk_x11_window_get_xid(gtk_widget_get_window(window->widget())));
}

void send_close_request(framework::App& app, const std::string& label) {
    auto* manager = dynamic_cast<framework::gtk::GtkWindowManager*>(app.facilities().windows.get());
    auto window = manager ? manager->web_window(label) : nullptr;
    if (!window || !window->widget()) throw std::runtime_error("no such GTK window: " + label);
    Display* display = gdk_x_display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    // The message goes to the window's own X id with type WM_PROTOCOLS and WM_DELETE_WINDOW in
    // data.l[0], the form a window manager uses; with no event mask it is delivered to the client
    // that created the window.
    event.xclient.window = gdk_x11_window_get_xid(gtk_widget_get_window(window->widget()));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
}

void move_pointer(int x, int y) {
    Display* display = gdk_x_display();
    // A screen of -1 means the current screen.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
}

void press_button(bool down) {
    Display* display = gdk_x_display();
    // Button 1 is the pointer's first button.
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XFlush(display);
}

void press_key(const std::string& keysym_name, bool down) {
    Display* display = gdk_x_display();
    // An unknown keysym name gives NoSymbol, which maps to keycode 0.
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym_name.c_str()));
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XFlush(display);
}

}  // namespace velmaris::testing
