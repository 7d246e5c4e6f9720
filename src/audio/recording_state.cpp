/*
 * Keeps each part of a recording's state behind its own mutex or atomic, so life-cycle calls,
 * device swaps, chunk delivery and the duration getters never share one lock. Captured buffers
 * enter through deliver(), which copies them into pooled vectors and passes them to
 * send_audio_chunk(). That call refreshes the microphone liveness times, drops chunks while paused
 * and forwards the rest through the installed sender. Send failures that map to an error kind go
 * to report_error(), which calls stop() on a fatal verdict.
 */
#include "audio/recording_state.hpp"

#include <cmath>

#include "audio/stream_errors.hpp"
#include "core/log.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_state";
// A microphone chunk with any sample above this magnitude refreshes the last-signal time; a chunk
// of near silence refreshes only the last-audio time.
constexpr float kSignalThreshold = 0.00001f;
// Pooled sample buffers: a capture buffer of up to 85 ms at 48 kHz fits.
constexpr std::size_t kPooledSamples = 4096;
constexpr std::size_t kPooledBuffers = 256;

// Copies value while holding mutex, so getters return a snapshot that other threads can replace
// afterwards without affecting the caller.
template <class T>
T locked_copy(std::mutex& mutex, const T& value) {
    std::lock_guard lock(mutex);
    return value;
}

}  // namespace

// Only these five kinds are counted against the window and session caps in report_error(); any
// other kind reaches the default branch and is judged fatal on its first report.
bool is_recoverable(AudioErrorKind kind) {
    switch (kind) {
    case AudioErrorKind::DeviceDisconnected:
    case AudioErrorKind::StreamFailed:
    case AudioErrorKind::ProcessingFailed:
    case AudioErrorKind::TranscriptionFailed:
    case AudioErrorKind::BufferOverflow:
        return true;
    default:
        return false;
    }
}

RecordingState::RecordingState(SteadyClock clock)
    : clock_(std::move(clock)), sample_pool_(std::make_shared<AudioBufferPool>(kPooledSamples, kPooledBuffers)) {}

std::shared_ptr<RecordingState> RecordingState::create(SteadyClock clock) {
    return std::make_shared<RecordingState>(std::move(clock));
}

// ---------------------------------------------------------------- life cycle --

void RecordingState::start() {
    const auto t = now();
    recording_.store(true);
    {
        std::lock_guard lock(start_mutex_);
        start_time_ = t;
    }
    // Clearing the error history and fatal_error_occurred_ lets report_error() judge this
    // session's errors from zero; otherwise errors after an earlier fatal verdict would only be
    // logged at debug level.
    recoverable_error_count_.store(0);
    {
        std::lock_guard lock(errors_mutex_);
        recent_recoverable_errors_.clear();
    }
    fatal_error_occurred_.store(false);
    {
        std::lock_guard lock(last_error_mutex_);
        last_error_.reset();
    }
    std::lock_guard lock(last_audio_mutex_);
    last_audio_time_ = t;
}

// Clears any open pause without adding its length to total_paused_, and leaves start_time_ set, so
// seconds_since_start() keeps growing until cleanup().
void RecordingState::stop() {
    recording_.store(false);
    paused_.store(false);
    {
        std::lock_guard lock(pause_start_mutex_);
        pause_started_at_.reset();
    }
    // The sender is moved into a local that is destroyed after sender_mutex_ is released, so its
    // destruction runs outside the lock, and the member is reset to a default-constructed
    // ChunkSender.
    ChunkSender dropped;
    {
        std::lock_guard lock(sender_mutex_);
        dropped = std::move(audio_sender_);
        audio_sender_ = ChunkSender();
    }
}

core::Status RecordingState::pause() {
    if (!recording_.load()) return core::fail("Cannot pause when not recording");
    if (paused_.load()) return core::fail("Recording is already paused");
    paused_.store(true);
    {
        std::lock_guard lock(pause_start_mutex_);
        pause_started_at_ = now();
    }
    core::log::info(kTarget, "Recording paused");
    return core::ok();
}

