/*
 * Switches system-wide dictation on and off and drives pauses. Enabling loads the stored settings
 * and widget position, shows the widget and registers the shortcut; disabling tears down the
 * shortcut, microphone, session phase, warm connection and overlays. A pause stores its end in
 * session::paused_until and arms a timer that re-enables only while that value is still its own
 * deadline. Tray commands arrive as events and run on runtime tasks.
 */
#include "dictation/runtime.hpp"

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "dictation/hotkey.hpp"
#include "dictation/mic_stream.hpp"
#include "dictation/overlay.hpp"
#include "dictation/prefs.hpp"
#include "dictation/session.hpp"
#include "lib/database_access.hpp"
#include "tray/tray.hpp"

namespace velmaris::dictation {
namespace {
constexpr std::string_view kTarget = "app_lib::dictation";

std::uint64_t unix_seconds() {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before the epoch gives 0 rather than a wrapped huge value.
    return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

bool stored_wish(framework::App& app) {
    auto pool = shell::app_pool(app);
    // Without a database pool the stored wish counts as off.
    return pool && prefs::is_enabled(*pool);
}

void auto_resume(framework::App& app, std::chrono::seconds duration, std::uint64_t deadline) {
    core::runtime().spawn_after(std::chrono::duration_cast<std::chrono::milliseconds>(duration), [&app, deadline] {
        auto expected = deadline;
        // Only the timer whose deadline is still stored clears it. A manual resume stores 0 and a
        // later pause stores a new deadline: after a pause ending at 4600 and a second pause
        // storing 5600, the first timer finds 5600 and does nothing.
        if (!session::paused_until().compare_exchange_strong(expected, 0)) return;
        if (stored_wish(app)) enable_runtime(app);
        tray::schedule_tray_refresh(app);
    });
}
}  // namespace

void enable_runtime(framework::App& app) {
    records::DictationSettings settings;
    std::optional<records::WidgetPosition> position;
    // Without a pool the default settings are used and the widget keeps its current place.
    if (auto pool = shell::app_pool(app)) {
        settings = prefs::load_settings(*pool);
        position = prefs::load_widget_position(*pool);
    }
    overlay::ensure_windows(app);
    if (position) overlay::move_widget(app, position->x, position->y);
    overlay::show_widget(app);
    // A failed registration is logged but does not stop the enable.
    if (auto registered = hotkey::register_dictation_hotkey(app, settings.hotkey, settings.mode); !registered)
        core::log::error(kTarget,
                         "[dictation] hotkey '{}' could not be registered ({}) — enabling dictation anyway; the widget "
                         "works, the shortcut will not until a different one is chosen in Settings.",
                         settings.hotkey, registered.error().message);
    // The flag is set before the state is emitted, so the published state already reports enabled.
    session::set_dictation_enabled(true);
    (void)app.events().emit("dictation-state", session::get_state());
    core::log::info(kTarget, "[dictation] runtime enabled");
}

void disable_runtime(framework::App& app) {
    // Cleared first, so a start() that checks the flag from here on returns at once.
    session::set_dictation_enabled(false);
    hotkey::unregister_dictation_hotkey(app);
    session::stop_mic_stream();
    // force_phase skips the transition table and the tray sync, hence the explicit
    // sync_dictation_state below.
    session::force_phase(session::DictationPhase::Idle);
    session::close_warm_socket();
    hotkey::unregister_escape(app);
    tray::sync_dictation_state(app);
    overlay::hide_all(app);
    core::log::info(kTarget, "[dictation] runtime disabled");
}

void pause_for(framework::App& app, std::chrono::seconds duration) {
    // A negative duration counts as zero seconds.
    const auto seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(duration.count(), 0));
    // Saturates instead of wrapping, so the resume still finds its own deadline.
    const auto now = unix_seconds();
    const auto deadline = seconds > UINT64_MAX - now ? UINT64_MAX : now + seconds;
    session::paused_until() = deadline;
    disable_runtime(app);
    tray::schedule_tray_refresh(app);
    auto_resume(app, duration, deadline);
}

void resume(framework::App& app) {
    // Zeroing the deadline makes any pending auto-resume timer's compare-exchange fail.
    session::paused_until() = 0;
    if (stored_wish(app)) enable_runtime(app);
    tray::schedule_tray_refresh(app);
}

void enable_at_startup(framework::App& app) {
    if (!shell::app_pool(app)) {
        core::log::warn(kTarget, "[dictation] AppState unavailable at init — skipping");
        return;
    }
    if (!stored_wish(app)) {
        core::log::info(kTarget, "[dictation] disabled (dictation_enabled=false)");
        return;
    }
    enable_runtime(app);
}

void handle_tray_command(framework::App& app, const std::string& command) {
    if (command == "toggle") return session::toggle(app);
    if (command == "pause_1h") return pause_for(app, std::chrono::seconds(3600));
    if (command == "resume") return resume(app);
    core::log::warn(kTarget, "[dictation] unknown tray command: {}", command);
}

void on_tray_command_event(framework::App& app, const std::string& payload) {
    std::string command = payload;
    while (!command.empty() && command.front() == '"') command.erase(command.begin());
    while (!command.empty() && command.back() == '"') command.pop_back();
    core::runtime().spawn([&app, command] { handle_tray_command(app, command); });
}

void init(framework::App& app) {
    app.events().listen("dictation-tray-command", [&app](const framework::Event& event) {
        on_tray_command_event(app, event.payload.is_string() ? event.payload.get<std::string>()
                                                             : core::to_compact_text(event.payload));
    });
    core::runtime().spawn([&app] { enable_at_startup(app); });
}

}  // namespace velmaris::dictation
