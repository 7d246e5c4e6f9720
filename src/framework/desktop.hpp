// Small desktop facilities: clipboard, global shortcuts, notifications,
// opening folders and links, deep-link registration.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace velmaris::framework {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual core::Status write_text(const std::string& text) = 0;
    virtual core::Result<std::string> read_text() = 0;
};

enum class ShortcutState { Pressed, Released };

class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;
    // `accelerator` in the page's form, such as "CommandOrControl+Shift+Space" or "F9".
    virtual core::Status register_shortcut(const std::string& accelerator,
                                           std::function<void(ShortcutState)> handler) = 0;
    virtual core::Status unregister_shortcut(const std::string& accelerator) = 0;
    virtual void unregister_all() = 0;
    virtual bool is_registered(const std::string& accelerator) const = 0;
    // Whether the text reads as a shortcut, without registering it; the
    // error says why not.
    virtual core::Status parse(const std::string& accelerator) const {
        (void)accelerator;
        return core::ok();
    }
};

// The window in front and synthetic key strokes, for delivering dictated
// text as if it had been typed.
enum class InputKey { LeftControl, RightControl, LeftShift, RightShift, LeftAlt, RightAlt, LeftSuper, RightSuper, V };

struct KeyStroke {
    InputKey key = InputKey::V;
    bool down = true;
    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

struct ForegroundWindow {
    std::uint32_t pid = 0;                     // 0 when the window names no process
    std::string class_name;                    // the window class, empty when unknown
    std::optional<std::string> process_name;  // the executable's file name
};

class KeyboardInput {
public:
    virtual ~KeyboardInput() = default;
    virtual std::optional<ForegroundWindow> foreground_window() = 0;
    // Which of `watched` are held down now.
    virtual std::vector<InputKey> keys_down(std::span<const InputKey> watched) = 0;
    // Sends the strokes in order; an error when not all of them went out.
    virtual core::Status send(std::span<const KeyStroke> strokes) = 0;
};

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual core::Status show(const std::string& title, const std::string& body) = 0;
    virtual bool permission_granted() const = 0;
};

// Opens folders and links with the desktop's default handler.
class Opener {
public:
    virtual ~Opener() = default;
    virtual core::Status open_path(const std::filesystem::path& path) = 0;
    virtual core::Status open_url(const std::string& url) = 0;
};

class DeepLinks {
public:
    virtual ~DeepLinks() = default;
    // Registers every scheme with the desktop for the current user, so that
    // opening such a link starts the program.
    virtual core::Status register_schemes(const std::vector<std::string>& schemes) = 0;
};

}  // namespace velmaris::framework
