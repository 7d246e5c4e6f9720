/*
 * Registers the page's analytics commands with the registry. init_analytics builds a client from
 * the process deployment settings and installs it in the shared slot, and disable_analytics
 * empties that slot. The two status queries only peek at the slot, so they answer false instead of
 * failing when no client is installed. Every other command reads its arguments first and only then
 * fetches the client, so a missing argument is reported before "Analytics client not initialized".
 * Event commands pass a property map to capture, which logs send failures rather than returning
 * them, so a failed send still answers null.
 */
#include "analytics/commands.hpp"

#include "analytics/analytics.hpp"
#include "core/deployment.hpp"
#include "framework/invocation.hpp"

namespace velmaris::analytics {
namespace {

using framework::Invocation;
using Null = core::Result<core::Json>;

// The JSON null that every command without a value of its own answers with.
Null null() { return core::Json(nullptr); }

// An event command: the arguments become snake_case properties beside `timestamp`.
struct EventCommand {
    // The name the page invokes; it must be unique in the registry, or attach fails and
    // registration stops.
    const char* command;
    // The event name handed to capture.
    const char* event;
    // Pairs a camelCase argument name with its snake_case property key. The list is empty for
    // events that take no arguments.
    std::vector<std::pair<const char*, const char*>> texts;  // argument, property
};

// Reads each listed argument as a string before looking up the client, and the first missing or
// mistyped one returns its error. For example, track_settings_changed with settingType "theme" and
// newValue "dark" sends {setting_type: "theme", new_value: "dark", timestamp: now_text()}.
Null send_event(Invocation& inv, const EventCommand& spec) {
    PropertyMap map;
    for (const auto& [argument, property] : spec.texts) map[property] = VEL_TRY(inv.arg<std::string>(argument));
    const auto client = VEL_TRY(current_analytics_client());
    map["timestamp"] = now_text();
    client->capture(spec.event, std::move(map));
    return null();
}

// Commands whose arguments are not all texts read them here, then send.
Null send_with(Invocation&, const char* event, PropertyMap map) {
    // The caller has already read its arguments into the map, so argument errors come before the
    // missing-client error.
    const auto client = VEL_TRY(current_analytics_client());
    map["timestamp"] = now_text();
    client->capture(event, std::move(map));
    return null();
}

}  // namespace

// Each attach goes through VEL_TRY_STATUS, so the first failure returns at once and the commands
// after it stay unregistered.
core::Status attach_analytics_commands(framework::CommandRegistry& registry) {
    // Each call replaces any installed client with a new one whose enabled flag and timeout are
    // the AnalyticsConfig defaults. Nothing carries over from the old client's identified user or
    // open session.
    VEL_TRY_STATUS(registry.attach("init_analytics", [](Invocation&) -> Null {
        const auto deployment = core::process_deployment_settings();
        install_analytics_client(
            std::make_shared<AnalyticsClient>(AnalyticsConfig{deployment.analytics_key, deployment.analytics_host}));
        return null();
    }));
    // After this, every command that fetches the client fails until init_analytics runs again.
    VEL_TRY_STATUS(registry.attach("disable_analytics", [](Invocation&) -> Null {
        install_analytics_client(nullptr);
        return null();
    }));
    // True only with a client installed, its config enabled, and a connection present (sends());
    // this command never fails.
    VEL_TRY_STATUS(registry.attach("is_analytics_enabled", [](Invocation&) -> core::Result<bool> {
        const auto client = peek_analytics_client();
        return client && client->config().enabled && client->sends();
    }));
    VEL_TRY_STATUS(registry.attach("is_analytics_session_active", [](Invocation&) -> core::Result<bool> {
        const auto client = peek_analytics_client();
        return client && client->session_active();
    }));
    // A missing `properties` argument becomes an empty map.
    VEL_TRY_STATUS(registry.attach("identify_user", [](Invocation& inv) -> Null {
        const auto user_id = VEL_TRY(inv.arg<std::string>("userId"));
        const auto properties = VEL_TRY(inv.optional_arg<PropertyMap>("properties"));
        const auto client = VEL_TRY(current_analytics_client());
        client->identify(user_id, properties.value_or(PropertyMap{}));
        return null();
    }));
    // Answers the new session id to the page.
    VEL_TRY_STATUS(registry.attach("start_analytics_session", [](Invocation& inv) -> core::Result<std::string> {
        const auto user_id = VEL_TRY(inv.arg<std::string>("userId"));
        const auto client = VEL_TRY(current_analytics_client());
        return client->start_session(user_id);
    }));
    VEL_TRY_STATUS(registry.attach("end_analytics_session", [](Invocation&) -> Null {
        VEL_TRY(current_analytics_client())->end_session();
        return null();
    }));
    VEL_TRY_STATUS(registry.attach("track_daily_active_user", [](Invocation&) -> Null {
        VEL_TRY(current_analytics_client())->track_daily_active_user();
        return null();
    }));

    // The table is static because each registered lambda captures its row by reference, and those
    // references must outlive this function. Only string arguments fit here. A new row registers
    // itself through the loop below.
    static const std::vector<EventCommand> kTextEvents = {
        {"track_analytics_transparency_viewed", "analytics_transparency_viewed", {}},
        {"track_analytics_enabled", "analytics_enabled", {}},
        {"track_analytics_disabled", "analytics_disabled", {}},
        {"track_feature_used", "feature_used", {{"featureName", "feature_name"}}},
        {"track_settings_changed", "settings_changed", {{"settingType", "setting_type"}, {"newValue", "new_value"}}},
        {"track_meeting_started", "meeting_started", {{"meetingId", "meeting_id"}, {"meetingTitle", "meeting_title"}}},
        {"track_recording_started", "recording_started", {{"meetingId", "meeting_id"}}},
        {"track_meeting_deleted", "meeting_deleted", {{"meetingId", "meeting_id"}}},
        {"track_summary_regenerated", "summary_regenerated",
         {{"modelProvider", "model_provider"}, {"modelName", "model_name"}}},
        {"track_model_changed", "model_changed",
         {{"oldProvider", "old_provider"}, {"oldModel", "old_model"}, {"newProvider", "new_provider"},
          {"newModel", "new_model"}}},
    };
    for (const auto& spec : kTextEvents)
        VEL_TRY_STATUS(registry.attach(spec.command, [&spec](Invocation& inv) -> Null { return send_event(inv, spec); }));

    // The version sent here is a fixed text in this command.
    VEL_TRY_STATUS(registry.attach("track_user_first_launch", [](Invocation& inv) -> Null {
        return send_with(inv, "user_first_launch", PropertyMap{{"app_version", "1.5.19"}});
    }));
    // When `durationSeconds` is absent, the property is left out. A present value is sent as
    // decimal text, so 95 becomes "95".
    VEL_TRY_STATUS(registry.attach("track_recording_stopped", [](Invocation& inv) -> Null {
        PropertyMap map{{"meeting_id", VEL_TRY(inv.arg<std::string>("meetingId"))}};
        if (auto seconds = VEL_TRY(inv.optional_arg<std::uint64_t>("durationSeconds")))
            map["duration_seconds"] = std::to_string(*seconds);
        return send_with(inv, "recording_stopped", std::move(map));
    }));
    VEL_TRY_STATUS(registry.attach("track_summary_generation_started", [](Invocation& inv) -> Null {
        PropertyMap map{{"model_provider", VEL_TRY(inv.arg<std::string>("modelProvider"))},
                        {"model_name", VEL_TRY(inv.arg<std::string>("modelName"))},
                        {"transcript_length", std::to_string(VEL_TRY(inv.arg<std::uint64_t>("transcriptLength")))}};
        return send_with(inv, "summary_generation_started", std::move(map));
    }));
    // `success` is sent as "true" or "false". The duration and error message are added only when
    // they are given.
    VEL_TRY_STATUS(registry.attach("track_summary_generation_completed", [](Invocation& inv) -> Null {
        PropertyMap map{{"model_provider", VEL_TRY(inv.arg<std::string>("modelProvider"))},
                        {"model_name", VEL_TRY(inv.arg<std::string>("modelName"))},
                        {"success", VEL_TRY(inv.arg<bool>("success")) ? "true" : "false"}};
        if (auto seconds = VEL_TRY(inv.optional_arg<std::uint64_t>("durationSeconds")))
            map["duration_seconds"] = std::to_string(*seconds);
        if (auto error = VEL_TRY(inv.optional_arg<std::string>("errorMessage"))) map["error_message"] = *error;
        return send_with(inv, "summary_generation_completed", std::move(map));
    }));
    VEL_TRY_STATUS(registry.attach("track_custom_prompt_used", [](Invocation& inv) -> Null {
        return send_with(inv, "custom_prompt_used",
                         PropertyMap{{"prompt_length", std::to_string(VEL_TRY(inv.arg<std::uint64_t>("promptLength")))}});
    }));
    // Unlike the other event commands, this one adds no timestamp. Properties the page omits stay
    // nullopt rather than becoming an empty map.
    VEL_TRY_STATUS(registry.attach("track_event", [](Invocation& inv) -> Null {
        const auto name = VEL_TRY(inv.arg<std::string>("eventName"));
        auto properties = VEL_TRY(inv.optional_arg<PropertyMap>("properties"));
        const auto client = VEL_TRY(current_analytics_client());
        client->capture(name, std::move(properties));
        return null();
    }));
    // Every argument except totalDurationSeconds is required and read before anything is sent. The
    // missing-client error comes from track_meeting_ended itself.
    VEL_TRY_STATUS(registry.attach("track_meeting_ended", [](Invocation& inv) -> core::Result<core::Json> {
        MeetingEndedReport r;
        r.transcription_provider = VEL_TRY(inv.arg<std::string>("transcriptionProvider"));
        r.transcription_model = VEL_TRY(inv.arg<std::string>("transcriptionModel"));
        r.summary_provider = VEL_TRY(inv.arg<std::string>("summaryProvider"));
        r.summary_model = VEL_TRY(inv.arg<std::string>("summaryModel"));
        r.total_duration_seconds = VEL_TRY(inv.optional_arg<double>("totalDurationSeconds"));
        r.active_duration_seconds = VEL_TRY(inv.arg<double>("activeDurationSeconds"));
        r.pause_duration_seconds = VEL_TRY(inv.arg<double>("pauseDurationSeconds"));
        r.microphone_device_type = VEL_TRY(inv.arg<std::string>("microphoneDeviceType"));
        r.system_audio_device_type = VEL_TRY(inv.arg<std::string>("systemAudioDeviceType"));
        r.chunks_processed = VEL_TRY(inv.arg<std::uint64_t>("chunksProcessed"));
        r.transcript_segments_count = VEL_TRY(inv.arg<std::uint64_t>("transcriptSegmentsCount"));
        r.had_fatal_error = VEL_TRY(inv.arg<bool>("hadFatalError"));
        VEL_TRY_STATUS(track_meeting_ended(r));
        return null();
    }));
    return core::ok();
}

}  // namespace velmaris::analytics
