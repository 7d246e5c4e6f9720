// Global shortcuts on X11: the key is grabbed on the root window (with every
// Caps Lock / Num Lock variant) and both its press and its release are
// reported, on the main thread. Held keys report one press: auto-repeat is
// made detectable, so repeats arrive as presses without releases and are
// dropped. A release is reported when the key itself goes up, whatever
// modifiers were let go before it (push-to-talk).
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "framework/desktop.hpp"
#include "framework/gtk/accelerator.hpp"
#include "framework/main_thread.hpp"

namespace velmaris::framework::gtk {

class X11Shortcuts final : public GlobalShortcuts {
public:
    explicit X11Shortcuts(std::shared_ptr<MainThread> main_thread);
    ~X11Shortcuts() override;

    // Errors: "Invalid shortcut `…`: …", "Failed to register shortcut …: …".
    core::Status register_shortcut(const std::string& accelerator, std::function<void(ShortcutState)> handler) override;
    core::Status unregister_shortcut(const std::string& accelerator) override;
    void unregister_all() override;
    bool is_registered(const std::string& accelerator) const override;
    core::Status parse(const std::string& accelerator) const override;

    // Main thread only: a raw X event; true when it belonged to a shortcut.
    bool handle_key_event(void* xevent);

private:
    struct Binding {
        Accelerator accelerator;
        unsigned keycode = 0;
        unsigned x_modifiers = 0;
        std::function<void(ShortcutState)> handler;
        bool pressed = false;
    };
    core::Status grab(Binding& binding);
    void ungrab(const Binding& binding);

    std::shared_ptr<MainThread> main_thread_;
    bool filter_installed_ = false;
    mutable std::mutex mutex_;
    std::map<std::string, Binding> bindings_;  // by the accelerator as registered
};

}  // namespace velmaris::framework::gtk