core::Status RecordingState::resume() {
    if (!recording_.load()) return core::fail("Cannot resume when not recording");
    if (!paused_.load()) return core::fail("Recording is not paused");
    {
        // The pause length is added to total_paused_ while pause_start_mutex_ is still held; a
        // pause stamped at 10 s and resumed at 13.5 s adds 3.5 s and logs 3.50s.
        std::lock_guard pause_lock(pause_start_mutex_);
        if (pause_started_at_) {
            const auto length = now() - *pause_started_at_;
            pause_started_at_.reset();
            std::lock_guard total_lock(total_paused_mutex_);
            total_paused_ += length;
            core::log::info(kTarget, "Recording resumed after pause of {:.2f}s", seconds(length));
        }
    }
    // paused_ is cleared only after the pause has moved into total_paused_; in between,
    // get_active_seconds() sees paused_ with no pause start and subtracts the pause just once.
    paused_.store(false);
    return core::ok();
}

// Brings the state back to its constructed form apart from the clock and the sample pool: stop()
// ends recording and any pause, then devices, sender, callback, stats, times and the error verdict
// are cleared.
void RecordingState::cleanup() {
    stop();
    stop_reconnection_attempt();
    set_microphone_device(nullptr);
    set_system_device(nullptr);
    {
        std::lock_guard lock(sender_mutex_);
        audio_sender_ = ChunkSender();
    }
    {
        std::lock_guard lock(last_error_mutex_);
        last_error_.reset();
    }
    // The callback is moved out and destroyed after callback_mutex_ is released, so anything it
    // captured is torn down outside the lock.
    AudioErrorCallback dropped;
    {
        std::lock_guard lock(callback_mutex_);
        dropped = std::move(error_callback_);
        error_callback_ = nullptr;
    }
    {
        std::lock_guard lock(stats_mutex_);
        chunk_stats_ = {};
    }
    const auto clear = [](std::mutex& mutex, std::optional<TimePoint>& instant) {
        std::lock_guard lock(mutex);
        instant.reset();
    };
    clear(last_audio_mutex_, last_audio_time_);
    clear(last_signal_mutex_, last_signal_time_);
    clear(start_mutex_, start_time_);
    clear(pause_start_mutex_, pause_started_at_);
    {
        std::lock_guard lock(total_paused_mutex_);
        total_paused_ = {};
    }
    recoverable_error_count_.store(0);
    {
        std::lock_guard lock(errors_mutex_);
        recent_recoverable_errors_.clear();
    }
    fatal_error_occurred_.store(false);
}

// ---------------------------------------------------------------- devices --

void RecordingState::set_microphone_device(SharedDevice device) {
    std::lock_guard lock(microphone_mutex_);
    microphone_device_ = std::move(device);
}

void RecordingState::set_system_device(SharedDevice device) {
    std::lock_guard lock(system_mutex_);
    system_device_ = std::move(device);
}

SharedDevice RecordingState::get_microphone_device() const { return locked_copy(microphone_mutex_, microphone_device_); }
SharedDevice RecordingState::get_system_device() const { return locked_copy(system_mutex_, system_device_); }

void RecordingState::start_reconnection_attempt(SharedDevice device, DeviceRole role) {
    reconnecting_.store(true);
    {
        std::lock_guard lock(reconnecting_mutex_);
        reconnecting_device_ = std::pair{std::move(device), role};
    }
    core::log::info(kTarget, "Started reconnection attempt for device");
}

void RecordingState::stop_reconnection_attempt() {
    reconnecting_.store(false);
    {
        std::lock_guard lock(reconnecting_mutex_);
        reconnecting_device_.reset();
    }
    core::log::info(kTarget, "Stopped reconnection attempt");
}

std::optional<std::pair<SharedDevice, DeviceRole>> RecordingState::get_reconnecting_device() const {
    return locked_copy(reconnecting_mutex_, reconnecting_device_);
}

