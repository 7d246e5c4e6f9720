// Shortcut texts in the page's form ("CommandOrControl+Shift+Space", "F9",
// "Alt+D") read into modifiers and an X key name.
#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace velmaris::framework::gtk {

enum Modifier : unsigned { kShift = 1, kControl = 2, kAlt = 4, kSuper = 8 };

struct Accelerator {
    unsigned modifiers = 0;  // Modifier bits
    std::string key;         // X keysym name: "space", "F9", "d", "Return", …
    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Names are matched without case; exactly one key, after any modifiers.
// Errors: "Invalid shortcut `{text}`: …".
core::Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace velmaris::framework::gtk
