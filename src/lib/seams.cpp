/*
 * Keeps the process-wide set of subsystem callbacks behind an atomic shared pointer, built from
 * default_seams on first use. Callers take a snapshot with seams() and may keep it as long as they
 * need. install_seams swaps in a whole new set and returns the old one, which ScopedSeams stores
 * back when it is destroyed. default_seams connects each callback to the subsystem function it
 * forwards to.
 */
#include "lib/seams.hpp"

#include <atomic>

#include "action_items/briefing.hpp"
#include "action_items/scheduler.hpp"
#include "action_items/service.hpp"
#include "audio/meeting_detection_commands.hpp"
#include "audio/recording_globals.hpp"
#include "audio/recording_pause.hpp"
#include "audio/recording_stop.hpp"
#include "core/runtime.hpp"
#include "database/setup.hpp"
#include "dictation/hotkey.hpp"
#include "dictation/runtime.hpp"
#include "dictation/session_state.hpp"
#include "notifications/commands.hpp"
#include "prompts/prompt_cache.hpp"
#include "summary/templates/loader.hpp"
#include "telemetry/commands.hpp"
#include "telemetry/consent.hpp"
#include "telemetry/storage.hpp"

namespace velmaris::shell {
namespace {

// The function-local static is initialised once even under concurrent first calls, and the atomic
// shared_ptr lets load, exchange and store run from any thread without a lock.
std::atomic<std::shared_ptr<const Seams>>& current() {
    static std::atomic<std::shared_ptr<const Seams>> instance{std::make_shared<const Seams>(default_seams())};
    return instance;
}

}  // namespace

Seams default_seams() {
    Seams s;
    // Recording control.
    s.get_recording_state = [] { return audio::get_recording_state(); };
    s.stop_recording = [](framework::App& app, const std::string& save_path) {
        return audio::stop_recording(app, save_path);
    };
    s.pause_recording = [](framework::App& app) { return audio::pause_recording(app); };
    s.resume_recording = [](framework::App& app) { return audio::resume_recording(app); };
    s.meeting_is_stopping = [](const std::string& id) { return audio::is_meeting_stopping(id); };

    // Dictation.
    s.dictation_init = [](framework::App& app) { dictation::init(app); };
    s.dictation_enabled = [] { return dictation::session::dictation_enabled(); };
    // The stored pause time is unsigned. Values above INT64_MAX become INT64_MAX so they never
    // turn negative when narrowed; for example UINT64_MAX reads as INT64_MAX, while 0 (no pause)
    // stays 0.
    s.dictation_paused_until = [] {
        const auto until = dictation::session::paused_until().load();
        return until > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(until);
    };
    s.dictation_state = [] { return dictation::session::get_state(); };
    s.dictation_hotkey = [] { return dictation::hotkey::current_hotkey(); };
    s.recent_dictations = [] { return dictation::session::recent_dictations(); };

    // Notifications: the manager of the notification subsystem.
    s.init_notification_manager = [](framework::App& app) { return notifications::init_notification_manager(app); };
    // A null manager makes consent and permission calls succeed without effect; a permission
    // failure from a real manager is passed on.
    s.set_notification_consent = [](const Seams::NotificationManagerHandle& manager, bool consent) {
        return manager ? manager->set_consent(consent) : core::ok();
    };
    s.request_notification_permission = [](const Seams::NotificationManagerHandle& manager) -> core::Status {
        if (manager) VEL_TRY_STATUS(manager->request_permission());
        return core::ok();
    };

    // Telemetry: the files in the application-data folder; started with consent.
    s.telemetry_settings_path = [](const std::filesystem::path& dir) { telemetry::telemetry_settings_path(dir); };
    s.telemetry_queue_path = [](const std::filesystem::path& dir) { telemetry::telemetry_queue_path(dir); };
    s.init_telemetry = [](framework::App&) { return telemetry::init_telemetry(); };

    s.set_prompt_cache_path = [](const std::filesystem::path& path) { prompts::set_cache_path(path); };
    s.set_bundled_templates_dir = [](const std::filesystem::path& dir) { templates::set_resource_templates_dir(dir); };

    // Action items: the reminder loop, the start-up briefing 5 s after Ready, the extraction after a summary.
    s.start_action_items_scheduler = [](framework::App& app) { action_items::ActionItemsScheduler::run(app); };
    // The briefing waits 5 seconds and then runs on the blocking pool, so neither the Ready
    // handler nor the runtime's workers wait on it. app is captured by reference and must outlive
    // both steps.
    s.run_startup_daily_briefing = [](framework::App& app, DatabasePool pool) {
        core::runtime().spawn_after(std::chrono::seconds(5), [&app, pool = std::move(pool)] {
            core::runtime().spawn_blocking([&app, pool] { action_items::run_startup_daily_briefing(app, pool); });
        });
    };
    // The pool and the meeting id are moved into the blocking task, so the job owns them after the
    // caller returns.
    s.run_extraction_job = [](DatabasePool pool, framework::App& app, std::string meeting_id) {
        core::runtime().spawn_blocking([&app, pool = std::move(pool), meeting_id = std::move(meeting_id)] {
            action_items::run_extraction_job(app, pool, meeting_id);
        });
    };

    s.place_meeting_detection_state = [](framework::ManagedState& state) {
        state.manage(audio::MeetingDetectionState::create());
    };
    s.start_detection_on_launch = [](framework::App& app) { audio::start_meeting_detection_on_launch(app); };

    s.initialize_database = [](framework::App& app) { return database::setup::initialize_database(app); };
    return s;
}

// Returns a snapshot; a set replaced later stays alive as long as anyone holds this pointer.
std::shared_ptr<const Seams> seams() { return current().load(); }

std::shared_ptr<const Seams> install_seams(Seams replacement) {
    return current().exchange(std::make_shared<const Seams>(std::move(replacement)));
}

// The destructor stores back the set that was in force at construction, even if another set was
// installed meanwhile, so nested scopes have to end in reverse order.
ScopedSeams::~ScopedSeams() { current().store(std::move(previous_)); }

}  // namespace velmaris::shell
