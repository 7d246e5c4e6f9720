/*
 * Runs the cloud streaming commands around one shared session slot. Start refuses private
 * meetings, stops any session already in the slot and connects. It then hands the connection to a
 * pump and stores the session's audio and stop senders in the slot. Stop takes the session out and
 * signals its stop sender. Buffered pre-connection audio is cleared on start, on a failed connect
 * and on stop, and flushed once a connection is up.
 */
#include "cloud_streaming/commands.hpp"

#include "cloud_streaming/access_token.hpp"
#include "cloud_streaming/connection.hpp"
#include "cloud_streaming/pump.hpp"
#include "cloud_streaming/session_slot.hpp"
#include "cloud_streaming/transcript_update.hpp"
#include "core/log.hpp"
#include "framework/app.hpp"
#include "state.hpp"

namespace velmaris::cloud_streaming {
namespace {
constexpr std::string_view kTarget = "app_lib::cloud_streaming";
constexpr const char* kPrivateMeeting = "Live transcription is off for private meetings: their audio stays on this device";

void stop_session(CloudStreamingSession session) {
    // A session without a stop sender is only logged; its pump gets no signal from here.
    if (session.stop_sender) session.stop_sender->send();
    core::log::info(kTarget, "[cloud_streaming] session stopped meeting={}", session.meeting_id);
}

// A private meeting keeps its audio on this device, so it gets no cloud session.
bool is_private_meeting(framework::Invocation& inv, const std::string& meeting_id) {
    const auto state = inv.state().try_get<shell::AppState>();
    // Without app state, or with no matching meeting row, the meeting counts as not private.
    if (!state) return false;
    auto row = state->db_manager.pool().fetch_optional("SELECT is_private FROM meetings WHERE id = ?", meeting_id);
    if (!row || !*row) return false;
    auto flag = (*row)->get<std::int64_t>("is_private");
    return flag && *flag != 0;
}

core::Status start_cloud_streaming(framework::Invocation& inv) {
    const auto config = VEL_TRY(inv.arg<CloudStreamingConfig>("config"));
    core::log::info(kTarget, "[cloud_streaming] start_cloud_streaming command called for meeting={} lang={}",
                    config.meeting_id, config.language);
    if (is_private_meeting(inv, config.meeting_id)) {
        core::log::warn(kTarget, "[cloud_streaming] refused for private meeting={}", config.meeting_id);
        return core::fail(kPrivateMeeting, core::ErrorKind::InvalidInput);
    }
    // Audio buffered before this start is dropped so it cannot reach this meeting's session.
    clear_pre_connection_audio();
    {
        auto& slot = session_slot();
        std::lock_guard lock(slot.mutex);
        // The old session is taken out under the lock and stopped, so at most one session sits in
        // the slot.
        if (slot.session) {
            auto old = std::move(*slot.session);
            slot.session.reset();
            stop_session(std::move(old));
        }
    }

    auto channels = std::make_shared<SessionChannels>();
    AudioSender audio(channels);
    StopSender stop(channels);
    // Taken before connecting, so a token renewed during the connect or later is newer than the
    // mark and is the one reconnects use.
    const auto token_mark = access_token_mark();

    auto connection = connect(config);
    if (!connection) {
        // A failed connect also drops what was buffered while connecting, so it is not kept for
        // the next start.
        clear_pre_connection_audio();
        const auto text = connection.error().full();
        core::log::error(kTarget, "[cloud_streaming] start failed: {}", text);
        return core::fail(text);
    }
    core::log::info(kTarget, "[cloud_streaming] connected meeting={} lang={} src_rate={}", config.meeting_id,
                    config.language, config.source_sample_rate);
    // This first flush sends the buffer as soon as the connection is up. The second, after the
    // session is stored, sends whatever arrived in between.
    if (const auto flushed = flush_pre_connection_audio(audio); flushed > 0)
        core::log::info(kTarget, "[cloud_streaming] flushed {} pre-connection audio chunks (opening)", flushed);

    const auto session_id = next_session_id();
    spawn_pump(PumpStart{std::move(*connection), &inv.app(), config, config.meeting_id, channels, session_id, token_mark});
    {
        auto& slot = session_slot();
        std::lock_guard lock(slot.mutex);
        slot.session = CloudStreamingSession{session_id, config.meeting_id, audio, std::move(stop)};
    }
    flush_pre_connection_audio(audio);
    // The transcript counter restarts at 0 for every session that starts.
    transcript_sequence().store(0);
    return core::ok();
}

}  // namespace

void stop_cloud_streaming() {
    // Cleared even when no session exists, so buffered audio is never kept across a stop.
    clear_pre_connection_audio();
    auto& slot = session_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.session) return;
    auto session = std::move(*slot.session);
    slot.session.reset();
    stop_session(std::move(session));
}

bool is_cloud_streaming_active() {
    auto& slot = session_slot();
    // try_to_lock never blocks: while another thread holds the slot lock, this answers false even
    // if a session exists.
    std::unique_lock lock(slot.mutex, std::try_to_lock);
    return lock.owns_lock() && slot.session.has_value();
}

core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("start_cloud_streaming", start_cloud_streaming));
    VEL_TRY_STATUS(registry.attach("stop_cloud_streaming", [](framework::Invocation&) -> core::Status {
        stop_cloud_streaming();
        return core::ok();
    }));
    VEL_TRY_STATUS(registry.attach("is_cloud_streaming_active",
                                   [](framework::Invocation&) -> core::Result<bool> { return is_cloud_streaming_active(); }));
    return core::ok();
}

}  // namespace velmaris::cloud_streaming
