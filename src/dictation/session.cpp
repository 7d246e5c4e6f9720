/*
 * Runs one dictation session over a warm connection kept between sessions. start moves the phase
 * to Listening, reuses the open warm sender or opens a new one, sends the start frame and streams
 * microphone frames as Audio commands; stop finalizes, cancel drops the utterance, and finish
 * injects the text, publishes it and schedules the return to Idle. warm_mutex guards warm_sender,
 * and session_generation lets a newer start outrun a pending return to Idle.
 */
#include "dictation/session.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "dictation/hotkey.hpp"
#include "dictation/inject.hpp"
#include "dictation/mic_stream.hpp"
#include "dictation/overlay.hpp"
#include "dictation/prefs.hpp"
#include "dictation/protocol.hpp"
#include "dictation/target.hpp"
#include "lib/database_access.hpp"

namespace velmaris::dictation::session {
namespace {
constexpr std::string_view kTarget = "app_lib::dictation::session";

std::mutex warm_mutex;
CommandSender warm_sender;
// Milliseconds finish waits before resetting to Idle: 1600 after a corrected result, 3200 after a
// raw fallback.
std::atomic<long long> done_display_ms{1600};
std::atomic<long long> raw_display_ms{3200};

bool is_open(const CommandSender& sender) { return sender && !sender->is_closed(); }

// The refused upgrade's status as the WebSocket client words it; a bare
// "401" would also match a port such as 54013 in the same text.
bool contains_auth_status(const std::string& text) {
    return text.find("HTTP 401") != std::string::npos || text.find("HTTP 403") != std::string::npos;
}

void hide_pill_and_escape(framework::App& app) {
    hotkey::unregister_escape(app);
    // The widget comes back only while dictation is still enabled.
    overlay::hide_pill(app, dictation_enabled());
}
}  // namespace

CommandSender current_sender() {
    std::lock_guard lock(warm_mutex);
    return is_open(warm_sender) ? warm_sender : nullptr;
}

void close_warm_socket() {
    std::lock_guard lock(warm_mutex);
    // The slot is emptied under the lock, so no start can pick up the connection being shut down.
    auto sender = std::move(warm_sender);
    warm_sender.reset();
    if (is_open(sender)) send_command(sender, SocketCommand::of(SocketCommand::Kind::Shutdown));
}

void forget_sender(const CommandSender& ended) {
    std::lock_guard lock(warm_mutex);
    // Comparing first keeps a newer connection in the slot when an older task ends.
    if (warm_sender == ended) warm_sender.reset();
}

void set_result_display_times(std::chrono::milliseconds done, std::chrono::milliseconds raw_fallback) {
    done_display_ms = done.count();
    raw_display_ms = raw_fallback.count();
}

void start(framework::App& app) {
    if (!dictation_enabled()) return;
    records::DictationSettings settings;
    std::optional<records::WidgetPosition> position;
    if (auto pool = shell::app_pool(app)) {
        settings = prefs::load_settings(*pool);
        position = prefs::load_widget_position(*pool);
    }
    const auto auth = credentials();
    // Without credentials the pill and Escape are still shown so the SignedOut error is visible;
    // no Start transition is made, and emit_error's Fail moves the phase to Error.
    if (!auth) {
        overlay::show_pill(app, position);
        hotkey::register_escape(app);
        emit_error(app, DictationErrorKind::SignedOut, "no credentials set");
        return;
    }
    // Refused while Listening or Correcting, so a second start during a session does nothing.
    if (!set_state(app, DictationTransition::Start)) return;
    // Bumping the generation makes a reset timer still pending from the previous finish() return
    // without hiding the pill.
    ++session_generation();
    const auto target = dictation::target::detect_target_app(app).value_or(TargetApp{});
    core::log::info(kTarget, "[dictation] start — target pid={} app={} bundle={}", target.pid,
                    target.app_name.value_or(""), target.bundle_id.value_or(""));
    overlay::show_pill(app, position);
    hotkey::register_escape(app);

    CommandSender sender;
    std::optional<std::string> failure;
    {
        std::lock_guard lock(warm_mutex);
        if (is_open(warm_sender)) {
            sender = warm_sender;
        } else {
            auto socket = open_connection(stream_url(*auth));
            if (socket) {
                warm_sender = spawn_socket_task(app, std::move(*socket));
                sender = warm_sender;
            } else {
                warm_sender.reset();
                failure = socket.error().message;
            }
        }
    }
    if (failure) {
        // An HTTP 401 or 403 in the connection error means SignedOut; any other failure reads as
        // Offline.
        emit_error(app, contains_auth_status(*failure) ? DictationErrorKind::SignedOut : DictationErrorKind::Offline,
                   *failure);
        return;
    }
    auto command = SocketCommand::of(SocketCommand::Kind::Start);
    command.target = target;
    command.frame.type = "start";
    command.frame.sample_rate = kServiceSampleRate;
    command.frame.language = settings.language;
    command.frame.app_bundle_id = target.bundle_id;
    command.frame.app_name = target.app_name;
    if (!send_command(sender, std::move(command))) {
        emit_error(app, DictationErrorKind::Offline, "socket task gone");
        return;
    }
    // Each microphone frame becomes an Audio command on the same sender, and the callback returns
    // send_command's result.
    auto mic = start_mic_stream(settings.mic_device, [sender](std::vector<std::uint8_t> frame) {
        auto audio = SocketCommand::of(SocketCommand::Kind::Audio);
        audio.audio = std::move(frame);
        return send_command(sender, std::move(audio));
    });
    if (!mic) {
        // The service is told to drop the utterance, and any microphone failure is reported as
        // MicPermission.
        send_command(sender, SocketCommand::of(SocketCommand::Kind::Cancel));
        emit_error(app, DictationErrorKind::MicPermission, mic.error().message);
    }
}

void stop(framework::App& app) {
    // Only Listening moves on, to Correcting; the microphone stops before Finalize so no audio
    // follows it.
    if (!set_state(app, DictationTransition::Stop)) return;
    stop_mic_stream();
    auto sender = current_sender();
    if (!sender) return emit_error(app, DictationErrorKind::Offline, "socket not connected");
    if (!send_command(sender, SocketCommand::of(SocketCommand::Kind::Finalize)))
        emit_error(app, DictationErrorKind::Offline, "socket task gone");
}

void cancel(framework::App& app) {
    // Read before the transition, which sets the phase to Idle.
    const auto noted = current_phase();
    if (!set_state(app, DictationTransition::Cancel)) return;
    stop_mic_stream();
    // Only Listening and Correcting can have an utterance open at the service; from Done or Error
    // the pill is just hidden.
    if (noted == DictationPhase::Listening || noted == DictationPhase::Correcting) {
        if (auto sender = current_sender()) send_command(sender, SocketCommand::of(SocketCommand::Kind::Cancel));
    }
    hide_pill_and_escape(app);
}

void toggle(framework::App& app) {
    switch (current_phase()) {
    case DictationPhase::Listening: return stop(app);
    // While the service corrects the text a press is ignored; Idle, Done and Error start a new
    // session.
    case DictationPhase::Correcting: return;
    default: return start(app);
    }
}

void finish(framework::App& app, TargetApp target, std::string text, bool raw_fallback,
            std::optional<records::LatencyMs> latency) {
    stop_mic_stream();
    bool injected = false;
    core::Status outcome = core::ok();
    try {
        // The injection runs on a blocking worker while this task waits for its status; an
        // exception becomes a failed status.
        outcome = core::runtime()
                      .submit_blocking([&app, target, text] { return inject::spawn_injection_thread(app, target, text); })
                      .get();
    } catch (const std::exception& e) {
        outcome = core::fail(std::string("inject task panicked: ") + e.what());
    }
    if (outcome) {
        injected = true;
    } else {
        core::log::error(kTarget, "[dictation] injection failed: {} — text left on clipboard", outcome.error().message);
    }
    // Stored before the Complete transition so the Done state already carries it.
    last_raw_fallback() = raw_fallback;
    if (!set_state(app, DictationTransition::Complete))
        core::log::warn(kTarget, "[dictation] finished outside Listening/Correcting phase");
    remember_dictation(text, target.app_name);
    (void)app.events().emit("dictation-done", records::DictationResult{text, raw_fallback, injected, latency});
    // Example: this finish sets the generation to 5; if a start raises it to 6 within the display
    // time, the timer returns and leaves the new session alone.
    const auto mine = ++session_generation();
    const auto pause = std::chrono::milliseconds(raw_fallback ? raw_display_ms.load() : done_display_ms.load());
    core::runtime().spawn_after(pause, [&app, mine] {
        if (session_generation().load() != mine) return;
        if (set_state(app, DictationTransition::Reset)) hide_pill_and_escape(app);
    });
}

void spawn_finish(framework::App& app, TargetApp target, std::string text, bool raw_fallback,
                  std::optional<records::LatencyMs> latency) {
    core::runtime().spawn([&app, target = std::move(target), text = std::move(text), raw_fallback, latency]() mutable {
        finish(app, std::move(target), std::move(text), raw_fallback, latency);
    });
}

}  // namespace velmaris::dictation::session
