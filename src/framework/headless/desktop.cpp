/*
 * Implements the desktop interfaces in memory, each class guarding its state with its own mutex.
 * Operations that can fail ask their FailureSwitch first, before taking the lock, so a planned
 * failure returns early and leaves the recorded state as it was. Tests feed input through setters
 * and read results through accessors that return copies made under the lock.
 */
#include "framework/headless/desktop.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace velmaris::framework::headless {

core::Status MemoryClipboard::write_text(const std::string& text) {
    VEL_TRY_STATUS(failures_.check("write_text"));
    std::lock_guard lock(mutex_);
    text_ = text;
    return core::ok();
}

core::Result<std::string> MemoryClipboard::read_text() {
    VEL_TRY_STATUS(failures_.check("read_text"));
    std::lock_guard lock(mutex_);
    return text_;
}

core::Status FakeShortcuts::register_shortcut(const std::string& accelerator,
                                              std::function<void(ShortcutState)> handler) {
    VEL_TRY_STATUS(failures_.check("register"));
    std::lock_guard lock(mutex_);
    // A second registration of the same string is refused and the first handler stays;
    // accelerators are compared as plain strings.
    if (handlers_.contains(accelerator))
        return core::fail(fmt::format("the shortcut {} is already registered", accelerator));
    handlers_.emplace(accelerator, std::move(handler));
    return core::ok();
}

core::Status FakeShortcuts::unregister_shortcut(const std::string& accelerator) {
    VEL_TRY_STATUS(failures_.check("unregister"));
    std::lock_guard lock(mutex_);
    // Erasing an accelerator that was never registered is not an error.
    handlers_.erase(accelerator);
    return core::ok();
}

void FakeShortcuts::unregister_all() {
    std::lock_guard lock(mutex_);
    handlers_.clear();
}

bool FakeShortcuts::is_registered(const std::string& accelerator) const {
    std::lock_guard lock(mutex_);
    return handlers_.contains(accelerator);
}

std::vector<std::string> FakeShortcuts::registered() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // handlers_ is a std::map, so names come back sorted by string, not in registration order.
    for (const auto& [accelerator, handler] : handlers_) out.push_back(accelerator);
    return out;
}

bool FakeShortcuts::trigger(const std::string& accelerator, ShortcutState state) {
    std::function<void(ShortcutState)> handler;
    {
        std::lock_guard lock(mutex_);
        const auto it = handlers_.find(accelerator);
        if (it == handlers_.end()) return false;
        // The handler is copied and run after the lock is released, so a handler that registers or
        // unregisters shortcuts does not lock mutex_ again on the same thread. A registered but
        // empty handler still counts as triggered.
        handler = it->second;
    }
    if (handler) handler(state);
    return true;
}

core::Status RecordingNotifier::show(const std::string& title, const std::string& body) {
    VEL_TRY_STATUS(failures_.check("show"));
    std::lock_guard lock(mutex_);
    shown_.push_back({title, body});
    return core::ok();
}

std::vector<ShownNotification> RecordingNotifier::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

core::Status RecordingOpener::open_path(const std::filesystem::path& path) {
    VEL_TRY_STATUS(failures_.check("open_path"));
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
    return core::ok();
}

core::Status RecordingOpener::open_url(const std::string& url) {
    VEL_TRY_STATUS(failures_.check("open_url"));
    std::lock_guard lock(mutex_);
    urls_.push_back(url);
    return core::ok();
}

std::vector<std::filesystem::path> RecordingOpener::opened_paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

std::vector<std::string> RecordingOpener::opened_urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
}

std::optional<ForegroundWindow> RecordingKeyboard::foreground_window() {
    std::lock_guard lock(mutex_);
    return foreground_;
}

std::vector<InputKey> RecordingKeyboard::keys_down(std::span<const InputKey> watched) {
    std::lock_guard lock(mutex_);
    std::vector<InputKey> down;
    // Keeps the order of watched, and a key listed twice there is reported twice.
    for (auto key : watched)
        if (std::find(held_.begin(), held_.end(), key) != held_.end()) down.push_back(key);
    return down;
}

core::Status RecordingKeyboard::send(std::span<const KeyStroke> strokes) {
    VEL_TRY_STATUS(failures_.check("send"));
    std::lock_guard lock(mutex_);
    // Strokes are appended in the given order; a send refused by the failure check records nothing
    // and keeps the held keys.
    sent_.insert(sent_.end(), strokes.begin(), strokes.end());
    // Only the first successful send after hold(keys, true) releases the keys; the flag is cleared
    // so later sends leave any new hold alone.
    if (release_after_send_) {
        held_.clear();
        release_after_send_ = false;
    }
    return core::ok();
}

void RecordingKeyboard::set_foreground(std::optional<ForegroundWindow> window) {
    std::lock_guard lock(mutex_);
    foreground_ = std::move(window);
}

void RecordingKeyboard::hold(std::vector<InputKey> keys, bool release_after_send) {
    std::lock_guard lock(mutex_);
    held_ = std::move(keys);
    release_after_send_ = release_after_send;
}

std::vector<KeyStroke> RecordingKeyboard::sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

core::Status RecordingDeepLinks::register_schemes(const std::vector<std::string>& schemes) {
    {
        std::lock_guard lock(mutex_);
        // The attempt is counted in its own lock scope before the failure check, so attempts()
        // includes refused registrations while registered() only grows on success.
        ++attempts_;
    }
    VEL_TRY_STATUS(failures_.check("register"));
    std::lock_guard lock(mutex_);
    registered_.insert(registered_.end(), schemes.begin(), schemes.end());
    return core::ok();
}

std::vector<std::string> RecordingDeepLinks::registered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

std::size_t RecordingDeepLinks::attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
}

}  // namespace velmaris::framework::headless
