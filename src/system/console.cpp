/*
 * Holds the single console window of the process in a static record guarded by a mutex. show, hide
 * and toggle each take the mutex and then call the unlocked helpers, so toggle checks and acts as
 * one step. The window comes from the framework's maker on the first show and is kept afterwards.
 */
#include "system/console.hpp"

#include <memory>
#include <mutex>

#include "framework/console_window.hpp"

namespace velmaris::system::console {
namespace {

struct Console {
    std::mutex mutex;
    std::unique_ptr<framework::ConsoleWindow> window;
};

Console& console() {
    static Console instance;
    return instance;
}

core::Result<std::string> show_locked(Console& c, const std::filesystem::path& log_file) {
    if (!c.window) {
        // With no maker, or a maker that returns null, the show fails and leaves the slot empty,
        // so a later show tries again.
        auto maker = framework::console_window_maker();
        if (maker) c.window = maker(log_file);
        if (!c.window) return core::fail("Failed to allocate console");
    }
    c.window->show();
    return std::string("Console shown");
}

core::Result<std::string> hide_locked(Console& c) {
    if (!c.window) return core::fail("No console window found");
    c.window->hide();
    return std::string("Console hidden");
}

}  // namespace

core::Result<std::string> show(const std::filesystem::path& log_file) {
    auto& c = console();
    std::lock_guard lock(c.mutex);
    return show_locked(c, log_file);
}

core::Result<std::string> hide() {
    auto& c = console();
    std::lock_guard lock(c.mutex);
    return hide_locked(c);
}

core::Result<std::string> toggle(const std::filesystem::path& log_file) {
    auto& c = console();
    std::lock_guard lock(c.mutex);
    // Toggle decides by whether the window exists, not by whether it is visible.
    return c.window ? hide_locked(c) : show_locked(c, log_file);
}

void reset_for_tests() {
    auto& c = console();
    std::lock_guard lock(c.mutex);
    c.window.reset();
}

}  // namespace velmaris::system::console
