#include "lib/seams.hpp"

#include <atomic>

#include "database/setup.hpp"
#include "dictation/hotkey.hpp"
#include "dictation/runtime.hpp"
#include "dictation/session_state.hpp"
#include "notifications/commands.hpp"
#include "telemetry/commands.hpp"
#include "telemetry/consent.hpp"
#include "telemetry/storage.hpp"

namespace velmaris::shell {
namespace {

std::atomic<std::shared_ptr<const Seams>>& current() {
    static std::atomic<std::shared_ptr<const Seams>> instance{std::make_shared<const Seams>(default_seams())};
    return instance;
}

}  // namespace

Seams default_seams() {
    Seams s;
    // Recording control: nothing records until it is built.
    s.get_recording_state = [] { return RecordingStatus{}; };
    s.stop_recording = [](framework::App&, const std::string&) { return core::ok(); };
    s.pause_recording = [](framework::App&) -> core::Status { return core::fail("No recording is currently active"); };
    s.resume_recording = [](framework::App&) -> core::Status { return core::fail("Recording is not paused"); };
    s.meeting_is_stopping = [](const std::string&) { return false; };

    // Dictation.
    s.dictation_init = [](framework::App& app) { dictation::init(app); };
    s.dictation_enabled = [] { return dictation::session::dictation_enabled(); };
    s.dictation_paused_until = [] {
        const auto until = dictation::session::paused_until().load();
        return until > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(until);
    };
    s.dictation_state = [] { return dictation::session::get_state(); };
    s.dictation_hotkey = [] { return dictation::hotkey::current_hotkey(); };
    s.recent_dictations = [] { return dictation::session::recent_dictations(); };

    // Notifications: the manager of the notification subsystem.
    s.init_notification_manager = [](framework::App& app) { return notifications::init_notification_manager(app); };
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

    s.set_prompt_cache_path = [](const std::filesystem::path&) {};
    s.set_bundled_templates_dir = [](const std::filesystem::path&) {};

    s.start_action_items_scheduler = [](framework::App&) {};
    s.run_startup_daily_briefing = [](framework::App&, DatabasePool) {};
    s.run_extraction_job = [](DatabasePool, framework::App&, std::string) {};

    s.place_meeting_detection_state = [](framework::ManagedState&) {};
    s.start_detection_on_launch = [](framework::App&) {};

    s.initialize_database = [](framework::App& app) { return database::setup::initialize_database(app); };
    return s;
}

std::shared_ptr<const Seams> seams() { return current().load(); }

std::shared_ptr<const Seams> install_seams(Seams replacement) {
    return current().exchange(std::make_shared<const Seams>(std::move(replacement)));
}

ScopedSeams::~ScopedSeams() { current().store(std::move(previous_)); }

}  // namespace velmaris::shell
