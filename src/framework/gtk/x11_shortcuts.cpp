#include "framework/gtk/x11_shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

// Xlib's `Status` macro would rename core::Status.
#undef Status

namespace velmaris::framework::gtk {
namespace {

// Caps Lock and Num Lock must not change whether the shortcut matches.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kRelevantModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned x_modifiers_of(unsigned modifiers) {
    unsigned mask = 0;
    if (modifiers & kShift) mask |= ShiftMask;
    if (modifiers & kControl) mask |= ControlMask;
    if (modifiers & kAlt) mask |= Mod1Mask;
    if (modifiers & kSuper) mask |= Mod4Mask;
    return mask;
}

Display* x_display() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return GDK_DISPLAY_XDISPLAY(display);
}

GdkFilterReturn filter_events(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    return static_cast<X11Shortcuts*>(data)->handle_key_event(xevent) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

}  // namespace

X11Shortcuts::X11Shortcuts(std::shared_ptr<MainThread> main_thread) : main_thread_(std::move(main_thread)) {}

X11Shortcuts::~X11Shortcuts() {
    if (filter_installed_) gdk_window_remove_filter(nullptr, filter_events, this);
}

core::Status X11Shortcuts::grab(Binding& binding) {
    Display* display = x_display();
    if (!display) return core::fail("global shortcuts need an X11 display");
    const KeySym keysym = XStringToKeysym(binding.accelerator.key.c_str());
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (keycode == 0) return core::fail(fmt::format("the key {} is not on this keyboard", binding.accelerator.key));
    binding.keycode = keycode;
    binding.x_modifiers = x_modifiers_of(binding.accelerator.modifiers);
    GdkDisplay* gdk_display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdk_display);
    for (const unsigned lock : kLockVariants)
        XGrabKey(display, keycode, binding.x_modifiers | lock, DefaultRootWindow(display), False, GrabModeAsync,
                 GrabModeAsync);
    XSync(display, False);
    if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
        ungrab(binding);
        return core::fail("another program holds this key combination");
    }
    if (!filter_installed_) {
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display, True, &supported);
        gdk_window_add_filter(nullptr, filter_events, this);
        filter_installed_ = true;
    }
    return core::ok();
}

void X11Shortcuts::ungrab(const Binding& binding) {
    Display* display = x_display();
    if (!display || binding.keycode == 0) return;
    GdkDisplay* gdk_display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdk_display);
    for (const unsigned lock : kLockVariants)
        XUngrabKey(display, binding.keycode, binding.x_modifiers | lock, DefaultRootWindow(display));
    XSync(display, False);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

core::Status X11Shortcuts::register_shortcut(const std::string& accelerator,
                                             std::function<void(ShortcutState)> handler) {
    auto parsed = VEL_TRY(parse_accelerator(accelerator));
    if (is_registered(accelerator))
        return core::fail(fmt::format("Failed to register shortcut {}: it is registered already", accelerator));
    return run_on_main(*main_thread_, [&]() -> core::Status {
        Binding binding{std::move(parsed), 0, 0, std::move(handler), false};
        if (auto grabbed = grab(binding); !grabbed)
            return core::fail(fmt::format("Failed to register shortcut {}: {}", accelerator, grabbed.error().message));
        std::lock_guard lock(mutex_);
        bindings_.emplace(accelerator, std::move(binding));
        return core::ok();
    });
}

core::Status X11Shortcuts::unregister_shortcut(const std::string& accelerator) {
    return run_on_main(*main_thread_, [&]() -> core::Status {
        std::lock_guard lock(mutex_);
        const auto it = bindings_.find(accelerator);
        if (it == bindings_.end())
            return core::fail(fmt::format("Failed to unregister shortcut {}: it is not registered", accelerator),
                              core::ErrorKind::NotFound);
        ungrab(it->second);
        bindings_.erase(it);
        return core::ok();
    });
}

void X11Shortcuts::unregister_all() {
    run_on_main(*main_thread_, [&] {
        std::lock_guard lock(mutex_);
        for (const auto& [text, binding] : bindings_) ungrab(binding);
        bindings_.clear();
    });
}

core::Status X11Shortcuts::parse(const std::string& accelerator) const {
    auto parsed = parse_accelerator(accelerator);
    if (parsed) return core::ok();
    // The reason alone: callers put the text in front of it themselves.
    const auto& message = parsed.error().message;
    const auto cut = message.find("`: ");
    return core::fail(cut == std::string::npos ? message : message.substr(cut + 3), core::ErrorKind::InvalidInput);
}

bool X11Shortcuts::is_registered(const std::string& accelerator) const {
    const auto parsed = parse_accelerator(accelerator);
    std::lock_guard lock(mutex_);
    if (bindings_.contains(accelerator)) return true;
    if (!parsed) return false;
    for (const auto& [text, binding] : bindings_)
        if (binding.accelerator == *parsed) return true;
    return false;
}

bool X11Shortcuts::handle_key_event(void* raw) {
    const auto* event = static_cast<const XEvent*>(raw);
    if (event->type != KeyPress && event->type != KeyRelease) return false;
    const XKeyEvent& key = event->xkey;
    std::function<void(ShortcutState)> handler;
    ShortcutState state = ShortcutState::Pressed;
    {
        std::lock_guard lock(mutex_);
        for (auto& [text, binding] : bindings_) {
            if (binding.keycode != key.keycode) continue;
            if (event->type == KeyPress) {
                if ((key.state & kRelevantModifiers) != binding.x_modifiers) continue;
                if (binding.pressed) return true;  // auto-repeat
                binding.pressed = true;
                state = ShortcutState::Pressed;
            } else {
                if (!binding.pressed) continue;
                binding.pressed = false;
                state = ShortcutState::Released;
            }
            handler = binding.handler;
            break;
        }
    }
    if (!handler) return false;
    handler(state);
    return true;
}

}  // namespace velmaris::framework::gtk
