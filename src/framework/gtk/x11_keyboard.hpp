// The foreground window (EWMH `_NET_ACTIVE_WINDOW`, `_NET_WM_PID`,
// `WM_CLASS`) and synthetic key strokes through XTest. Each call opens its
// own display connection, so it may run on any thread.
#pragma once

#include "framework/desktop.hpp"

namespace velmaris::framework::gtk {

class X11Keyboard final : public KeyboardInput {
public:
    std::optional<ForegroundWindow> foreground_window() override;
    std::vector<InputKey> keys_down(std::span<const InputKey> watched) override;
    core::Status send(std::span<const KeyStroke> strokes) override;
};

}  // namespace velmaris::framework::gtk
