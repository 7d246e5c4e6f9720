// The pool's acquire and give-back, and an indexed query of the kind every
// meeting view runs. Run by hand: build/bench/velmaris_bench --benchmark_filter=Database
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "database/manager.hpp"

namespace {

using velmaris::database::DatabaseManager;
namespace sql = velmaris::database::sql;

// A migrated database in a fresh temporary folder, removed afterwards.
class ScratchDatabase {
public:
    ScratchDatabase() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmaris-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        auto manager = DatabaseManager::new_with_paths((folder_ / "meeting_minutes.sqlite").string(),
                                                       (folder_ / "meeting_minutes.db").string());
        if (!manager) throw std::runtime_error(manager.error().text());
        manager_.emplace(std::move(*manager));
    }
    ~ScratchDatabase() {
        manager_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const sql::Pool& pool() const { return manager_->pool(); }

private:
    std::filesystem::path folder_;
    std::optional<DatabaseManager> manager_;
};

void DatabasePoolAcquireRelease(benchmark::State& state) {
    ScratchDatabase db;
    for (auto _ : state) {
        auto connection = db.pool().acquire();
        if (!connection) state.SkipWithError(connection.error().text().c_str());
        benchmark::DoNotOptimize(connection);
    }
}
BENCHMARK(DatabasePoolAcquireRelease);

void DatabaseSegmentsOfOneMeeting(benchmark::State& state) {
    constexpr int kMeetings = 200;
    constexpr int kSegmentsPerMeeting = 100;
    ScratchDatabase db;
    {
        auto transaction = db.pool().begin();
        for (int m = 0; m < kMeetings; ++m) {
            const auto meeting = fmt::format("meeting-{}", m);
            (void)transaction->execute("INSERT INTO meetings (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
                                       meeting, "Weekly", "2026-01-01 10:00:00", "2026-01-01 10:00:00");
            for (int s = 0; s < kSegmentsPerMeeting; ++s)
                (void)transaction->execute(
                    "INSERT INTO transcripts (id, meeting_id, transcript, timestamp, sequence_id) VALUES (?, ?, ?, ?, ?)",
                    fmt::format("{}-{}", meeting, s), meeting, "Some words that were said.", "2026-01-01 10:00:00", s);
        }
        (void)transaction->commit();
    }
    int next = 0;
    for (auto _ : state) {
        auto rows = db.pool().fetch_all(
            "SELECT id, transcript, sequence_id FROM transcripts WHERE meeting_id = ? ORDER BY sequence_id",
            fmt::format("meeting-{}", next++ % kMeetings));
        if (!rows || rows->size() != kSegmentsPerMeeting) state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kSegmentsPerMeeting);
}
BENCHMARK(DatabaseSegmentsOfOneMeeting);

}  // namespace
