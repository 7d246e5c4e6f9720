/*
 * Runs the per-recording pipeline thread. It takes capture chunks, feeds microphone chunks through
 * a boosted VAD to the segment channel, files every chunk into its channel's ring deque, and cuts
 * aligned windows that are mixed and sent to live transcription and to the recording sender. The
 * VAD is built as a blocking runtime job that the task waits for before its loop, and reset
 * requests are served at the top of each loop pass. The manager owns the thread, a chunk sender
 * and the reset sender. stop releases both senders and joins, so the loop ends once the capture
 * side's sender is gone too.
 */
#include "audio/pipeline.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/runtime.hpp"

namespace velmaris::audio {
namespace {
using namespace std::chrono_literals;
constexpr std::string_view kTarget = "app_lib::audio::pipeline";
// Used for both the initial detector and every reset detector, so a reset keeps the same settings.
constexpr std::uint32_t kVadMinSpeechMs = 600;
constexpr std::uint32_t kVadSilenceMs = 800;
// Upper bound on each receive; when no audio arrives, a pending reset request waits at most this
// long.
constexpr auto kChunkWait = 50ms;
// Handed to the chunk-statistics BatchProcessor as its batch size and maximum wait.
constexpr std::size_t kStatsBatchSize = 50;
constexpr auto kStatsMaxWait = 5s;

// Picks the unit by magnitude: 850 µs gives "850.0µs", 12 345 µs gives "12.3ms", and 7 500 000 µs
// gives "7.50s".
std::string short_duration(std::chrono::steady_clock::duration elapsed) {
    const double us = std::chrono::duration<double, std::micro>(elapsed).count();
    if (us < 1000) return fmt::format("{:.1f}µs", us);
    if (us < 1e6) return fmt::format("{:.1f}ms", us / 1000);
    return fmt::format("{:.2f}s", us / 1e6);
}

// Moves up to size samples from the front of buffer and pads them with zeros to exactly size. With
// 500 samples buffered and a size of 28800, the window gets 500 samples and 28300 zeros, and the
// buffer ends up empty.
void take_into(std::deque<float>& buffer, std::vector<float>& window, std::size_t size) {
    const std::size_t n = std::min(size, buffer.size());
    window.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    window.resize(size, 0.0f);
}

// Keeps only the newest capacity samples. At 48 kHz the capacity is 8 × 28800 = 230400, so a
// buffer of 230500 samples loses its first 100; the system flag only changes the log level and
// text.
void trim_overflow(std::deque<float>& buffer, std::size_t capacity, bool system) {
    if (buffer.size() <= capacity) return;
    const std::size_t excess = buffer.size() - capacity;
    if (system)
        core::log::error(kTarget, "🔴 SYSTEM AUDIO BUFFER OVERFLOW: {} > {} samples, dropping {} samples - THIS CAUSES DISTORTION!",
                         buffer.size(), capacity, excess);
    else
        core::log::warn(kTarget, "⚠️ Microphone buffer overflow: {} > {} samples, dropping oldest {} samples",
                        buffer.size(), capacity, excess);
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(excess));
}

// Every window goes to live transcription. The recording copy carries the caller's timestamp, the
// current dispatch_counter and the Microphone role, whichever channels the window holds.
void dispatch_window(AudioPipeline& p, const std::pair<std::vector<float>, std::vector<float>>& windows, double timestamp) {
    auto mixed = pipeline::mix_channels(windows.first, windows.second);
    pipeline::push_mixed_audio(mixed);
    if (p.recording_sender)
        p.recording_sender->send(AudioChunk{std::move(mixed), timestamp, p.dispatch_counter, p.sample_rate, DeviceRole::Microphone});
}

// The last partial window, zero-padded, so the tail of a recording reaches
// transcription and the saver too.
void dispatch_final_window(AudioPipeline& p, double timestamp) {
    // The timestamp is that of the last real chunk, or 0 when none arrived.
    if (auto windows = pipeline::take_final_window(p)) dispatch_window(p, *windows, timestamp);
}

// Builds only the mic VAD; system_vad stays empty. A create_vad error leaves mic_vad empty but the
// timing is still logged, while an exception from the job is logged and returns before the timing.
void create_detectors(AudioPipeline& p, std::chrono::steady_clock::time_point started) {
    const auto rate = p.sample_rate;
    try {
        // Captures the rate by value, so the job on the runtime's thread never touches the
        // pipeline.
        auto job = core::runtime().submit_blocking([rate] { return create_vad(rate, kVadMinSpeechMs, kVadSilenceMs); });
        auto mic = job.get();
        if (!mic) {
            core::log::error(kTarget,
                             "⚠️ Mic VAD unavailable — recording and cloud transcription continue normally; local "
                             "transcription will not receive mic segments. Cause: {}",
                             mic.error().message);
        } else {
            p.mic_vad = std::move(*mic);
            core::log::info(kTarget, "DUAL-CHANNEL: Mic VAD processor ready (SPEAKER_00 = You)");
        }
    } catch (const std::exception& error) {
        core::log::error(kTarget,
                         "⚠️ VAD initialisation task failed to run — continuing without VAD. Recording and cloud "
                         "transcription are unaffected. Cause: {}",
                         error.what());
        return;
    } catch (...) {
        core::log::error(kTarget,
                         "⚠️ VAD initialisation task failed to run — continuing without VAD. Recording and cloud "
                         "transcription are unaffected. Cause: {}",
                         "the job was dropped");
        return;
    }
    // Measured from the task's start, so the time includes waiting for the job; under 5 s it is
    // logged as info, otherwise as a warning.
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (elapsed < 5s)
        core::log::info(kTarget, "⏱️  Silero VAD initialisation completed in {}", short_duration(elapsed));
    else
        core::log::warn(kTarget,
                        "🐌 Silero VAD initialisation took {} (off the start path — recording was unaffected; local "
                        "transcription began segmenting after this)",
                        short_duration(elapsed));
}

// Drains every pending request without blocking, building each fresh VAD synchronously on this
// thread. A failed creation leaves mic_vad empty. Clearing both ring buffers drops any partial
// window not yet sent. The promise is fulfilled only after all of this, so a waiter sees the reset
// complete.
void serve_reset_requests(AudioPipeline& p) {
    while (auto request = p.vad_reset_receiver->try_receive()) {
        auto fresh = create_vad(p.sample_rate, kVadMinSpeechMs, kVadSilenceMs);
        p.mic_vad = fresh ? std::move(*fresh) : nullptr;
        p.system_vad.reset();
        p.mic_buffer.clear();
        p.system_buffer.clear();
        core::log::info(kTarget, "🔄 VAD state reset (cloud route: mic VAD only), ring buffer cleared");
        (*request)->set_value();
    }
}

void handle_audio_chunk(AudioPipeline& p, AudioChunk chunk) {
    // Counts data chunks only; flush signals never reach this function.
    ++p.processed_chunks;
    // Statistics are taken here, before the samples are moved into the ring buffer below.
    if (p.batch_processor)
        p.batch_processor->send(chunk_stats(chunk.samples, chunk.chunk_id, chunk.sample_rate, std::chrono::steady_clock::now()));
    if (chunk.device_role == DeviceRole::Microphone) {
        core::log::debug(kTarget, "VAD dispatch: chunk_id={} device=Microphone samples={}", p.dispatch_counter,
                         chunk.samples.size());
        if (p.mic_vad) {
            // The ×3 gain with clamp applies only to the copy given to the VAD: 0.2 becomes 0.6
            // and 0.5 becomes 1.0. The buffered and mixed audio keep the original samples.
            std::vector<float> boosted(chunk.samples.size());
            std::transform(chunk.samples.begin(), chunk.samples.end(), boosted.begin(),
                           [](float s) { return std::clamp(s * 3.0f, -1.0f, 1.0f); });
            const auto segments = p.mic_vad->process(boosted);
            core::log::debug(kTarget, "VAD segments produced: chunk_id={} count={}", p.dispatch_counter, segments.size());
            // Each detected segment is sent as its own chunk on segment_sender.
            for (auto segment : segments) p.segment_sender.send(std::move(segment));
        }
    } else {
        core::log::debug(kTarget, "VAD dispatch: chunk_id={} device=System samples={}", p.dispatch_counter,
                         chunk.samples.size());
    }
    // Read before the chunk is moved into buffer_incoming_chunk, which leaves it unusable.
    const double timestamp = chunk.timestamp;
    const auto role = chunk.device_role;
    // After filing, every full window now available is cut, so one large chunk can yield several
    // windows, all stamped with this chunk's timestamp.
    pipeline::buffer_incoming_chunk(p, role, std::move(chunk));
    while (auto windows = pipeline::take_aligned_window(p)) dispatch_window(p, *windows, timestamp);
}

}  // namespace

