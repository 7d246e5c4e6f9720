/*
 * Builds the meeting_ended analytics report from the figures the stop hands over, plus the
 * transcription and summary configuration read from app state. It then sends the report and logs
 * whether that worked. The spawn variant moves this work to a blocking task.
 */
#include "audio/meeting_end_analytics.hpp"

#include "api/model_config.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "framework/app.hpp"
#include "state.hpp"

namespace velmaris::audio {
namespace {

// This shares the recording commands' log target, so these lines appear with the stop's own logs.
constexpr std::string_view kTarget = "app_lib::audio::recording_commands";

}  // namespace

analytics::MeetingEndedReport build_meeting_end_report(framework::App& app, const MeetingEndFigures& figures) {
    analytics::MeetingEndedReport report;
    // All four configuration fields start as "unknown" and keep that value when the app state or a
    // configuration cannot be read.
    report.transcription_provider = report.transcription_model = "unknown";
    report.summary_provider = report.summary_model = "unknown";
    if (auto state = app.state().try_get<shell::AppState>()) {
        if (auto config = api::get_transcript_config(*state, std::nullopt)) {
            report.transcription_provider = config->provider;
            report.transcription_model = config->model;
        }
        // The summary fields are filled only when the read succeeds and also yields a
        // configuration.
        if (auto config = api::get_model_config(*state, std::nullopt); config && *config) {
            report.summary_provider = (*config)->provider;
            report.summary_model = (*config)->model;
        }
    }
    report.total_duration_seconds = figures.total_duration;
    report.active_duration_seconds = figures.active_duration;
    report.pause_duration_seconds = figures.pause_duration;
    // The device kind is derived from each device's name, which may be absent.
    report.microphone_device_type = analytics::device_kind(figures.microphone_name);
    report.system_audio_device_type = analytics::device_kind(figures.system_name);
    report.chunks_processed = figures.chunks_processed;
    report.transcript_segments_count = figures.transcript_segments;
    report.had_fatal_error = figures.had_fatal_error;
    return report;
}

void track_meeting_end_analytics(framework::App& app, const MeetingEndFigures& figures) {
    core::log::info(kTarget, "📊 Collecting analytics for meeting end");
    if (auto sent = analytics::track_meeting_ended(build_meeting_end_report(app, figures)); sent)
        core::log::info(kTarget, "✅ Analytics tracked successfully for meeting end");
    else
        core::log::warn(kTarget, "⚠️ Failed to track analytics: {}", sent.error().message);
}

void spawn_meeting_end_analytics(framework::App& app, MeetingEndFigures figures) {
    // app is captured by reference and must outlive the task. The figures are moved into the task,
    // so the caller's copy is not needed.
    core::runtime().spawn_blocking([&app, figures = std::move(figures)] { track_meeting_end_analytics(app, figures); });
}

}  // namespace velmaris::audio
