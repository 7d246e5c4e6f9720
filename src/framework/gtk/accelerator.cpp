/*
 * Parses shortcut text such as "CommandOrControl+Shift+Space" into a modifier mask and a GTK key
 * name. The text is split on "+", and every part but the last must be a known modifier alias. The
 * last part is mapped to a key. All comparisons ignore case, and any other shape fails with an
 * InvalidInput error quoting the text.
 */
#include "framework/gtk/accelerator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace velmaris::framework::gtk {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast through unsigned char is needed because std::tolower on a negative char value is
    // undefined.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<unsigned> modifier_of(const std::string& name) {
    // Several aliases share one bit, so "Ctrl+Control+X" sets the control bit once and still
    // parses.
    static const std::pair<std::string_view, unsigned> kModifiers[] = {
        {"commandorcontrol", kControl},
        {"cmdorctrl", kControl},
        {"control", kControl},
        {"ctrl", kControl},
        {"shift", kShift},
        {"alt", kAlt},
        {"option", kAlt},
        {"super", kSuper},
        {"meta", kSuper},
        {"cmd", kSuper},
        {"command", kSuper},
    };
    for (const auto& [alias, bit] : kModifiers)
        if (alias == name) return bit;
    return std::nullopt;
}

std::optional<std::string> key_of(const std::string& name) {
    static const std::pair<std::string_view, std::string_view> kKeys[] = {
        {"space", "space"},
        {"enter", "Return"},
        {"return", "Return"},
        {"tab", "Tab"},
        {"escape", "Escape"},
        {"esc", "Escape"},
        {"backspace", "BackSpace"},
        {"delete", "Delete"},
        {"insert", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pageup", "Prior"},
        {"pagedown", "Next"},
        {"up", "Up"},
        {"down", "Down"},
        {"left", "Left"},
        {"right", "Right"},
        {"arrowup", "Up"},
        {"arrowdown", "Down"},
        {"arrowleft", "Left"},
        {"arrowright", "Right"},
        {"plus", "plus"},
        {"-", "minus"},
        {"=", "equal"},
        {",", "comma"},
        {".", "period"},
        {"/", "slash"},
        {";", "semicolon"},
        {"'", "apostrophe"},
        {"[", "bracketleft"},
        {"]", "bracketright"},
        {"\\", "backslash"},
        {"`", "grave"},
    };
    for (const auto& [alias, key] : kKeys)
        if (alias == name) return std::string(key);
    // A single letter or digit passes through in its lowercased form, so "A" becomes "a".
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return name;
    // Function keys: "f12" gives "F12", while "f0" and "f25" fall outside the range and fail.
    if (name.size() >= 2 && name[0] == 'f' && std::all_of(name.begin() + 1, name.end(), ::isdigit)) {
        const int number = std::stoi(name.substr(1));
        if (number >= 1 && number <= 24) return fmt::format("F{}", number);
    }
    return std::nullopt;
}

}  // namespace

core::Result<Accelerator> parse_accelerator(std::string_view text) {
    const auto invalid = [&](std::string_view why) {
        return core::fail(fmt::format("Invalid shortcut `{}`: {}", text, why), core::ErrorKind::InvalidInput);
    };
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "+" is a separator, except as the key itself ("Ctrl++").
        if (text[i] == '+' && !current.empty()) {
            parts.push_back(current);
            current.clear();
        } else {
            current.push_back(text[i]);
        }
    }
    if (!current.empty()) parts.push_back(current);
    if (parts.empty()) return invalid("no key");
    Accelerator accelerator;
    // Every part before the last must be a modifier, so "Shift+A+B" fails on "A".
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto bit = modifier_of(lower(parts[i]));
        if (!bit) return invalid(fmt::format("unknown modifier `{}`", parts[i]));
        accelerator.modifiers |= *bit;
    }
    const std::string last = lower(parts.back());
    // A lone modifier such as "Shift", or "Ctrl+Alt", has no key and is refused.
    if (modifier_of(last)) return invalid("no key after the modifiers");
    // "+" is handled here because the key table has no entry for it, only for the word "plus".
    const auto key = last == "+" ? std::optional<std::string>("plus") : key_of(last);
    if (!key) return invalid(fmt::format("unknown key `{}`", parts.back()));
    accelerator.key = *key;
    return accelerator;
}

}  // namespace velmaris::framework::gtk