// Unknown leaves the switch and gets the fallback text below.
std::string buffer_latency_text(DeviceConnectionType type) {
    switch (type) {
    case DeviceConnectionType::Wired:
        return "(20ms, 50ms)";
    case DeviceConnectionType::Bluetooth:
        return "(80ms, 200ms)";
    case DeviceConnectionType::Unknown:
        break;
    }
    return "(80ms, 180ms)";
}

AudioPipeline::AudioPipeline(ChunkReceiver audio_receiver_in, ChunkSender segment_sender_in, std::uint32_t rate,
                             const DeviceInfo& mic, const DeviceInfo& system,
                             std::shared_ptr<core::Channel<ResetRequest>> reset_receiver)
    : audio_receiver(std::move(audio_receiver_in)),
      segment_sender(std::move(segment_sender_in)),
      vad_reset_receiver(std::move(reset_receiver)),
      sample_rate(rate) {
    core::log::info(kTarget, "🎛️ AudioPipeline initializing with device characteristics:");
    core::log::info(kTarget, "   Mic: '{}' ({}) - Buffer: {}", mic.name, connection_type_name(mic.connection),
                    buffer_latency_text(mic.connection));
    core::log::info(kTarget, "   System: '{}' ({}) - Buffer: {}", system.name, connection_type_name(system.connection),
                    buffer_latency_text(system.connection));
    // At 48000 Hz this is 48000 × 600 / 1000 = 28800 samples, and the ring holds 8 windows =
    // 230400 samples (4.8 s). A rate of 0 gives 0, for which take_aligned_window returns nothing.
    const float window = static_cast<float>(rate) * static_cast<float>(kWindowMs) / 1000.0f;
    window_samples = window > 0 ? static_cast<std::size_t>(window) : 0;
    max_buffer_samples = kRingWindows * window_samples;
    core::log::info(kTarget, "🔊 Ring buffer initialized: window={}ms ({} samples), max={}ms ({} samples)", kWindowMs,
                    window_samples, kWindowMs * kRingWindows, max_buffer_samples);
    batch_processor = std::make_unique<BatchProcessor<ChunkStats, BatchSummary>>(
        [](std::span<const ChunkStats> batch) { return summarize_chunks(batch); }, kStatsBatchSize, kStatsMaxWait);
}

