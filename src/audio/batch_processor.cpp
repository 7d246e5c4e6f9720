/*
 * Computes statistics for each chunk and folds a batch of them into totals, a chunk rate and a
 * mean amplitude.
 */
#include "audio/batch_processor.hpp"

#include <cmath>
#include <limits>

namespace velmaris::audio {

ChunkStats chunk_stats(std::span<const float> samples, std::uint64_t chunk_id, std::uint32_t sample_rate,
                       std::chrono::steady_clock::time_point received_at) {
    ChunkStats stats;
    stats.received_at = received_at;
    stats.chunk_id = chunk_id;
    stats.sample_count = samples.size();
    // For example, 512 samples at 16000 Hz give 32 ms.
    stats.duration_ms = static_cast<double>(samples.size()) / static_cast<double>(sample_rate) * 1000.0;
    if (samples.empty()) {
        // An empty chunk's amplitude is NaN, and summarize_chunks adds it unchanged, so a batch
        // holding an empty chunk averages to NaN.
        stats.mean_abs_amplitude = std::numeric_limits<float>::quiet_NaN();
    } else {
        float sum = 0;
        for (float s : samples) sum += std::fabs(s);
        stats.mean_abs_amplitude = sum / static_cast<float>(samples.size());
    }
    return stats;
}

BatchSummary summarize_chunks(std::span<const ChunkStats> batch) {
    BatchSummary summary;
    if (batch.empty()) return summary;
    // The span runs from the first chunk's arrival to the last chunk's arrival. A single chunk, or
    // chunks that arrived at the same instant, give a zero span and a rate of 0.
    summary.span = batch.back().received_at - batch.front().received_at;
    summary.chunk_count = batch.size();
    float amplitude = 0;
    for (const auto& stats : batch) {
        summary.total_samples += stats.sample_count;
        summary.total_duration_ms += stats.duration_ms;
        amplitude += stats.mean_abs_amplitude;
    }
    const double seconds = std::chrono::duration<double>(summary.span).count();
    summary.chunks_per_second = seconds > 0 ? static_cast<double>(summary.chunk_count) / seconds : 0.0;
    summary.average_amplitude = amplitude / static_cast<float>(summary.chunk_count);
    return summary;
}

}  // namespace velmaris::audio
