/*
 * Reduces a batch of metrics entries to sums, elapsed time, entries per second and the mean of
 * their values.
 */
#include "audio/batch_statistics.hpp"

namespace velmaris::audio {

BatchStatistics batch_statistics(std::vector<BatchEntry> entries) {
    BatchStatistics stats;
    if (entries.empty()) return stats;
    stats.entries = entries.size();
    // Elapsed time uses the first and last entries in vector order, not the earliest and latest
    // timestamps. For example, 4 entries spanning 2 s give 2 entries per second.
    stats.elapsed = entries.back().timestamp - entries.front().timestamp;
    double value_sum = 0.0;
    for (const auto& e : entries) {
        stats.count_sum += e.count;
        stats.quantity_sum += e.quantity;
        value_sum += e.value;
    }
    const double seconds = std::chrono::duration<double>(stats.elapsed).count();
    stats.entries_per_second = seconds > 0.0 ? static_cast<double>(stats.entries) / seconds : 0.0;
    stats.value_mean = value_sum / static_cast<double>(stats.entries);
    return stats;
}

}  // namespace velmaris::audio
