/*
 * Runs each connection to the dictation service on its own detached thread. spawn_socket_task
 * creates an inbox channel, and SocketTask::run forwards the socket's received messages into that
 * same inbox, so session commands and server frames are handled one at a time in arrival order. An
 * utterance goes from Start (start frame sent) through the server's "started" reply, which
 * releases audio and any finalize held back until then. It then goes to a finalize frame and a
 * "corrected" reply whose text goes to spawn_finish. Between inputs the loop waits only until the
 * nearest idle, utterance or finalize deadline, taken from mutex-guarded ConnectionLimits that
 * each task copies once. A counter with a condition variable lets wait_for_socket_tasks block, for
 * at most ten seconds, until the tasks end.
 */
#include "dictation/connection.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/log.hpp"
#include "core/unicode.hpp"
#include "dictation/protocol.hpp"
#include "dictation/session.hpp"

namespace velmaris::dictation::session {
namespace {
constexpr std::string_view kTarget = "app_lib::dictation::session";
using Clock = std::chrono::steady_clock;

// Guards current_limits; each task copies the limits when it is built, so a later change affects
// only tasks spawned after it.
std::mutex limits_mutex;
ConnectionLimits current_limits;

std::mutex tasks_mutex;
std::condition_variable tasks_changed;
// Number of live task threads, changed only under tasks_mutex and announced through tasks_changed.
int running_tasks = 0;

// pending_audio holds chunks until the service answers "started"; finalize_pending records a
// Finalize that came before that; finalize_at, set once the finalize frame is sent, moves the
// deadline from the utterance limit to the finalize limit.
struct Utterance {
    std::vector<std::string> segments;
    std::vector<std::vector<std::uint8_t>> pending_audio;
    TargetApp target;
    Clock::time_point started_at;
    std::optional<Clock::time_point> finalize_at;
    bool started = false;
    bool finalize_pending = false;
};

// True for empty text as well as all-whitespace text.
bool is_blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// Joins with single spaces and trims the ends: {" hi", "there "} gives "hi there"; all-blank
// segments give "".
std::string joined_segments(const std::vector<std::string>& segments) {
    std::string out;
    for (const auto& s : segments) {
        if (!out.empty()) out += ' ';
        out += s;
    }
    const auto first = out.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    const auto last = out.find_last_not_of(" \t\r\n\v\f");
    return out.substr(first, last - first + 1);
}

class SocketTask {
public:
    SocketTask(framework::App& app, std::unique_ptr<net::WebSocket> socket, CommandSender inbox)
        : app_(app), socket_(std::move(socket)), inbox_(std::move(inbox)), limits_(connection_limits()) {}

    void run() {
        std::weak_ptr<Inbox> weak = inbox_;
        // The callback holds only a weak pointer, so it does not keep the inbox alive; once no
        // shared owner remains, messages are dropped.
        socket_->start_receiving([weak](net::WebSocketMessage message) {
            if (auto inbox = weak.lock()) inbox->send(std::move(message));
        });
        last_activity_ = Clock::now();
        while (running_) {
            const auto deadline = next_deadline();
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            std::optional<PumpInput> input;
            // A deadline already passed gives a wait of zero or less; nothing is received, and
            // on_deadline runs at once.
            if (wait.count() > 0) input = inbox_->receive_for(wait);
            if (!input) {
                // An empty result ends the loop only if the inbox is closed; otherwise it acts
                // only once the deadline is reached, and any earlier return loops to recompute the
                // wait.
                if (inbox_->is_closed()) break;
                if (Clock::now() >= deadline) on_deadline();
                continue;
            }
            if (auto* command = std::get_if<SocketCommand>(&*input)) on_command(std::move(*command));
            else on_message(std::get<net::WebSocketMessage>(*input));
        }
        // Closing the inbox marks the task as ended for holders of the sender before the socket is
        // destroyed.
        inbox_->close();
        core::log::info(kTarget, "[dictation] socket pump exited");
        socket_.reset();
    }

private:
    // No utterance: idle limit after the last activity; not yet finalized: utterance limit from
    // its start; finalized: finalize limit from the finalize send. With the default limits, an
    // utterance started at t times out at t+130s.
    Clock::time_point next_deadline() const {
        if (!utterance_) return last_activity_ + limits_.idle;
        if (!utterance_->finalize_at) return utterance_->started_at + limits_.utterance;
        return *utterance_->finalize_at + limits_.finalize;
    }

    void report(records::DictationErrorKind kind, std::optional<std::string> detail) {
        emit_error(app_, kind, std::move(detail));
    }

    // Sends a frame; on failure reports offline and ends the task.
    bool send_or_end(std::string_view text) {
        // A failed send reports Offline and clears running_, so the loop exits after the current
        // input.
        if (auto sent = socket_->send_text(text); !sent) {
            report(records::DictationErrorKind::Offline, "ws send: " + sent.error().message);
            running_ = false;
            return false;
        }
        return true;
    }