void RecordingState::set_device(DeviceRole role, SharedDevice device) {
    role == DeviceRole::Microphone ? set_microphone_device(std::move(device)) : set_system_device(std::move(device));
}

SharedDevice RecordingState::device(DeviceRole role) const {
    return role == DeviceRole::Microphone ? get_microphone_device() : get_system_device();
}

// ---------------------------------------------------------------- audio path --

void RecordingState::set_audio_sender(ChunkSender sender) {
    std::lock_guard lock(sender_mutex_);
    audio_sender_ = std::move(sender);
}

// Microphone chunks refresh the liveness times before the paused check, so the last-audio and
// last-signal times keep advancing while paused or with no sender installed; the scan stops at the
// first loud sample.
core::Status RecordingState::send_audio_chunk(AudioChunk chunk) {
    if (chunk.device_role == DeviceRole::Microphone) {
        update_last_audio_time();
        for (float sample : chunk.samples) {
            if (std::fabs(sample) > kSignalThreshold) {
                update_last_signal_time();
                break;
            }
        }
    }
    // While paused, the samples go straight back to the pool and the call reports success, so
    // deliver() raises no error for dropped chunks.
    if (paused_.load()) {
        sample_pool_->give_back(std::move(chunk.samples));
        return core::ok();
    }
    // The sender lock is held through the send and the stats update (sender → stats nesting), so
    // chunks_sent counts only successful sends and stop() cannot swap the sender mid-send.
    std::lock_guard sender_lock(sender_mutex_);
    if (!audio_sender_.valid()) {
        sample_pool_->give_back(std::move(chunk.samples));
        return core::fail("Audio pipeline not ready - no sender available");
    }
    if (!audio_sender_.send(std::move(chunk))) return core::fail("Failed to send audio chunk");
    std::lock_guard stats_lock(stats_mutex_);
    ++chunk_stats_.chunks_sent;
    chunk_stats_.last_chunk_at = now();
    return core::ok();
}

// The pooled vector is refilled with a copy of the captured samples, and timestamp is 0.0 when no
// start time is set, as after cleanup().
void RecordingState::deliver(const CapturedChunk& captured) {
    AudioChunk chunk;
    chunk.samples = sample_pool_->acquire();
    chunk.samples.assign(captured.samples.begin(), captured.samples.end());
    chunk.timestamp = seconds_since_start().value_or(0.0);
    chunk.chunk_id = captured.chunk_id;
    chunk.sample_rate = captured.sample_rate;
    chunk.device_role = captured.role;
    // Only failures that classify_send_failure() maps to a kind reach report_error(); any other
    // failure is dropped here.
    if (auto sent = send_audio_chunk(std::move(chunk)); !sent) {
        if (auto kind = classify_send_failure(captured.chunk_id, sent.error().message)) report_error(*kind);
    }
}

void RecordingState::update_last_audio_time() {
    const auto t = now();
    std::lock_guard lock(last_audio_mutex_);
    last_audio_time_ = t;
}

void RecordingState::update_last_signal_time() {
    const auto t = now();
    std::lock_guard lock(last_signal_mutex_);
    last_signal_time_ = t;
}

std::optional<std::chrono::steady_clock::time_point> RecordingState::get_last_audio_time() const {
    return locked_copy(last_audio_mutex_, last_audio_time_);
}

std::optional<std::chrono::steady_clock::time_point> RecordingState::get_last_signal_time() const {
    return locked_copy(last_signal_mutex_, last_signal_time_);
}

ChunkDeliveryStats RecordingState::get_chunk_stats() const { return locked_copy(stats_mutex_, chunk_stats_); }

// ---------------------------------------------------------------- errors --

void RecordingState::set_error_callback(AudioErrorCallback callback) {
    std::lock_guard lock(callback_mutex_);
    error_callback_ = std::move(callback);
}

