/*
 * Pastes dictated text into the foreground window through the clipboard and simulated keystrokes.
 * spawn_injection_thread appends a trailing space, saves the current clipboard text, writes the
 * new text, waits the paste delay and calls inject_text, which releases held modifiers, sends
 * Ctrl+V or, for recognised terminals, Ctrl+Shift+V, then presses again any of those modifiers
 * still reported down. After a successful paste a detached thread waits the restore delay and
 * writes the old text back only if the clipboard still holds the pasted text. A counter under
 * restores_mutex tracks those threads so wait_for_restores can block until they end.
 */
#include "dictation/inject.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/log.hpp"
#include "core/unicode.hpp"

namespace velmaris::dictation::inject {
namespace {
constexpr std::string_view kTarget = "app_lib::dictation::inject";
using framework::InputKey;
using framework::KeyStroke;

// Only those among these that keys_down reports held are released before the chord, so held
// modifiers do not combine with it.
constexpr std::array<InputKey, 8> kWatchedModifiers{InputKey::LeftControl, InputKey::RightControl,
                                                    InputKey::LeftShift,   InputKey::RightShift,
                                                    InputKey::LeftAlt,     InputKey::RightAlt,
                                                    InputKey::LeftSuper,   InputKey::RightSuper};
// Window class names matched ignoring ASCII case; any match selects the Ctrl+Shift+V chord.
constexpr std::array<std::string_view, 10> kTerminalClasses{
    "ConsoleWindowClass", "CASCADIA_HOSTING_WINDOW_CLASS", "VirtualConsoleClass", "hyper", "kitty", "putty",
    "mintty", "alacritty", "tmobaxterm", "org.wezfurlong.wezterm"};
// Checked only when no class matches and a process name is known.
constexpr std::array<std::string_view, 4> kTerminalPrograms{"rio.exe", "wave.exe", "tabby.exe", "termius.exe"};

std::atomic<long long> paste_delay_ms{80};
std::atomic<long long> restore_delay_ms{450};
std::mutex restores_mutex;
std::condition_variable restores_changed;
// Restore threads not yet finished; raised before each thread starts, so wait_for_restores cannot
// see zero too early.
int running_restores = 0;

// The size check comes first, so std::equal never reads past the end of b; the unsigned char casts
// keep tolower defined for bytes above 127.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// If the user copied something else during the delay, that content is kept. With no previous text
// the pasted text stays on the clipboard.
void restore_clipboard(framework::App& app, std::string pasted, std::optional<std::string> previous) {
    std::this_thread::sleep_for(std::chrono::milliseconds(restore_delay_ms.load()));
    auto now = app.clipboard().read_text();
    if (now && *now == pasted) {
        if (!previous) return;
        if (auto written = app.clipboard().write_text(*previous); !written)
            core::log::warn(kTarget, "[dictation] clipboard restore failed: {}", written.error().message);
        return;
    }
    core::log::info(kTarget, "[dictation] clipboard changed since paste — skipping restore");
}
}  // namespace

std::string with_trailing_space(std::string_view text) {
    if (text.empty()) return {};
    // The last code point: step back over continuation bytes.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // Starts at the lead byte found above: for "hé" (bytes 68 C3 A9) the loop steps back from A9
    // to C3 at index 1 and decodes é.
    std::size_t offset = start;
    const char32_t last = core::unicode::next_code_point(text, offset);
    // Any Unicode white space counts, not only ASCII: "hi " is returned unchanged, "hi" becomes
    // "hi ".
    if (core::unicode::is_white_space(last)) return std::string(text);
    return std::string(text) + " ";
}

bool is_terminal(std::string_view class_name, const std::optional<std::string>& process_name) {
    for (auto name : kTerminalClasses)
        if (equals_ignoring_ascii_case(class_name, name)) return true;
    if (!process_name) return false;
    for (auto name : kTerminalPrograms)
        if (equals_ignoring_ascii_case(*process_name, name)) return true;
    return false;
}

core::Status inject_text(framework::App& app) {
    auto keyboard = app.facilities().keyboard;
    // Without a keyboard facility the error matches a failed send.
    if (!keyboard) return core::fail("SendInput failed");
    // Only modifiers actually held are released, and only those are considered for pressing again.
    const auto released = keyboard->keys_down(kWatchedModifiers);
    if (!released.empty()) {
        std::vector<KeyStroke> ups;
        for (auto key : released) ups.push_back({key, false});
        (void)keyboard->send(ups);
    }
    const auto window = keyboard->foreground_window();
    // With no foreground window the plain Ctrl+V chord is used.
    const bool terminal = window && is_terminal(window->class_name, window->process_name);
    std::vector<KeyStroke> chord;
    if (terminal)
        chord = {{InputKey::LeftControl, true}, {InputKey::LeftShift, true}, {InputKey::V, true},
                 {InputKey::V, false},          {InputKey::LeftShift, false}, {InputKey::LeftControl, false}};
    else
        chord = {{InputKey::LeftControl, true}, {InputKey::V, true}, {InputKey::V, false}, {InputKey::LeftControl, false}};
    // The result is kept without returning, so held modifiers are restored whether or not the
    // chord went out.
    const bool sent = keyboard->send(chord).has_value();
    if (!released.empty()) {
        // A modifier the user let go of during the paste stays up.
        const auto still = keyboard->keys_down(released);
        if (!still.empty()) {
            std::vector<KeyStroke> downs;
            for (auto key : still) downs.push_back({key, true});
            (void)keyboard->send(downs);
        }
    }
    if (!sent) return core::fail("SendInput failed");
    return core::ok();
}

core::Status spawn_injection_thread(framework::App& app, const session::TargetApp& target, const std::string& text) {
    // Empty text touches neither the clipboard nor the keyboard.
    if (text.empty()) return core::ok();
    const auto pasted = with_trailing_space(text);
    auto keyboard = app.facilities().keyboard;
    const auto window = keyboard ? keyboard->foreground_window() : std::nullopt;
    // A mismatch is only logged; the chord goes to whatever window is in front.
    if (!window || window->pid != target.pid)
        core::log::warn(kTarget, "[dictation] target app (pid={}) not frontmost after activation — pasting anyway",
                        target.pid);
    std::optional<std::string> previous;
    // If no text could be read, previous stays empty and nothing is written back later.
    if (auto read = app.clipboard().read_text()) previous = std::move(*read);
    if (auto written = app.clipboard().write_text(pasted); !written)
        return core::fail("clipboard write failed: " + written.error().message);
    std::this_thread::sleep_for(std::chrono::milliseconds(paste_delay_ms.load()));
    auto pressed = inject_text(app);
    if (!pressed) {
        // After a failed chord the old text goes back at once, without checking the clipboard
        // first.
        if (previous) (void)app.clipboard().write_text(*previous);
        return pressed;
    }
    {
        std::lock_guard lock(restores_mutex);
        // Counted before the thread exists, so a waiter cannot miss it.
        ++running_restores;
    }
    // pasted and previous are copied into the thread; app is captured by reference and must
    // outlive it.
    std::thread([&app, pasted, previous] {
        restore_clipboard(app, pasted, previous);
        {
            std::lock_guard lock(restores_mutex);
            --running_restores;
        }
        restores_changed.notify_all();
    }).detach();
    return core::ok();
}

void set_delays(std::chrono::milliseconds before_paste, std::chrono::milliseconds before_restore) {
    paste_delay_ms = before_paste.count();
    restore_delay_ms = before_restore.count();
}

void wait_for_restores() {
    std::unique_lock lock(restores_mutex);
    // Returns after five seconds even if restores are still running.
    restores_changed.wait_for(lock, std::chrono::seconds(5), [] { return running_restores == 0; });
}

}  // namespace velmaris::dictation::inject
