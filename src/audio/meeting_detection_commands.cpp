/*
 * Runs meeting detection. A shared state keeps a repeating timer poll, which records the last
 * moment a recording was seen active. A detector callback turns microphone reports into page
 * events, and in-use reports are held back during a recording and for three minutes after one.
 * Page commands store the settings through the preferences repository and start or stop the state,
 * and the launch hook starts it from the stored choice. The state is built only by create() into a
 * shared_ptr, because both the poll and the callback reach it through weak_from_this.
 */
#include "audio/meeting_detection_commands.hpp"

#include "audio/recording_globals.hpp"
#include "core/debug_list.hpp"
#include "core/log.hpp"
#include "database/repositories/user_preferences.hpp"
#include "framework/app.hpp"
#include "lib/database_access.hpp"
#include "state.hpp"

namespace velmaris::audio {
namespace {

using database::repositories::UserPreferencesRepository;
using framework::Invocation;

constexpr std::string_view kTarget = "app_lib::audio::meeting_detection_commands";
constexpr std::string_view kSettingsKey = "meeting_detection_settings";

std::vector<std::string> app_names(const std::vector<DetectedApp>& apps) {
    std::vector<std::string> names;
    for (const auto& app : apps) names.push_back(app.name);
    return names;
}

}  // namespace

std::uint64_t detection_clock_ms() {
    // The origin is a function-local static, so it is fixed by the first call, which returns 0,
    // and every later reading counts from there.
    static const auto origin = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count();
}

bool detection_suppressed(bool recording_active, std::uint64_t last_recording_active_ms, std::uint64_t now_ms) {
    if (recording_active) return true;
    if (last_recording_active_ms == kNeverActive) return false;
    // A reading earlier than the last active time counts as 0 elapsed, so it is suppressed.
    const auto since = now_ms > last_recording_active_ms ? now_ms - last_recording_active_ms : 0;
    // Example: last active at 1000 ms. At 150000 ms, 149000 has elapsed, which is under 180000, so
    // the report is suppressed. At 181000 ms exactly 180000 has elapsed, which is not less, so it
    // passes.
    return since < kSuppressionWindowMs;
}

std::shared_ptr<MeetingDetectionState> MeetingDetectionState::create(Options options) {
    // Only recording_active gets its default here; a missing clock is handled on each call in
    // now_ms().
    if (!options.recording_active) options.recording_active = [] { return get_recording_state().is_recording; };
    return std::shared_ptr<MeetingDetectionState>(new MeetingDetectionState(std::move(options)));
}

std::uint64_t MeetingDetectionState::now_ms() const {
    return options_.clock ? options_.clock() : detection_clock_ms();
}

core::Status MeetingDetectionState::start(framework::App& app) {
    std::lock_guard detector_lock(detector_mutex_);
    // A second start is a no-op that succeeds, so it never adds a second poll or detector.
    if (detector_) {
        core::log::info(kTarget, "Meeting detection already running");
        return core::ok();
    }
    auto task = std::make_shared<PollTask>();
    {
        std::lock_guard poll_lock(poll_mutex_);
        // Any earlier poll task is aborted before it is replaced, so at most one poll chain keeps
        // rescheduling itself.
        if (poll_task_) poll_task_->aborted.store(true);
        poll_task_ = task;
    }
    // The first poll runs at once, so last_active_ is current before the detector's first report
    // can arrive.
    schedule_poll(task, std::chrono::milliseconds(0));
    // The callback keeps only a weak reference, so the detector does not keep this state alive. It
    // does capture app by reference, and app must outlive the detector.
    detector_ = MeetingDetector::start([weak = weak_from_this(), &app](const MicUsageEvent& event) {
        if (auto self = weak.lock()) self->handle_mic_usage_change(app, event);
    });
    core::log::info(kTarget, "Meeting detection started");
    return core::ok();
}

core::Status MeetingDetectionState::stop() {
    {
        std::lock_guard poll_lock(poll_mutex_);
        // The poll is aborted before the detector is released, and each lock is released before
        // the next is taken. stop() succeeds even when nothing is running.
        if (poll_task_) poll_task_->aborted.store(true);
        poll_task_.reset();
    }
    std::lock_guard detector_lock(detector_mutex_);
    if (detector_) {
        detector_.reset();
        core::log::info(kTarget, "Meeting detection stopped");
    }
    return core::ok();
}

bool MeetingDetectionState::running() const {
    std::lock_guard lock(detector_mutex_);
    return detector_.has_value();
}

// The poll runs on runtime timers, one reading per interval; an aborted task
// ends before its next reading.
void MeetingDetectionState::schedule_poll(std::shared_ptr<PollTask> task, std::chrono::milliseconds delay) {
    core::runtime().spawn_after(delay, [weak = weak_from_this(), task = std::move(task)]() mutable {
        auto self = weak.lock();
        if (!self || task->aborted.load()) return;
        // last_active_ changes only while a recording runs. After a recording stops, it keeps the
        // last poll's time, so the three-minute window starts up to one poll interval before the
        // real end.
        if (self->options_.recording_active()) self->last_active_->exchange(self->now_ms());
        // Each run schedules the next one. The chain ends only when the task is aborted or the
        // state is gone.
        self->schedule_poll(std::move(task), self->options_.poll_interval);
    });
}

void MeetingDetectionState::handle_mic_usage_change(framework::App& app, const MicUsageEvent& event) {
    // Release reports are never suppressed; meeting-audio-ended is emitted even during a
    // recording.
    if (event.kind == MicUsageEvent::Kind::Released) {
        core::log::info(kTarget, "Meeting detection: mic released");
        if (auto sent = app.events().emit("meeting-audio-ended", core::Json(nullptr)); !sent)
            core::log::error(kTarget, "Failed to emit meeting-audio-ended: {}", sent.error().message);
        return;
    }
    const bool recording = options_.recording_active();
    const auto names = core::debug_list(app_names(event.apps));
    // The recording flag is read once and used for both the check and the log line.
    if (detection_suppressed(recording, last_active_->load(), now_ms())) {
        core::log::info(kTarget, "Meeting detection: mic in use by {} but suppressed (recording_active={}, cooldown)",
                        names, recording);
        return;
    }
    // The payload carries every reported app, plus the single kind chosen among them.
    const auto kind = pick_meeting_kind(event.apps);
    core::log::info(kTarget, "Meeting detected: kind={} apps={}", kind, names);
    core::Json payload{{"apps", core::record::to_json(event.apps)}, {"kind", kind}};
    if (auto sent = app.events().emit("meeting-detected", payload); !sent)
        core::log::error(kTarget, "Failed to emit meeting-detected: {}", sent.error().message);
}

namespace {

core::Result<shell::DatabasePool> pool_of(Invocation& inv) {
    auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
    return state->db_manager.pool();
}

core::Result<std::shared_ptr<MeetingDetectionState>> detection_of(Invocation& inv) {
    return inv.managed<MeetingDetectionState>("state");
}

// The setting is saved before detection is started or stopped, so a failed save leaves both the
// store and the running state untouched.
core::Status set_meeting_detection_settings(Invocation& inv) {
    const auto settings = VEL_TRY(inv.arg<MeetingDetectionSettings>("settings"));
    auto pool = VEL_TRY(pool_of(inv));
    auto detection = VEL_TRY(detection_of(inv));
    VEL_TRY_STATUS(UserPreferencesRepository::set_json(pool, kSettingsKey, settings));
    return settings.enabled ? detection->start(inv.app()) : detection->stop();
}

core::Result<MeetingDetectionSettings> get_meeting_detection_settings(Invocation& inv) {
    auto pool = VEL_TRY(pool_of(inv));
    auto stored = VEL_TRY(UserPreferencesRepository::get_json<MeetingDetectionSettings>(pool, kSettingsKey));
    // Nothing stored yields the defaults: detection off, OS notification on.
    return stored.value_or(MeetingDetectionSettings{});
}

core::Result<bool> get_meeting_detection_status(Invocation& inv) { return VEL_TRY(detection_of(inv))->running(); }

core::Status start_meeting_detection(Invocation& inv) { return VEL_TRY(detection_of(inv))->start(inv.app()); }

core::Status stop_meeting_detection(Invocation& inv) { return VEL_TRY(detection_of(inv))->stop(); }

}  // namespace

void start_meeting_detection_on_launch(framework::App& app) {
    auto detection = app.state().try_get<MeetingDetectionState>();
    auto pool = shell::app_pool(app);
    std::optional<MeetingDetectionSettings> stored;
    // A missing pool and a failed read are both treated as having nothing stored.
    if (pool)
        if (auto read = UserPreferencesRepository::get_json<MeetingDetectionSettings>(*pool, kSettingsKey)) stored = *read;
    // A missing state, nothing stored and a stored "off" all lead to the same log line and no
    // start.
    if (!detection || !stored || !stored->enabled) {
        core::log::info(kTarget, "Meeting detection disabled — not starting on launch");
        return;
    }
    if (auto started = detection->start(app); !started)
        core::log::error(kTarget, "Failed to start meeting detection on launch: {}", started.error().message);
}

core::Status attach_meeting_detection_commands(framework::CommandRegistry& registry) {
    // The command names are what the page calls. The first attach that fails stops the rest from
    // being attached.
    VEL_TRY_STATUS(registry.attach("set_meeting_detection_settings", set_meeting_detection_settings));
    VEL_TRY_STATUS(registry.attach("get_meeting_detection_settings", get_meeting_detection_settings));
    VEL_TRY_STATUS(registry.attach("get_meeting_detection_status", get_meeting_detection_status));
    VEL_TRY_STATUS(registry.attach("start_meeting_detection", start_meeting_detection));
    VEL_TRY_STATUS(registry.attach("stop_meeting_detection", stop_meeting_detection));
    return core::ok();
}

}  // namespace velmaris::audio
