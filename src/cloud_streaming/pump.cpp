/*
 * Runs a connected streaming session to its end on a detached thread. Pump::run streams on one
 * connection until the session ends cleanly or the connection is lost. On a retryable loss it
 * calls reconnect, which backs off, may renew the access token and opens a new connection. A
 * refused credential or exhausted attempts lead to give_up, which emits the failure event and may
 * switch transcription to local. All waiting goes through the session's SessionChannels, and every
 * path of run finishes in leave_slot.
 */
#include "cloud_streaming/pump.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "audio/recording_flags.hpp"
#include "audio/transcription/router.hpp"
#include "cloud_streaming/access_token.hpp"
#include "cloud_streaming/pcm.hpp"
#include "cloud_streaming/session_slot.hpp"
#include "cloud_streaming/turn_message.hpp"
#include "core/detached_threads.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "framework/app.hpp"

namespace velmaris::cloud_streaming {
namespace {
using namespace std::chrono_literals;
using Kind = net::WebSocketMessage::Kind;
constexpr std::string_view kTarget = "app_lib::cloud_streaming";

// One process-wide registry of pump threads, so wait_for_pumps can tell when every spawned pump
// has ended.
core::DetachedThreads& running_pumps() {
    static core::DetachedThreads pumps;
    return pumps;
}

std::string close_frame_text(const net::WebSocketMessage& close) {
    // With neither a code nor a reason the log shows "None"; otherwise a missing code prints as 0.
    if (!close.close_code && close.close_reason.empty()) return "None";
    return fmt::format("Some(CloseFrame {{ code: {}, reason: {} }})", close.close_code.value_or(0),
                       core::debug_quoted(close.close_reason));
}

class Pump {
public:
    explicit Pump(PumpStart start) : s_(std::move(start)) {}

    void run() {
        // The pump owns the connection from here on. Each pass of the loop streams on one
        // connection, and an empty connection from reconnect ends the loop.
        Connection connection = std::move(s_.connection);
        while (connection) {
            std::uint64_t frames_sent = 0;
            auto lost = stream(*connection, frames_sent);
            // Each frame holds 100 ms (3200 bytes of 16-bit mono at 16000 Hz), so 25 frames move
            // the offset by 2.5 s. Turn messages on later connections are handled with this
            // accumulated offset.
            time_offset_ += 0.1 * static_cast<double>(frames_sent);
            connection.reset();
            // No error means the audio closed or a stop arrived, so there is nothing to reconnect.
            if (!lost) break;
            const auto text = lost->full();
            // Retryability is judged on the whole chain text, so a 401 in any message of the chain
            // stops reconnecting.
            if (!is_retryable_error(text)) {
                give_up(*lost);
                break;
            }
            core::log::warn(kTarget, "[cloud_streaming] Transcription route: cloud - connection lost ({}); reconnecting", text);
            connection = reconnect();
        }
        leave_slot();
    }

private:
    void emit(const char* event, core::Json payload) { (void)s_.app->events().emit(event, std::move(payload)); }

    // Streams on one connection; none for a clean end, else why it was lost.
    std::optional<ErrorChain> stream(net::WebSocket& socket, std::uint64_t& frames_sent) {
        // A fresh number for each connection. Messages that an earlier connection's receiver still
        // pushes carry an old number and are discarded by wait_next.
        const std::uint64_t connection = ++connection_count_;
        socket.start_receiving([channels = s_.channels, connection](net::WebSocketMessage message) {
            channels->push_service(connection, std::move(message));
        });
        std::uint64_t source_samples = 0;
        auto last_progress = std::chrono::steady_clock::now();
        std::vector<std::uint8_t> frames;
        frames.reserve(8192);
        for (;;) {
            auto next = s_.channels->wait_next(connection);
            if (std::holds_alternative<SessionChannels::AudioClosed>(next)) return std::nullopt;
            if (std::holds_alternative<SessionChannels::Stop>(next)) {
                (void)socket.send_text(kTerminateMessage);
                (void)socket.close();
                return std::nullopt;
            }
            if (auto* audio = std::get_if<SessionChannels::Audio>(&next)) {
                source_samples += audio->samples.size();
                // Each chunk is converted on its own, and its bytes join whatever remainder
                // earlier chunks left in `frames`.
                const auto bytes = resample_to_pcm16(audio->samples, s_.config.source_sample_rate, kTargetSampleRate);
                frames.insert(frames.end(), bytes.begin(), bytes.end());
                std::size_t offset = 0;
                // Only whole 3200-byte frames are sent. For example, 5000 buffered bytes send one
                // frame and keep 1800 for the next chunk.
                while (frames.size() - offset >= kFrameBytes) {
                    auto sent = socket.send_binary(std::span(frames.data() + offset, kFrameBytes));
                    offset += kFrameBytes;
                    if (!sent) return ErrorChain::of(fmt::format("ws send failed: {}", sent.error().message));
                    ++frames_sent;
                }
                // Erasing once after the loop moves the unsent tail to the front without shifting
                // bytes for every frame.
                frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(offset));
                const auto now = std::chrono::steady_clock::now();
                if (std::chrono::duration_cast<std::chrono::seconds>(now - last_progress) >= 2s) {
                    core::log::info(kTarget, "[cloud_streaming] sent frames={} src_samples={} src_rate={}", frames_sent,
                                    source_samples, s_.config.source_sample_rate);
                    last_progress = now;
                }
                continue;
            }
            auto& message = std::get<SessionChannels::Service>(next).message;
            switch (message.kind) {
            case Kind::Text:
                core::log::debug(kTarget, "[cloud_streaming] AAI msg: {} bytes", message.data.size());
                // A turn message that cannot be handled is logged and skipped, and the connection
                // keeps streaming.
                if (auto handled = handle_turn_message(*s_.app, s_.config.meeting_id, message.data, time_offset_); !handled)
                    core::log::warn(kTarget, "[cloud_streaming] handle_turn: {}", handled.error().outermost());
                break;
            case Kind::Binary:
            case Kind::Ping:
            case Kind::Pong:
                break;
            // Close, End and Error all count as a lost connection. Their text decides in run
            // whether to reconnect; a close code of 4401, for example, stops retries.
            case Kind::Close:
                core::log::info(kTarget, "[cloud_streaming] close frame: {}", close_frame_text(message));
                return ErrorChain::of(fmt::format("server closed connection (code {})", message.close_code.value_or(0)));
            case Kind::End:
                return ErrorChain::of("upstream closed");
            case Kind::Error:
                return ErrorChain::of(fmt::format("ws recv: {}", message.data));
            }
        }
    }

