// The shared state of one recording: running and paused flags with the pause
// accounting, the devices in use, the sending end of the pipeline's chunk
// channel and the verdict on the audio errors reported so far.
//
// It is the capture streams' target: deliver() numbers each captured buffer
// into an AudioChunk (samples from a pool, so the device thread does not
// allocate in the steady state) and hands it to the pipeline.
//
// Thread-safety: every member may be called from any thread. Each member has
// its own lock, taken only for its read or update; the nestings are start
// time → pause members, pause start → total paused, sender → chunk stats.
// The error callback runs under the callback lock and must not install a
// new callback.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "audio/audio_chunk.hpp"
#include "audio/audio_error.hpp"
#include "audio/buffer_pool.hpp"
#include "audio/capture_target.hpp"
#include "audio/channel_sender.hpp"
#include "core/result.hpp"

namespace velmaris::audio {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
using AudioErrorCallback = std::function<void(AudioErrorKind kind, bool fatal)>;

struct ChunkDeliveryStats {
    std::uint64_t chunks_sent = 0;
    std::optional<std::chrono::steady_clock::time_point> last_chunk_at;
};

// The recoverable kinds; the other five are fatal at once.
bool is_recoverable(AudioErrorKind kind);

inline constexpr std::chrono::seconds kRecoverableErrorWindow{120};
inline constexpr std::size_t kRecoverableErrorWindowCap = 10;
inline constexpr std::uint32_t kRecoverableErrorSessionCap = 100;

class RecordingState final : public CaptureTarget {
public:
    // `clock` is the steady clock (tests inject their own).
    explicit RecordingState(SteadyClock clock = {});
    static std::shared_ptr<RecordingState> create(SteadyClock clock = {});

    // ---- life cycle ----
    void start();
    void stop();
    core::Status pause();
    core::Status resume();
    void cleanup();
    bool is_recording() const override { return recording_.load(); }
    bool is_paused() const { return paused_.load(); }

    // ---- devices and reconnection ----
    void set_microphone_device(SharedDevice device);
    void set_system_device(SharedDevice device);
    SharedDevice get_microphone_device() const;
    SharedDevice get_system_device() const;
    void start_reconnection_attempt(SharedDevice device, DeviceRole role);
    void stop_reconnection_attempt();
    std::optional<std::pair<SharedDevice, DeviceRole>> get_reconnecting_device() const;
    bool is_reconnecting() const { return reconnecting_.load(); }

    // ---- audio path ----
    void set_audio_sender(ChunkSender sender);
    // "Audio pipeline not ready - no sender available" or "Failed to send audio chunk".
    core::Status send_audio_chunk(AudioChunk chunk);
    void update_last_audio_time() override;
    void update_last_signal_time();
    std::optional<std::chrono::steady_clock::time_point> get_last_audio_time() const;
    std::optional<std::chrono::steady_clock::time_point> get_last_signal_time() const;
    ChunkDeliveryStats get_chunk_stats() const;
    // Where the samples of delivered chunks come from; the pipeline gives them back.
    const std::shared_ptr<AudioBufferPool>& sample_pool() const { return sample_pool_; }

    // ---- errors ----
    void set_error_callback(AudioErrorCallback callback);
    void report_error(AudioErrorKind kind) override;
    bool has_fatal_error() const override;
    std::optional<AudioErrorKind> last_error() const;

    // ---- durations, in seconds ----
    std::optional<double> seconds_since_start() const;
    double get_total_pause_seconds() const;
    std::optional<double> get_current_pause_seconds() const;
    std::optional<double> get_active_seconds() const;

    // ---- CaptureTarget ----
    void set_device(DeviceRole role, SharedDevice device) override;
    SharedDevice device(DeviceRole role) const override;
    // On the device thread: the chunk intake of the pipeline.
    void deliver(const CapturedChunk& chunk) override;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    TimePoint now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }
    static double seconds(std::chrono::steady_clock::duration d) {
        return std::chrono::duration<double>(d).count();
    }

    SteadyClock clock_;

    mutable std::mutex microphone_mutex_;
    SharedDevice microphone_device_;
    mutable std::mutex system_mutex_;
    SharedDevice system_device_;
    mutable std::mutex reconnecting_mutex_;
    std::optional<std::pair<SharedDevice, DeviceRole>> reconnecting_device_;
    std::atomic<bool> reconnecting_{false};

    mutable std::mutex sender_mutex_;
    ChunkSender audio_sender_;
    mutable std::mutex errors_mutex_;
    std::deque<TimePoint> recent_recoverable_errors_;
    mutable std::mutex callback_mutex_;
    AudioErrorCallback error_callback_;
    mutable std::mutex stats_mutex_;
    ChunkDeliveryStats chunk_stats_;

    mutable std::mutex last_audio_mutex_;
    std::optional<TimePoint> last_audio_time_;
    mutable std::mutex last_signal_mutex_;
    std::optional<TimePoint> last_signal_time_;
    mutable std::mutex start_mutex_;
    std::optional<TimePoint> start_time_;
    mutable std::mutex pause_start_mutex_;
    std::optional<TimePoint> pause_started_at_;
    mutable std::mutex total_paused_mutex_;
    std::chrono::steady_clock::duration total_paused_{};

    std::atomic<std::uint32_t> recoverable_error_count_{0};
    std::atomic<bool> recording_{false};
    std::atomic<bool> paused_{false};
    mutable std::mutex last_error_mutex_;
    std::optional<AudioErrorKind> last_error_;
    std::atomic<bool> fatal_error_occurred_{false};

    std::shared_ptr<AudioBufferPool> sample_pool_;
};

}  // namespace velmaris::audio
