// Headless stand-ins for the small desktop facilities: a clipboard in
// memory, global shortcuts that a test presses and releases, a notifier and
// an opener that record what they were asked, and a deep-link registration
// that records the schemes. Each can be made to fail through failures().
//
// Thread-safety: every member may be called from any thread; shortcut
// handlers run on the thread that triggers them.
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "framework/desktop.hpp"
#include "framework/headless/failures.hpp"

namespace velmaris::framework::headless {

// Fails "write_text" and "read_text" on request.
class MemoryClipboard final : public Clipboard {
public:
    core::Status write_text(const std::string& text) override;
    core::Result<std::string> read_text() override;
    FailureSwitch& failures() { return failures_; }

private:
    FailureSwitch failures_;
    std::mutex mutex_;
    std::string text_;
};

// Fails "register" and "unregister" on request. Registering an accelerator
// that is already registered is refused, as desktops do.
class FakeShortcuts final : public GlobalShortcuts {
public:
    core::Status register_shortcut(const std::string& accelerator,
                                   std::function<void(ShortcutState)> handler) override;
    core::Status unregister_shortcut(const std::string& accelerator) override;
    void unregister_all() override;
    bool is_registered(const std::string& accelerator) const override;

    std::vector<std::string> registered() const;
    // Runs the accelerator's handler; false when it is not registered.
    bool trigger(const std::string& accelerator, ShortcutState state);
    FailureSwitch& failures() { return failures_; }

private:
    FailureSwitch failures_;
    mutable std::mutex mutex_;
    std::map<std::string, std::function<void(ShortcutState)>> handlers_;
};

struct ShownNotification {
    std::string title;
    std::string body;
};

// Fails "show" on request; the permission is granted unless a test says otherwise.
class RecordingNotifier final : public Notifier {
public:
    core::Status show(const std::string& title, const std::string& body) override;
    bool permission_granted() const override { return permission_.load(); }

    void set_permission(bool granted) { permission_ = granted; }
    std::vector<ShownNotification> shown() const;
    FailureSwitch& failures() { return failures_; }

private:
    FailureSwitch failures_;
    std::atomic<bool> permission_{true};
    mutable std::mutex mutex_;
    std::vector<ShownNotification> shown_;
};

// Fails "open_path" and "open_url" on request.
class RecordingOpener final : public Opener {
public:
    core::Status open_path(const std::filesystem::path& path) override;
    core::Status open_url(const std::string& url) override;

    std::vector<std::filesystem::path> opened_paths() const;
    std::vector<std::string> opened_urls() const;
    FailureSwitch& failures() { return failures_; }

private:
    FailureSwitch failures_;
    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> paths_;
    std::vector<std::string> urls_;
};

// Fails "register" on request.
// A scripted foreground window and held keys; every stroke sent is kept.
class RecordingKeyboard final : public KeyboardInput {
public:
    std::optional<ForegroundWindow> foreground_window() override;
    std::vector<InputKey> keys_down(std::span<const InputKey> watched) override;
    core::Status send(std::span<const KeyStroke> strokes) override;

    void set_foreground(std::optional<ForegroundWindow> window);
    // Held keys; `release_after_send` lets them go once the next send is made.
    void hold(std::vector<InputKey> keys, bool release_after_send = false);
    std::vector<KeyStroke> sent() const;
    FailureSwitch& failures() { return failures_; }

private:
    FailureSwitch failures_;
    mutable std::mutex mutex_;
    std::optional<ForegroundWindow> foreground_;
    std::vector<InputKey> held_;
    bool release_after_send_ = false;
    std::vector<KeyStroke> sent_;
};

class RecordingDeepLinks final : public DeepLinks {
public:
    core::Status register_schemes(const std::vector<std::string>& schemes) override;

    // Every scheme of every successful registration, in order.
    std::vector<std::string> registered() const;
    std::size_t attempts() const;
    FailureSwitch& failures() { return failures_; }

private:
    FailureSwitch failures_;
    mutable std::mutex mutex_;
    std::vector<std::string> registered_;
    std::size_t attempts_ = 0;
};

}  // namespace velmaris::framework::headless
