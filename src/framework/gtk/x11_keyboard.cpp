#include "framework/gtk/x11_keyboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

// Xlib names its result type Status; ours is core::Status.
#undef Status

#include <filesystem>
#include <memory>

namespace velmaris::framework::gtk {
namespace {

struct DisplayCloser {
    void operator()(Display* d) const {
        if (d) XCloseDisplay(d);
    }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

DisplayHandle open_display() { return DisplayHandle(XOpenDisplay(nullptr)); }

KeySym keysym_of(InputKey key) {
    switch (key) {
    case InputKey::LeftControl: return XK_Control_L;
    case InputKey::RightControl: return XK_Control_R;
    case InputKey::LeftShift: return XK_Shift_L;
    case InputKey::RightShift: return XK_Shift_R;
    case InputKey::LeftAlt: return XK_Alt_L;
    case InputKey::RightAlt: return XK_Alt_R;
    case InputKey::LeftSuper: return XK_Super_L;
    case InputKey::RightSuper: return XK_Super_R;
    case InputKey::V: return XK_v;
    }
    return XK_v;
}

// One property of a window as a single CARDINAL / WINDOW value.
std::optional<unsigned long> long_property(Display* d, Window w, const char* name, Atom type) {
    Atom property = XInternAtom(d, name, True);
    if (property == None) return std::nullopt;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1, False, type, &actual, &format, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<unsigned long> value;
    if (data && count == 1 && format == 32) value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

// Without a window manager there is no _NET_ACTIVE_WINDOW: the window with
// the input focus (or under the pointer, when focus follows it), walked up
// to the top level that names its process.
Window focused_top_level(Display* d) {
    const Window root = DefaultRootWindow(d);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == PointerRoot || focus == None) {
        Window root_return = None, child = None;
        int rx, ry, wx, wy;
        unsigned mask;
        if (!XQueryPointer(d, root, &root_return, &child, &rx, &ry, &wx, &wy, &mask)) return None;
        focus = child;
    }
    for (Window w = focus; w != None && w != root;) {
        if (long_property(d, w, "_NET_WM_PID", XA_CARDINAL)) return w;
        Window root_return = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root_return, &parent, &children, &count)) return None;
        if (children) XFree(children);
        w = parent;
    }
    return None;
}

std::optional<std::string> process_name(std::uint32_t pid) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe.filename().string();
}
}  // namespace

std::optional<ForegroundWindow> X11Keyboard::foreground_window() {
    auto display = open_display();
    if (!display) return std::nullopt;
    Display* d = display.get();
    auto active = long_property(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    Window window = active ? static_cast<Window>(*active) : None;
    if (window == None) window = focused_top_level(d);
    if (window == None) return std::nullopt;
    ForegroundWindow out;
    if (auto pid = long_property(d, window, "_NET_WM_PID", XA_CARDINAL)) out.pid = static_cast<std::uint32_t>(*pid);
    XClassHint hint{};
    if (XGetClassHint(d, window, &hint)) {
        if (hint.res_class) out.class_name = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    if (out.pid != 0) out.process_name = process_name(out.pid);
    return out;
}

std::vector<InputKey> X11Keyboard::keys_down(std::span<const InputKey> watched) {
    std::vector<InputKey> down;
    auto display = open_display();
    if (!display) return down;
    char keys[32] = {};
    XQueryKeymap(display.get(), keys);
    for (auto key : watched) {
        const KeyCode code = XKeysymToKeycode(display.get(), keysym_of(key));
        if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) down.push_back(key);
    }
    return down;
}

core::Status X11Keyboard::send(std::span<const KeyStroke> strokes) {
    auto display = open_display();
    if (!display) return core::fail("no X display");
    bool all = true;
    for (const auto& stroke : strokes) {
        const KeyCode code = XKeysymToKeycode(display.get(), keysym_of(stroke.key));
        if (code == 0 || !XTestFakeKeyEvent(display.get(), code, stroke.down ? True : False, CurrentTime)) all = false;
    }
    XSync(display.get(), False);
    if (!all) return core::fail("not every key event was inserted");
    return core::ok();
}

}  // namespace velmaris::framework::gtk
