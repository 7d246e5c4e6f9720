// Small desktop facilities: clipboard, global shortcuts, notifications,
// opening folders and links, deep-link registration.
#pragma once

#include <filesystem>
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