namespace pipeline {

void buffer_incoming_chunk(AudioPipeline& p, DeviceRole role, AudioChunk chunk) {
    // Static, so it is shared by every pipeline in the process: the status line appears on calls
    // 1, 201, 401 and so on, counted across recordings.
    static std::atomic<std::uint64_t> calls{0};
    if (calls.fetch_add(1) % 200 == 0)
        core::log::debug(kTarget, "Ring buffer status: mic={} samples, sys={} samples (max={})", p.mic_buffer.size(),
                         p.system_buffer.size(), p.max_buffer_samples);
    auto& buffer = role == DeviceRole::System ? p.system_buffer : p.mic_buffer;
    buffer.insert(buffer.end(), chunk.samples.begin(), chunk.samples.end());
    // The samples were already copied into the deque, so the vector can go back to the pool.
    if (p.sample_pool) p.sample_pool->give_back(std::move(chunk.samples));
    // Both buffers are trimmed on every call, not only the one that just grew.
    trim_overflow(p.mic_buffer, p.max_buffer_samples, false);
    trim_overflow(p.system_buffer, p.max_buffer_samples, true);
}

std::optional<std::pair<std::vector<float>, std::vector<float>>> take_aligned_window(AudioPipeline& p) {
    if (p.window_samples == 0) return std::nullopt;
    // Fires when either buffer holds a full window, so a stalled channel does not hold back the
    // other. With 28800 mic samples and 10000 system samples, the system window is 10000 samples
    // plus 18800 zeros.
    if (p.mic_buffer.size() < p.window_samples && p.system_buffer.size() < p.window_samples) return std::nullopt;
    std::pair<std::vector<float>, std::vector<float>> windows;
    take_into(p.mic_buffer, windows.first, p.window_samples);
    take_into(p.system_buffer, windows.second, p.window_samples);
    return windows;
}

std::optional<std::pair<std::vector<float>, std::vector<float>>> take_final_window(AudioPipeline& p) {
    // When only one channel has leftovers, the other comes out as a window of zeros.
    if (p.mic_buffer.empty() && p.system_buffer.empty()) return std::nullopt;
    std::pair<std::vector<float>, std::vector<float>> windows;
    take_into(p.mic_buffer, windows.first, p.window_samples);
    take_into(p.system_buffer, windows.second, p.window_samples);
    return windows;
}

std::vector<float> mix_channels(std::span<const float> mic, std::span<const float> system) {
    // For aligned windows both inputs are window_samples long, and so is the output; 0.7 + 0.6 =
    // 1.3 is clipped to 1.0.
    std::vector<float> mixed(std::max(mic.size(), system.size()));
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        const float a = i < mic.size() ? mic[i] : 0.0f;
        const float b = i < system.size() ? system[i] : 0.0f;
        mixed[i] = std::clamp(a + b, -1.0f, 1.0f);
    }
    return mixed;
}

}  // namespace pipeline

