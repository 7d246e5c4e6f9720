// The audio pipeline of one recording: the task that files the capture
// chunks of both channels in ring buffers, cuts aligned 600 ms windows,
// mixes them to one mono stream and hands every mixed window to live
// transcription (push_mixed_audio) and to the recording saver.
//
// At stop the capture side lets go of its sender, the manager sends its
// flush signals and lets go of its own; the task then files everything that
// was queued, sends the last partial window zero-padded (no recorded audio
// is dropped) and ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/audio_chunk.hpp"
#include "audio/batch_processor.hpp"
#include "audio/buffer_pool.hpp"
#include "audio/channel_sender.hpp"
#include "audio/mixed_audio.hpp"
#include "audio/vad.hpp"

namespace velmaris::audio {

// A reset request carries the promise that the pipeline fulfils once reset.
using ResetRequest = std::shared_ptr<std::promise<void>>;
using ResetSender = ChannelSender<ResetRequest>;

inline constexpr std::uint32_t kWindowMs = 600;
inline constexpr std::size_t kRingWindows = 8;

struct DeviceInfo {
    std::string name;
    DeviceConnectionType connection = DeviceConnectionType::Unknown;
};

// "(20ms, 50ms)" for a wired device, and so on.
std::string buffer_latency_text(DeviceConnectionType type);

struct AudioPipeline {
    AudioPipeline(ChunkReceiver audio_receiver, ChunkSender segment_sender, std::uint32_t sample_rate,
                  const DeviceInfo& mic, const DeviceInfo& system,
                  std::shared_ptr<core::Channel<ResetRequest>> reset_receiver);

    std::deque<float> mic_buffer;
    std::deque<float> system_buffer;
    std::size_t window_samples = 0;
    std::size_t max_buffer_samples = 0;
    std::unique_ptr<BatchProcessor<ChunkStats, BatchSummary>> batch_processor;
    ChunkReceiver audio_receiver;
    ChunkSender segment_sender;
    std::shared_ptr<core::Channel<ResetRequest>> vad_reset_receiver;
    std::uint64_t dispatch_counter = 0;
    std::uint64_t processed_chunks = 0;
    std::optional<ChunkSender> recording_sender;
    std::uint32_t sample_rate = 0;
    // Where filed chunk buffers go back to (the capture side's pool), if any.
    std::shared_ptr<AudioBufferPool> sample_pool;
    std::unique_ptr<VadProcessor> mic_vad;
    std::unique_ptr<VadProcessor> system_vad;
};

namespace pipeline {

// Appends the chunk's samples to its channel's ring buffer, dropping the
// oldest samples beyond the capacity (with a warning).
void buffer_incoming_chunk(AudioPipeline& pipeline, DeviceRole role, AudioChunk chunk);

// One window per channel, both exactly `window_samples` long, once either
// buffer holds a full window; the other channel is padded with silence.
std::optional<std::pair<std::vector<float>, std::vector<float>>> take_aligned_window(AudioPipeline& pipeline);

// Like take_aligned_window, for whatever is left at the end (zero-padded),
// or nothing when both buffers are empty.
std::optional<std::pair<std::vector<float>, std::vector<float>>> take_final_window(AudioPipeline& pipeline);

// As long as the longer input; each sample the sum of both (a missing one
// counts as 0), clipped to [-1, 1].
std::vector<float> mix_channels(std::span<const float> mic, std::span<const float> system);

}  // namespace pipeline

// Runs on the calling thread until the chunk channel has no sender left.
void audio_pipeline_task(AudioPipeline pipeline);

class AudioPipelineManager {
public:
    AudioPipelineManager() = default;
    ~AudioPipelineManager();

    // `install_sender` hands the capture side its sender of the chunk channel.
    core::Status start(const std::function<void(ChunkSender)>& install_sender, ChunkSender segment_sender,
                       std::uint32_t sample_rate, std::optional<ChunkSender> recording_sender, const DeviceInfo& mic,
                       const DeviceInfo& system, std::shared_ptr<AudioBufferPool> sample_pool = nullptr);
    // Sends the flush signals after everything queued so far.
    core::Status force_flush();
    // Lets go of the manager's senders and waits for the task to end.
    core::Status stop();

    // For the reset command: a copy of the reset sender (invalid before start).
    ResetSender vad_reset_sender() const { return vad_reset_sender_; }

private:
    std::thread pipeline_task_;
    ChunkSender audio_sender_;
    ResetSender vad_reset_sender_;
};

}  // namespace velmaris::audio