    void send_finalize() {
        // finalize_at is set only when the frame actually went out.
        if (send_or_end(kFinalizeFrame)) utterance_->finalize_at = Clock::now();
    }

    void on_command(SocketCommand command) {
        using K = SocketCommand::Kind;
        switch (command.kind) {
        case K::Start: {
            // The utterance is created only after the start frame is sent, and it replaces any
            // current utterance.
            if (!send_or_end(start_frame_text(command.frame))) return;
            utterance_ = Utterance{};
            utterance_->target = std::move(command.target);
            utterance_->started_at = Clock::now();
            return;
        }
        case K::Audio:
            // Audio with no utterance is dropped.
            if (!utterance_) return;
            if (!utterance_->started) {
                // Chunks are held back until the service confirms the start with "started".
                utterance_->pending_audio.push_back(std::move(command.audio));
                return;
            }
            // A failed audio send ends the task just as send_or_end does.
            if (auto sent = socket_->send_binary(command.audio); !sent) {
                report(records::DictationErrorKind::Offline, "ws send: " + sent.error().message);
                running_ = false;
            }
            return;
        case K::Finalize:
            if (!utterance_) return;
            if (!utterance_->started) {
                utterance_->finalize_pending = true;
                return;
            }
            send_finalize();
            return;
        case K::Cancel:
            // The cancel frame goes out only while an utterance exists, and its send result is
            // ignored; the idle timer restarts either way.
            if (utterance_) {
                utterance_.reset();
                (void)socket_->send_text(kCancelFrame);
            }
            last_activity_ = Clock::now();
            return;
        case K::Shutdown:
            (void)socket_->close(1000);
            running_ = false;
            return;
        }
    }

    void on_message(const net::WebSocketMessage& message) {
        using K = net::WebSocketMessage::Kind;
        switch (message.kind) {
        case K::Text: return on_frame(message.data);
        case K::Binary:
        case K::Ping:
        case K::Pong: return;
        case K::Close: {
            // A close frame without a code is treated as 1006.
            const auto code = message.close_code.value_or(1006);
            core::log::info(kTarget, "[dictation] WS closed code={} reason={}", code, message.close_reason);
            socket_closed(code, message.close_reason);
            return;
        }
        // End and Error carry no code, so they can only report Offline, never SignedOut.
        case K::End: return socket_closed(std::nullopt, "upstream closed");
        case K::Error: return socket_closed(std::nullopt, "ws recv: " + message.data);
        }
    }

    void socket_closed(std::optional<std::uint16_t> code, const std::string& reason) {
        running_ = false;
        // An optional that has been moved from stays engaged, so it is reset explicitly.
        auto utterance = std::move(utterance_);
        utterance_.reset();
        if (!utterance) return;
        // Once the finalize frame has been sent, any collected final segments are delivered as a
        // finish flagged true instead of an error.
        if (utterance->finalize_at) {
            auto text = joined_segments(utterance->segments);
            if (!text.empty()) return spawn_finish(app_, utterance->target, std::move(text), true, std::nullopt);
        }
        // Close code 1008 means SignedOut; any other code, or none, means Offline.
        report(code == 1008 ? records::DictationErrorKind::SignedOut : records::DictationErrorKind::Offline, reason);
    }

    void on_frame(const std::string& text) {
        auto frame = read_server_frame(text);
        if (!frame) {
            // A frame that cannot be parsed is logged with its raw text and skipped; the utterance
            // carries on.
            core::log::warn(kTarget, "[dictation] bad server frame: {} — {}", frame.error().message, text);
            return;
        }
        const auto& type = frame->type;
        if (type == "error") return on_error_frame(*frame);
        if (type == "started") {
            if (!utterance_) return;
            utterance_->started = true;
            // The held chunks are taken out and the member is cleared, since a moved-from vector
            // has no guaranteed contents; sending stops silently at the first failure, and the
            // rest are dropped.
            auto held = std::move(utterance_->pending_audio);
            utterance_->pending_audio.clear();
            for (const auto& audio : held)
                if (!socket_->send_binary(audio)) break;
            // A finalize that came early is sent only after all held audio, so the service
            // receives the audio first.
            if (utterance_->finalize_pending) {
                utterance_->finalize_pending = false;
                send_finalize();
            }
            return;
        }
        if (type != "partial" && type != "final" && type != "corrected" && type != "cancelled") {
            core::log::warn(kTarget, "[dictation] unknown server frame type: {}", type);
            return;
        }
        // A reply for an utterance the service has not confirmed can only be
        // late news of an earlier one: it must not touch the current one.
        if (utterance_ && !utterance_->started) return;
        // Partials are only forwarded, flagged false; nothing is stored.
        if (type == "partial") {
            if (!utterance_) return;
            (void)app_.events().emit("dictation-partial", records::DictationPartial{frame->text.value_or(""), false});
        } else if (type == "final") {
            if (!utterance_) return;
            const auto segment = frame->text.value_or("");
            // Blank finals are not kept as segments but are still emitted, flagged true.
            if (!is_blank(segment)) utterance_->segments.push_back(segment);
            (void)app_.events().emit("dictation-partial", records::DictationPartial{segment, true});
        } else if (type == "corrected") {
            auto utterance = std::move(utterance_);
            utterance_.reset();
            last_activity_ = Clock::now();
            if (!utterance) return;
            std::string result;
            // The result is the first of: non-blank text, then raw (used even if blank), then the
            // joined segments.
            if (frame->text && !is_blank(*frame->text)) result = *frame->text;
            else if (frame->raw) result = *frame->raw;
            else result = joined_segments(utterance->segments);
            // The finish is flagged false and carries the service's latency, whereas the close and
            // timeout paths pass true and no latency.
            spawn_finish(app_, utterance->target, std::move(result), false, frame->latency_ms);
        } else {  // cancelled
            utterance_.reset();
            last_activity_ = Clock::now();
        }
    }

