/*
 * Registers the dictation bridge commands and implements each one as a small handler over an
 * Invocation. Handlers that touch stored preferences first fetch the database pool from the
 * managed "state" object and read their named arguments. VEL_TRY returns at the first failure.
 * Enable and widget changes are saved before the runtime is changed. New settings are saved only
 * after the hotkey parses and, while dictation is enabled, registers. Start, stop, cancel and
 * toggle share one template that calls the chosen session function with the app and then reports
 * success.
 */
#include "dictation/commands.hpp"

#include <limits>

#include "cloud_streaming/access_token.hpp"
#include "dictation/hotkey.hpp"
#include "dictation/overlay.hpp"
#include "dictation/prefs.hpp"
#include "dictation/runtime.hpp"
#include "dictation/session.hpp"
#include "framework/app.hpp"
#include "records/notification_records.hpp"
#include "state.hpp"

namespace velmaris::dictation {
namespace {
using framework::Invocation;

core::Result<database::sql::Pool> pool_of(Invocation& inv) {
    // The pool comes from the object managed under the name "state"; if it cannot be fetched, the
    // error propagates to the caller.
    auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
    return state->db_manager.pool();
}

core::Result<records::DictationState> get_state(Invocation&) { return session::get_state(); }

// The session function is a template argument, so each attach line gets its own plain handler
// without a capture.
template <void (*Operation)(framework::App&)>
core::Status run_session(Invocation& inv) {
    Operation(inv.app());
    return core::ok();
}

core::Result<records::DictationStatus> get_config(Invocation& inv) {
    const auto pool = VEL_TRY(pool_of(inv));
    // The second field is always true.
    return records::DictationStatus{prefs::is_enabled(pool), true, prefs::load_settings(pool),
                                    prefs::load_widget_position(pool), prefs::is_onboarding_completed(pool)};
}

core::Status set_onboarding_completed(Invocation& inv) {
    const auto pool = VEL_TRY(pool_of(inv));
    const auto completed = VEL_TRY(inv.arg<bool>("completed"));
    return prefs::set_onboarding_completed(pool, completed);
}

core::Status pause(Invocation& inv) {
    const auto minutes = VEL_TRY(inv.arg<std::uint64_t>("minutes"));
    // A product past 64 bits of seconds pauses for the longest time that fits.
    constexpr auto kMaxMinutes = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 60);
    pause_for(inv.app(), std::chrono::seconds(static_cast<std::int64_t>(std::min(minutes, kMaxMinutes) * 60)));
    return core::ok();
}

core::Status resume_command(Invocation& inv) {
    resume(inv.app());
    return core::ok();
}

core::Status set_settings(Invocation& inv) {
    const auto pool = VEL_TRY(pool_of(inv));
    auto read = inv.arg<records::DictationSettings>("settings");
    // If strict parsing fails while the argument is present, the raw JSON is passed through
    // with_plain_mode and parsed again. Only a successful retry replaces read; otherwise the first
    // error is returned at the next line.
    if (!read && inv.arguments().contains("settings"))
        if (auto plain = prefs::with_plain_mode(inv.arguments()["settings"]))
            if (auto retried = core::record::from_json<records::DictationSettings>(*plain)) read = std::move(retried);
    const auto settings = VEL_TRY(std::move(read));
    // The shortcut is validated before anything is stored, so a bad hotkey leaves the saved
    // settings untouched.
    VEL_TRY_STATUS(hotkey::parse_shortcut(inv.app(), settings.hotkey));
    // With dictation disabled the settings are saved without registering the hotkey.
    if (session::dictation_enabled())
        VEL_TRY_STATUS(hotkey::register_dictation_hotkey(inv.app(), settings.hotkey, settings.mode));
    return prefs::save_settings(pool, settings);
}

core::Status set_enabled(Invocation& inv) {
    const auto pool = VEL_TRY(pool_of(inv));
    const auto enabled = VEL_TRY(inv.arg<bool>("enabled"));
    VEL_TRY_STATUS(prefs::set_enabled(pool, enabled));
    // The runtime changes only after the preference is saved; a failed save returns early and
    // leaves the runtime as it was.
    if (enabled) enable_runtime(inv.app());
    else disable_runtime(inv.app());
    return core::ok();
}

// A null or missing `auth` signs dictation out: the credentials go and the
// warm connection with them.
core::Status set_auth(Invocation& inv) {
    auto auth = VEL_TRY(inv.optional_arg<records::AuthConfig>("auth"));
    // A present auth renews the access token with its jwt before the credentials reach the
    // session.
    if (auth) cloud_streaming::renew_access_token(auth->jwt);
    session::set_credentials(inv.app(), std::move(auth));
    return core::ok();
}

core::Status set_widget_position(Invocation& inv) {
    const auto pool = VEL_TRY(pool_of(inv));
    const auto position = VEL_TRY(inv.arg<records::WidgetPosition>("position"));
    VEL_TRY_STATUS(prefs::save_widget_position(pool, position));
    // The overlay moves only after the position is stored.
    overlay::move_widget(inv.app(), position.x, position.y);
    return core::ok();
}

// Permission is always reported as granted, and opening settings does nothing.
core::Result<bool> check_accessibility_permission(Invocation&) { return true; }
core::Status open_accessibility_settings(Invocation&) { return core::ok(); }
}  // namespace

// Attaching stops at the first failure, and the commands attached before it stay registered.
core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("dictation_get_state", get_state));
    VEL_TRY_STATUS(registry.attach("dictation_start", run_session<session::start>));
    VEL_TRY_STATUS(registry.attach("dictation_stop", run_session<session::stop>));
    VEL_TRY_STATUS(registry.attach("dictation_cancel", run_session<session::cancel>));
    VEL_TRY_STATUS(registry.attach("dictation_toggle", run_session<session::toggle>));
    VEL_TRY_STATUS(registry.attach("dictation_get_config", get_config));
    VEL_TRY_STATUS(registry.attach("dictation_set_onboarding_completed", set_onboarding_completed));
    VEL_TRY_STATUS(registry.attach("dictation_pause", pause));
    VEL_TRY_STATUS(registry.attach("dictation_resume", resume_command));
    VEL_TRY_STATUS(registry.attach("dictation_set_settings", set_settings));
    VEL_TRY_STATUS(registry.attach("dictation_set_enabled", set_enabled));
    VEL_TRY_STATUS(registry.attach("dictation_set_auth", set_auth));
    VEL_TRY_STATUS(registry.attach("dictation_set_widget_position", set_widget_position));
    VEL_TRY_STATUS(registry.attach("dictation_check_accessibility_permission", check_accessibility_permission));
    VEL_TRY_STATUS(registry.attach("dictation_open_accessibility_settings", open_accessibility_settings));
    return core::ok();
}

}  // namespace velmaris::dictation
