// The statistics of one batch of pipeline metrics entries.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace velmaris::audio {

struct BatchEntry {
    std::chrono::steady_clock::time_point timestamp;
    std::uint64_t count = 0;
    double quantity = 0.0;
    float value = 0.0f;
};

struct BatchStatistics {
    std::chrono::nanoseconds elapsed{0};  // last entry's timestamp minus the first's
    std::size_t entries = 0;
    std::uint64_t count_sum = 0;
    double quantity_sum = 0.0;
    double entries_per_second = 0.0;  // 0 when no time passed
    double value_mean = 0.0;
    friend bool operator==(const BatchStatistics&, const BatchStatistics&) = default;
};

// An empty batch gives all zeros.
BatchStatistics batch_statistics(std::vector<BatchEntry> entries);

}  // namespace velmaris::audio
