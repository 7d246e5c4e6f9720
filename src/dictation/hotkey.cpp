/*
 * Keeps one dictation shortcut, and while a session runs an Escape shortcut, registered with the
 * app's shortcut facility, and turns their press and release events into session tasks spawned on
 * the runtime. Registration state lives in namespace globals, each behind its own mutex or in an
 * atomic: the registered text, the activation mode, the last accepted press time and the
 * push-to-talk held flag. Registering always unregisters the previous shortcut first, stores the
 * mode before the callback exists, and records the text only once registration succeeds. Presses
 * are debounced; in push-to-talk mode a press starts and the release stops, otherwise each press
 * toggles.
 */
#include "dictation/hotkey.hpp"

#include <atomic>
#include <chrono>
#include <mutex>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "dictation/prefs.hpp"
#include "dictation/session.hpp"

namespace velmaris::dictation::hotkey {
namespace {
constexpr std::string_view kTarget = "app_lib::dictation::hotkey";
using Clock = std::chrono::steady_clock;

std::mutex text_mutex;
// Set only after a successful registration, so unregistering asks the facility to remove only text
// that was really registered.
std::optional<std::string> registered_text;
std::mutex mode_mutex;
records::ActivationMode current_mode = records::ActivationMode::Toggle;
std::mutex press_mutex;
// Empty until the first accepted press, so the first press is never debounced.
std::optional<Clock::time_point> last_press;
std::atomic<long long> debounce_ms{250};
// True from an accepted push-to-talk press until its release; exchange() gives one start per press
// and one stop per release.
std::atomic<bool> held{false};
// Set before registering Escape and reset if that fails, so a later call can try again.
std::atomic<bool> escape_registered{false};

// All-whitespace input gives an empty string; "  a b \n" gives "a b".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

// Spawns the session operation on the runtime so the shortcut thread returns at once; app is
// captured by reference and must outlive the task.
void run(framework::App& app, void (*operation)(framework::App&)) {
    core::runtime().spawn([&app, operation] { operation(app); });
}
}  // namespace

core::Status parse_shortcut(framework::App& app, const std::string& text) {
    if (trimmed(text).empty()) return core::fail("Shortcut cannot be empty", core::ErrorKind::InvalidInput);
    if (auto parsed = app.shortcuts().parse(text); !parsed)
        return core::fail(fmt::format("Invalid shortcut '{}': {}", text, parsed.error().message),
                          core::ErrorKind::InvalidInput);
    return core::ok();
}

core::Status register_dictation_hotkey(framework::App& app, const std::string& text, records::ActivationMode mode) {
    // Done first, so re-registering the same text passes the in-use check and any failure below
    // leaves no dictation shortcut registered.
    unregister_dictation_hotkey(app);
    VEL_TRY_STATUS(parse_shortcut(app, text));
    if (app.shortcuts().is_registered(text))
        return core::fail(fmt::format("Shortcut '{}' is already in use", text), core::ErrorKind::InvalidInput);
    {
        std::lock_guard lock(mode_mutex);
        // Stored before the callback is registered, so its first event already reads the new mode.
        current_mode = mode;
    }
    auto registered = app.shortcuts().register_shortcut(
        text, [&app](framework::ShortcutState state) { on_shortcut_event(app, state == framework::ShortcutState::Pressed); });
    if (!registered)
        return core::fail(fmt::format("Couldn't register dictation shortcut '{}': {}", text, registered.error().message));
    {
        std::lock_guard lock(text_mutex);
        registered_text = text;
    }
    core::log::info(kTarget, "[dictation] hotkey registered: {} (mode {})", text, prefs::mode_name(mode));
    return core::ok();
}

void unregister_dictation_hotkey(framework::App& app) {
    std::optional<std::string> previous;
    {
        std::lock_guard lock(text_mutex);
        // The swap empties registered_text under the lock, so two concurrent calls cannot both
        // unregister the same text.
        previous.swap(registered_text);
    }
    if (previous)
        if (auto removed = app.shortcuts().unregister_shortcut(*previous); !removed)
            core::log::warn(kTarget, "[dictation] failed to unregister hotkey: {}", removed.error().message);
    // A release arriving after re-registration then starts no stop.
    held = false;
}

void register_escape(framework::App& app) {
    // A second call is a no-op while the first registration stands.
    if (escape_registered.exchange(true)) return;
    auto registered = app.shortcuts().register_shortcut(
        kEscape, [&app](framework::ShortcutState state) { on_escape_event(app, state == framework::ShortcutState::Pressed); });
    if (!registered) {
        core::log::warn(kTarget, "[dictation] could not register transient Escape: {}", registered.error().message);
        escape_registered = false;
    }
}

void unregister_escape(framework::App& app) {
    if (!escape_registered.exchange(false)) return;
    if (auto removed = app.shortcuts().unregister_shortcut(kEscape); !removed)
        core::log::warn(kTarget, "[dictation] failed to unregister Escape: {}", removed.error().message);
}

std::optional<std::string> current_hotkey() {
    std::lock_guard lock(text_mutex);
    return registered_text;
}

void on_shortcut_event(framework::App& app, bool pressed) {
    // While dictation is disabled, presses and releases are both ignored.
    if (!session::dictation_enabled()) return;
    records::ActivationMode mode;
    {
        std::lock_guard lock(mode_mutex);
        mode = current_mode;
    }
    if (pressed) {
        {
            std::lock_guard lock(press_mutex);
            const auto now = Clock::now();
            // With the 250 ms default, a press 100 ms after the last accepted one returns here;
            // one 300 ms later is accepted and becomes the new reference. Releases skip this
            // check.
            if (last_press && now - *last_press < std::chrono::milliseconds(debounce_ms.load())) return;
            last_press = now;
        }
        if (mode == records::ActivationMode::PushToTalk) {
            // A repeated press while already held, such as key auto-repeat, starts nothing more.
            if (held.exchange(true)) return;
            run(app, session::start);
        } else {
            run(app, session::toggle);
        }
        return;
    }
    // Stops only after an accepted start; a second release finds held false and does nothing.
    if (mode == records::ActivationMode::PushToTalk && held.exchange(false)) run(app, session::stop);
}

void on_escape_event(framework::App& app, bool pressed) {
    // Escape releases are ignored.
    if (pressed) run(app, session::cancel);
}

void set_debounce(std::chrono::milliseconds debounce) { debounce_ms = debounce.count(); }

// Leaves the mode and the debounce length as they are and never calls the shortcut facility.
void reset_for_tests() {
    std::lock_guard lock(press_mutex);
    last_press.reset();
    held = false;
    escape_registered = false;
    std::lock_guard text_lock(text_mutex);
    registered_text.reset();
}

}  // namespace velmaris::dictation::hotkey