// Reports that find the fatal flag already set are only logged at debug level; neither stop() nor
// the callback runs for them until start() clears the flag.
void RecordingState::report_error(AudioErrorKind kind) {
    const auto name = audio_error_kind_name(kind);
    if (fatal_error_occurred_.load()) {
        core::log::debug(kTarget, "Audio error after fatal session failure (teardown in flight): {}", name);
        return;
    }
    bool fatal = true;
    if (is_recoverable(kind)) {
        // session_count includes this error, and the window keeps report times, dropping any older
        // than 120 s from the front, so in_window counts this error too. Example: the tenth
        // recoverable error inside two minutes gives 10 ≥ 10 and is fatal; thinly spread errors
        // end the session at the hundredth.
        const std::uint32_t session_count = recoverable_error_count_.fetch_add(1) + 1;
        std::size_t in_window = 0;
        {
            const auto t = now();
            std::lock_guard lock(errors_mutex_);
            recent_recoverable_errors_.push_back(t);
            while (!recent_recoverable_errors_.empty() && t - recent_recoverable_errors_.front() > kRecoverableErrorWindow)
                recent_recoverable_errors_.pop_front();
            in_window = recent_recoverable_errors_.size();
        }
        const auto window_seconds = kRecoverableErrorWindow.count();
        core::log::warn(kTarget, "Recoverable audio error ({} in last {}s, {} this session): {}", in_window,
                        window_seconds, session_count, name);
        if (in_window >= kRecoverableErrorWindowCap) {
            core::log::error(kTarget, "Too many recoverable errors in the last {}s ({} >= {}), stopping recording",
                             window_seconds, in_window, kRecoverableErrorWindowCap);
        } else if (session_count >= kRecoverableErrorSessionCap) {
            core::log::error(kTarget, "Recoverable error session cap reached ({} >= {}), stopping recording",
                             session_count, kRecoverableErrorSessionCap);
        } else {
            fatal = false;
        }
    } else {
        core::log::error(kTarget, "Non-recoverable audio error: {}", name);
    }
    // The flag is stored before stop() so reports that read it afterwards return early;
    // last_error_ is recorded for every kind, and the callback receives the verdict under
    // callback_mutex_.
    if (fatal) {
        fatal_error_occurred_.store(true);
        stop();
    }
    {
        std::lock_guard lock(last_error_mutex_);
        last_error_ = kind;
    }
    std::lock_guard lock(callback_mutex_);
    if (error_callback_) error_callback_(kind, fatal);
}

bool RecordingState::has_fatal_error() const {
    if (fatal_error_occurred_.load()) return true;
    const auto last = last_error();
    return last && !is_recoverable(*last);
}

std::optional<AudioErrorKind> RecordingState::last_error() const { return locked_copy(last_error_mutex_, last_error_); }

// ---------------------------------------------------------------- durations --

std::optional<double> RecordingState::seconds_since_start() const {
    const auto started = locked_copy(start_mutex_, start_time_);
    if (!started) return std::nullopt;
    return seconds(now() - *started);
}

double RecordingState::get_total_pause_seconds() const { return seconds(locked_copy(total_paused_mutex_, total_paused_)); }

std::optional<double> RecordingState::get_current_pause_seconds() const {
    if (!paused_.load()) return std::nullopt;
    const auto since = locked_copy(pause_start_mutex_, pause_started_at_);
    if (!since) return std::nullopt;
    return seconds(now() - *since);
}

// Holds start_mutex_ throughout and reads the clock once, so both subtractions use the same
// instant. Example: started at 0 s, 20 s of finished pauses, paused again since 90 s, now 100 s →
// 100 − 20 − 10 = 70 s.
std::optional<double> RecordingState::get_active_seconds() const {
    std::lock_guard start_lock(start_mutex_);
    if (!start_time_) return std::nullopt;
    const auto t = now();
    auto active = t - *start_time_;
    {
        std::lock_guard lock(total_paused_mutex_);
        active -= total_paused_;
    }
    if (paused_.load()) {
        std::lock_guard lock(pause_start_mutex_);
        if (pause_started_at_) active -= t - *pause_started_at_;
    }
    return seconds(active);
}

}  // namespace velmaris::audio