void audio_pipeline_task(AudioPipeline p) {
    // Taken before create_detectors, whose timing log counts from this point.
    const auto started = std::chrono::steady_clock::now();
    core::log::info(kTarget, "VAD-driven audio pipeline started - segments sent in real-time based on speech detection");
    core::log::info(kTarget, "Transcription route: cloud - system-channel VAD skipped (mic VAD kept for auto-pause)");
    // Runs before the loop, so chunks wait in the channel while the VAD job is pending.
    create_detectors(p, started);

    double last_timestamp = 0;
    for (;;) {
        serve_reset_requests(p);
        auto chunk = p.audio_receiver->receive_for(kChunkWait);
        if (!chunk) {
            // An empty result on an open channel is only the kChunkWait timeout.
            if (p.audio_receiver->is_closed()) break;
            continue;
        }
        // Recognised by chunk_id. Each signal sends the remaining partial window at once, stamped
        // with the last real chunk's timestamp. Signals that follow find both buffers empty and
        // send nothing.
        if (is_flush_signal(chunk->chunk_id)) {
            core::log::info(kTarget, "📥 Received FLUSH signal #{} - flushing VAD processor", flush_signal_number(chunk->chunk_id));
            core::log::info(kTarget, "Flushing remaining audio from pipeline (processed {} chunks)", p.processed_chunks);
            dispatch_final_window(p, last_timestamp);
            continue;
        }
        last_timestamp = chunk->timestamp;
        handle_audio_chunk(p, std::move(*chunk));
    }
    core::log::info(kTarget, "Audio pipeline: sender closed after processing {} chunks", p.processed_chunks);
    core::log::info(kTarget, "Flushing remaining audio from pipeline (processed {} chunks)", p.processed_chunks);
    // Sends any leftovers once the channel has closed; if a flush already emptied the buffers,
    // nothing is sent.
    dispatch_final_window(p, last_timestamp);
    core::log::info(kTarget, "VAD-driven audio pipeline ended");
}

