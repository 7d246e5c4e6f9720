// A batcher that hands items to a processing function in batches of a
// given size, or after a maximum wait, on a thread of its own; the results
// are kept in a shared list.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "core/channel.hpp"

namespace velmaris::audio {

// The worker thread gathers items sent on the channel. A batch is processed when it reaches
// batch_size, when a max_wait tick finds max_wait elapsed since the last flush, or when the
// channel is closed and drained. Each result is appended under the mutex, so the results stay in
// batch order.
template <class Item, class Result>
class BatchProcessor {
public:
    using Process = std::function<Result(std::span<const Item>)>;

    BatchProcessor(Process process, std::size_t batch_size, std::chrono::milliseconds max_wait)
        : items_(std::make_shared<core::Channel<Item>>()), results_(std::make_shared<Results>()) {
        // The thread captures the shared channel and the result list through shared pointers, not
        // `this`. `run` is static and reads only what it is given.
        thread_ = std::thread([items = items_, results = results_, process = std::move(process), batch_size, max_wait] {
            run(*items, *results, process, batch_size, max_wait);
        });
    }
    // Closes the item channel; the last partial batch is processed first.
    ~BatchProcessor() {
        // Closing must come before joining. `run` returns only once the channel is closed and
        // empty, so joining first would wait indefinitely.
        items_->close();
        if (thread_.joinable()) thread_.join();
    }
    BatchProcessor(const BatchProcessor&) = delete;
    BatchProcessor& operator=(const BatchProcessor&) = delete;

    void send(Item item) { items_->send(std::move(item)); }

    // Returns a copy taken under the lock, so callers can read it while the worker keeps
    // appending.
    std::vector<Result> results() const {
        std::lock_guard lock(results_->mutex);
        return results_->list;
    }

private:
    struct Results {
        std::mutex mutex;
        std::vector<Result> list;
    };

    static void run(core::Channel<Item>& items, Results& results, const Process& process, std::size_t batch_size,
                    std::chrono::milliseconds max_wait) {
        using clock = std::chrono::steady_clock;
        std::vector<Item> batch;
        batch.reserve(batch_size);
        auto last_flush = clock::now();
        auto next_tick = clock::now();
        // Processes the current batch, stores the result and restarts the clock used by the timed
        // flush.
        auto flush = [&] {
            Result result = process(batch);
            {
                std::lock_guard lock(results.mutex);
                results.list.push_back(std::move(result));
            }
            batch.clear();
            last_flush = clock::now();
        };
        for (;;) {
            const auto now = clock::now();
            // A tick flushes a non-empty batch only if max_wait has passed since the last flush. A
            // size-triggered flush just before a tick therefore postpones the timed flush to a
            // later tick.
            if (now >= next_tick) {
                if (!batch.empty() && now - last_flush >= max_wait) flush();
                while (next_tick <= now) next_tick += max_wait;  // missed ticks are skipped
            }
            // The cast truncates to whole milliseconds. The extra millisecond keeps a timed-out
            // wait from ending just before next_tick, which would make the loop pass without
            // reaching the tick branch.
            auto item = items.receive_for(std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - clock::now()) +
                                          std::chrono::milliseconds(1));
            if (item) {
                batch.push_back(std::move(*item));
                if (batch.size() >= batch_size) flush();
            } else if (items.is_closed() && items.size() == 0) {
                if (!batch.empty()) flush();
                return;
            }
        }
    }

    std::shared_ptr<core::Channel<Item>> items_;
    std::shared_ptr<Results> results_;
    std::thread thread_;
};

// One record per audio chunk that the pipeline takes.
struct ChunkStats {
    std::chrono::steady_clock::time_point received_at;
    std::uint64_t chunk_id = 0;
    std::uint64_t sample_count = 0;
    double duration_ms = 0;
    // Mean of |sample| over the chunk; NaN for an empty chunk.
    float mean_abs_amplitude = 0;
};

// Totals over one batch of ChunkStats, as filled in by summarize_chunks. An empty batch leaves
// every field zero.
struct BatchSummary {
    std::chrono::steady_clock::duration span{};
    std::uint64_t chunk_count = 0;
    std::uint64_t total_samples = 0;
    double total_duration_ms = 0;
    double chunks_per_second = 0;
    float average_amplitude = 0;
};

ChunkStats chunk_stats(std::span<const float> samples, std::uint64_t chunk_id, std::uint32_t sample_rate,
                       std::chrono::steady_clock::time_point received_at);
BatchSummary summarize_chunks(std::span<const ChunkStats> batch);

}  // namespace velmaris::audio