    void on_error_frame(const ServerFrame& frame) {
        const auto code = frame.code.value_or("");
        // Only the upstream-unavailable code drops the utterance and reports Offline; other error
        // codes are logged, and the utterance continues.
        if (code == kUpstreamUnavailable) {
            utterance_.reset();
            last_activity_ = Clock::now();
            report(records::DictationErrorKind::Offline, frame.detail);
            return;
        }
        core::log::warn(kTarget, "[dictation] server error code={} detail={}", code, frame.detail.value_or(""));
    }

    void on_deadline() {
        // The idle deadline with no utterance closes the socket and ends the task.
        if (!utterance_) {
            core::log::info(kTarget, "[dictation] closing warm socket after {}s idle",
                            std::chrono::duration_cast<std::chrono::seconds>(limits_.idle).count());
            (void)socket_->close(1000);
            running_ = false;
            return;
        }
        auto utterance = std::move(utterance_);
        utterance_.reset();
        last_activity_ = Clock::now();
        // The task keeps running after either outcome, and the idle timer restarts.
        if (!utterance->finalize_at) {
            report(records::DictationErrorKind::Offline, "utterance timed out");
            return;
        }
        auto text = joined_segments(utterance->segments);
        if (!text.empty()) spawn_finish(app_, utterance->target, std::move(text), true, std::nullopt);
        else report(records::DictationErrorKind::Offline, "no transcript received");
    }

    framework::App& app_;
    std::unique_ptr<net::WebSocket> socket_;
    CommandSender inbox_;
    ConnectionLimits limits_;
    Clock::time_point last_activity_;
    std::optional<Utterance> utterance_;
    bool running_ = true;
};
}  // namespace

// Returns false for a null sender or when the channel refuses the input.
bool send_command(const CommandSender& sender, SocketCommand command) {
    return sender && sender->send(PumpInput(std::move(command)));
}

ConnectionLimits connection_limits() {
    std::lock_guard lock(limits_mutex);
    return current_limits;
}

void set_connection_limits(ConnectionLimits limits) {
    std::lock_guard lock(limits_mutex);
    current_limits = limits;
}

core::Result<std::unique_ptr<net::WebSocket>> open_connection(const std::string& url) {
    net::WebSocketOptions options;
    // The connect timeout is read from the limits each time a connection opens.
    options.connect_timeout = connection_limits().connect;
    auto socket = net::WebSocket::connect(url, options);
    if (!socket) {
        if (socket.error().cause == net::ConnectError::Cause::TimedOut)
            return core::fail("dictation WS connect timed out after 10s");
        return core::fail("dictation WS connect failed: " + socket.error().message);
    }
    core::log::info(kTarget, "[dictation] WS connected status={}", (*socket)->handshake_status());
    return std::move(*socket);
}

CommandSender spawn_socket_task(framework::App& app, std::unique_ptr<net::WebSocket> socket) {
    auto inbox = std::make_shared<Inbox>();
    {
        std::lock_guard lock(tasks_mutex);
        // The count rises before the thread starts, so a wait begun right after spawning already
        // sees the task.
        ++running_tasks;
    }
    // The app is captured by reference and must outlive the thread; the lambda holds its own share
    // of the inbox.
    std::thread([&app, socket = std::move(socket), inbox]() mutable {
        SocketTask(app, std::move(socket), inbox).run();
        // The sender is forgotten only after run returns, and the count drops before waiters are
        // notified.
        forget_sender(inbox);
        {
            std::lock_guard lock(tasks_mutex);
            --running_tasks;
        }
        tasks_changed.notify_all();
    }).detach();
    return inbox;
}

void wait_for_socket_tasks() {
    std::unique_lock lock(tasks_mutex);
    // Returns after ten seconds even if tasks are still running; the result of the wait is
    // ignored.
    tasks_changed.wait_for(lock, std::chrono::seconds(10), [] { return running_tasks == 0; });
}

}  // namespace velmaris::dictation::session