// ---------------------------------------------------------------- manager --

AudioPipelineManager::~AudioPipelineManager() { (void)stop(); }

// The capture side gets its sender before the task exists, and the task takes the pipeline by
// value into its thread. The manager keeps a sender of its own, so force_flush can reach the task
// and stop decides when the channel may close.
core::Status AudioPipelineManager::start(const std::function<void(ChunkSender)>& install_sender, ChunkSender segment_sender,
                                         std::uint32_t sample_rate, std::optional<ChunkSender> recording_sender,
                                         const DeviceInfo& mic, const DeviceInfo& system,
                                         std::shared_ptr<AudioBufferPool> sample_pool) {
    core::log::info(kTarget, "🎙️ Starting pipeline with device info:");
    core::log::info(kTarget, "   Microphone: '{}' ({})", mic.name, connection_type_name(mic.connection));
    core::log::info(kTarget, "   System Audio: '{}' ({})", system.name, connection_type_name(system.connection));
    auto chunks = make_channel<AudioChunk>();
    auto resets = make_channel<ResetRequest>();
    install_sender(chunks.sender);
    AudioPipeline pipeline(chunks.receiver, std::move(segment_sender), sample_rate, mic, system, resets.receiver);
    pipeline.recording_sender = std::move(recording_sender);
    pipeline.sample_pool = std::move(sample_pool);
    // A task of an earlier start runs on until its channel loses its last sender.
    if (pipeline_task_.joinable()) pipeline_task_.detach();
    // An exception derived from std::exception is logged and ends the task.
    pipeline_task_ = std::thread([pipeline = std::move(pipeline)]() mutable {
        try {
            audio_pipeline_task(std::move(pipeline));
        } catch (const std::exception& error) {
            core::log::error(kTarget, "Pipeline task failed: {}", error.what());
        }
    });
    // Replaces the senders of any earlier start; that channel then closes once its other senders
    // are gone, which ends the detached task.
    audio_sender_ = std::move(chunks.sender);
    vad_reset_sender_ = std::move(resets.sender);
    core::log::info(kTarget, "Audio pipeline manager started with mixed audio recording");
    return core::ok();
}

// Sends signal 0, sleeps 20 ms, sends signals 0, 1 and 2, then sleeps 10 ms, all on the caller's
// thread and without hearing back from the task. A manager that was never started, or a closed
// channel, still returns ok.
core::Status AudioPipelineManager::force_flush() {
    core::log::info(kTarget, "🚀 Force flushing pipeline - processing ALL accumulated audio immediately");
    if (!audio_sender_.valid()) return core::ok();
    if (!audio_sender_.send(flush_signal(0))) {
        core::log::warn(kTarget, "Failed to send flush signal: {}", "channel closed");
        return core::ok();
    }
    core::log::info(kTarget, "📤 Sent flush signal to pipeline");
    std::this_thread::sleep_for(20ms);
    // The results of these follow-up sends are not checked.
    for (std::uint64_t number : {0, 1, 2}) audio_sender_.send(flush_signal(number));
    core::log::info(kTarget, "📤 Sent additional flush signals for reliability");
    std::this_thread::sleep_for(10ms);
    return core::ok();
}

core::Status AudioPipelineManager::stop() {
    // Releasing both senders lets the channel close once the capture side's sender is gone too;
    // join then waits for the final window. The destructor calls this, and a second call finds no
    // joinable thread.
    audio_sender_.reset();
    vad_reset_sender_.reset();
    if (pipeline_task_.joinable()) pipeline_task_.join();
    return core::ok();
}

}  // namespace velmaris::audio