    // A new connection, or none when the pump ends (stopped or gave up).
    Connection reconnect() {
        ErrorChain last = ErrorChain::of("reconnect not attempted");
        for (int attempt = 1; attempt <= kReconnectAttempts; ++attempt) {
            emit(kReconnectingEvent, core::Json{{"meeting_id", s_.meeting_id},
                                                {"attempt", attempt},
                                                {"max_attempts", kReconnectAttempts}});
            // The exponent is capped at 3, so attempts 1 to 4 wait 1, 2, 4 and 8 s.
            const auto delay = std::chrono::seconds(1 << std::min(attempt - 1, 3));
            core::log::info(kTarget, "[cloud_streaming] Transcription route: cloud - reconnect attempt {}/{} in {}s",
                            attempt, kReconnectAttempts, delay.count());
            // A stop during the wait ends the pump without emitting the failure event.
            if (s_.channels->wait_for_stop(delay)) return nullptr;

            auto config = s_.config;
            // The config is copied for each attempt. A token renewed since the session started
            // replaces the jwt only in that copy, never in s_.config.
            if (auto renewed = access_token_renewed_since(s_.token_mark)) config.jwt = std::move(*renewed);
            auto outcome = connect_or_stop(config, s_.channels->stop_token());
            if (outcome.kind == ConnectOutcome::Kind::Stopped) return nullptr;
            if (outcome.kind == ConnectOutcome::Kind::Connected) {
                core::log::info(kTarget, "[cloud_streaming] Transcription route: cloud - reconnected");
                emit(kRestoredEvent, core::Json{{"meeting_id", s_.meeting_id}});
                return std::move(outcome.connection);
            }
            const auto text = outcome.error.full();
            core::log::warn(kTarget, "[cloud_streaming] reconnect attempt {} failed: {}", attempt, text);
            // A refused credential ends the retries at once, without using the remaining attempts.
            if (!is_retryable_error(text)) {
                give_up(outcome.error);
                return nullptr;
            }
            last = std::move(outcome.error);
        }
        give_up(last.under("cloud reconnect attempts exhausted"));
        return nullptr;
    }

    void give_up(const ErrorChain& error) {
        using audio::transcription_router::TranscriptionMode;
        const auto reason = error.full();
        core::log::error(kTarget, "[cloud_streaming] pump exited: {}", reason);
        core::log::warn(kTarget, "[cloud_streaming] Transcription route: cloud -> local (cloud unavailable)");
        emit(kFailedEvent, core::Json{{"meeting_id", s_.meeting_id}, {"reason", reason}});
        // Falls back to local only while the router is in cloud mode, a recording runs and this
        // meeting is not being stopped. A failure during a deliberate stop leaves the mode alone.
        if (audio::transcription_router::mode() == TranscriptionMode::Cloud && audio::is_recording_flag().load() &&
            !audio::is_meeting_stopping(s_.meeting_id)) {
            core::log::warn(kTarget,
                            "[cloud_streaming] abnormal pump exit during active recording - resetting transcription "
                            "router to Local so local transcription resumes");
            audio::transcription_router::set_mode(TranscriptionMode::Local);
        }
    }

    void leave_slot() {
        auto& slot = session_slot();
        std::lock_guard lock(slot.mutex);
        // The id check keeps a pump from removing a newer session that replaced its own in the
        // slot.
        if (slot.session && slot.session->id == s_.session_id) slot.session.reset();
    }

    PumpStart s_;
    double time_offset_ = 0;
    std::uint64_t connection_count_ = 0;
};

}  // namespace

// Compares whole runs of digits, so "14010" and "4030" do not match. For example, "server closed
// connection (code 4401)" is not retryable, while "code 1006" is.
bool is_retryable_error(std::string_view message) {
    std::size_t i = 0;
    while (i < message.size()) {
        if (message[i] < '0' || message[i] > '9') {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < message.size() && message[i] >= '0' && message[i] <= '9') ++i;
        const auto run = message.substr(begin, i - begin);
        if (run == "401" || run == "403" || run == "4401" || run == "4403") return false;
    }
    return true;
}

void cloud_streaming_pump(PumpStart start) { Pump(std::move(start)).run(); }

void spawn_pump(PumpStart start) {
    running_pumps().spawn([start = std::move(start)]() mutable {
        // An exception thrown by the pump is logged here and ends the thread's work.
        try {
            cloud_streaming_pump(std::move(start));
        } catch (const std::exception& error) {
            core::log::error(kTarget, "[cloud_streaming] pump failed: {}", error.what());
        }
    });
}

bool wait_for_pumps(std::chrono::milliseconds timeout) { return running_pumps().wait_idle(timeout); }

}  // namespace velmaris::cloud_streaming
