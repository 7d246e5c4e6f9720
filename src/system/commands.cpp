/*
 * Registers the system commands and implements each one as a thin adapter. Each reads its named
 * arguments from the invocation and, where needed, fetches the database pool through the managed
 * app state. It then hands off to the log reader, the console module, the user-preferences
 * repository or the meeting finaliser. The results and errors of those calls are returned
 * unchanged; the commands add only log lines.
 */
#include "system/commands.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "database/repositories/user_preferences.hpp"
#include "framework/app.hpp"
#include "framework/invocation.hpp"
#include "state.hpp"
#include "system/console.hpp"
#include "system/finalize.hpp"
#include "system/log_reading.hpp"

namespace velmaris::system {
namespace {
using database::repositories::kAutoPausePausedStateKey;
using database::repositories::kAutoPauseSettingsKey;
using database::repositories::sanitize_auto_pause_settings;
using database::repositories::UserPreferencesRepository;
using framework::Invocation;
using records::AutoPauseSettings;
using records::PausedState;

// Each call looks up the managed "state" and takes its pool; a failed lookup becomes the command's
// error.
core::Result<database::sql::Pool> pool_of(Invocation& inv) {
    auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
    return state->db_manager.pool();
}

// Records in the log's debug form: the type and its field names.
std::string debug_form(const PausedState& state) {
    return fmt::format("PausedState {{ meeting_id: \"{}\", paused_at: {} }}", state.meeting_id, state.paused_at);
}
// An absent state prints as None and a present one as Some(...).
std::string debug_form(const std::optional<PausedState>& state) {
    return state ? fmt::format("Some({})", debug_form(*state)) : std::string("None");
}
std::string debug_form(const AutoPauseSettings& s) {
    return fmt::format(
        "AutoPauseSettings {{ enabled: {}, timeout_minutes: {}, paused_timeout_minutes: {}, use_app_heuristic: {} }}",
        s.enabled, s.timeout_minutes, s.paused_timeout_minutes, s.use_app_heuristic);
}

std::filesystem::path log_file(const framework::App& app) {
    auto folder = app.paths().app_log_dir();
    // With no known log folder, the bare file name is used, which resolves against the current
    // directory.
    return folder ? *folder / kLogFileName : std::filesystem::path(kLogFileName);
}

core::Result<std::string> read_recent_logs_command(Invocation& inv) {
    // maxBytes may be absent; a failure to read it ends the command with that error before any log
    // is read.
    const auto max_bytes = VEL_TRY(inv.optional_arg<std::uint64_t>("maxBytes"));
    return read_recent_logs(inv.app().paths(), max_bytes);
}

core::Result<std::string> show_console(Invocation& inv) { return console::show(log_file(inv.app())); }
core::Result<std::string> hide_console(Invocation&) { return console::hide(); }
core::Result<std::string> toggle_console(Invocation& inv) { return console::toggle(log_file(inv.app())); }

core::Status set_paused_state(Invocation& inv) {
    // pausedState is optional: absent clears the stored state, and present stores it as JSON under
    // the paused-state key.
    const auto state = VEL_TRY(inv.optional_arg<PausedState>("pausedState"));
    const auto pool = VEL_TRY(pool_of(inv));
    // The argument and the pool are both obtained before this log line, so a call that fails early
    // logs nothing here.
    core::log::info(kTarget, "set_paused_state called with: {}", debug_form(state));
    if (!state) {
        core::log::info(kTarget, "Clearing paused state");
        return UserPreferencesRepository::clear_paused_state(pool);
    }
    core::log::info(kTarget, "Setting paused state for meeting {} at {}", state->meeting_id, state->paused_at);
    return UserPreferencesRepository::set_json(pool, kAutoPausePausedStateKey, *state);
}

core::Result<std::optional<PausedState>> get_paused_state(Invocation& inv) {
    const auto pool = VEL_TRY(pool_of(inv));
    // The repository result is logged in Ok/Err form and then returned unchanged, error included.
    auto state = UserPreferencesRepository::get_json<PausedState>(pool, kAutoPausePausedStateKey);
    core::log::info(kTarget, "get_paused_state returning: {}",
                    state ? fmt::format("Ok({})", debug_form(*state)) : fmt::format("Err(\"{}\")", state.error().message));
    return state;
}

core::Status set_auto_pause_settings(Invocation& inv) {
    const auto settings = VEL_TRY(inv.arg<AutoPauseSettings>("settings"));
    const auto pool = VEL_TRY(pool_of(inv));
    core::log::info(kTarget, "Setting auto-pause settings: {}", debug_form(settings));
    // The settings are sanitised before they are stored, while the log line above shows them as
    // received.
    return UserPreferencesRepository::set_json(pool, kAutoPauseSettingsKey, sanitize_auto_pause_settings(settings));
}

core::Result<AutoPauseSettings> get_auto_pause_settings(Invocation& inv) {
    const auto pool = VEL_TRY(pool_of(inv));
    return UserPreferencesRepository::get_auto_pause_settings(pool);
}

core::Status finalize_orphaned_meeting_command(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto pool = VEL_TRY(pool_of(inv));
    // The finaliser gets the app as well as the pool, together with the meeting id as given.
    return finalize_orphaned_meeting(inv.app(), pool, meeting_id);
}

}  // namespace

// Attaching stops at the first command the registry refuses and returns its error; the commands
// attached before it stay attached.
core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("read_recent_logs", read_recent_logs_command));
    VEL_TRY_STATUS(registry.attach("show_console", show_console));
    VEL_TRY_STATUS(registry.attach("hide_console", hide_console));
    VEL_TRY_STATUS(registry.attach("toggle_console", toggle_console));
    VEL_TRY_STATUS(registry.attach("set_paused_state", set_paused_state));
    VEL_TRY_STATUS(registry.attach("get_paused_state", get_paused_state));
    VEL_TRY_STATUS(registry.attach("set_auto_pause_settings", set_auto_pause_settings));
    VEL_TRY_STATUS(registry.attach("get_auto_pause_settings", get_auto_pause_settings));
    VEL_TRY_STATUS(registry.attach("finalize_orphaned_meeting", finalize_orphaned_meeting_command));
    return core::ok();
}

}  // namespace velmaris::system
