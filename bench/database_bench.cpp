// The pool's acquire and give-back, and an indexed query of the kind every
// meeting view runs. Run by hand: build/bench/velmaris_bench --benchmark_filter=Database
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "database/manager.hpp"
#include "scratch_database.hpp"

namespace {

using velmaris::database::DatabaseManager;
namespace sql = velmaris::database::sql;

using velmaris::bench::ScratchDatabase;

// The connection's scope ends with each iteration, so one timed iteration covers one acquire from
// the pool and the give-back that follows.
void DatabasePoolAcquireRelease(benchmark::State& state) {
    // A fresh scratch database, so the pool starts unused.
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
        // All 200 meetings and 20,000 segments go in one transaction; each execute result is
        // discarded, so a failed insert shows up only later, when the row-count check fails.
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
    // The post-increment with modulo 200 cycles meeting-0 through meeting-199, so consecutive
    // queries ask for different meetings.
    int next = 0;
    for (auto _ : state) {
        auto rows = db.pool().fetch_all(
            "SELECT id, transcript, sequence_id FROM transcripts WHERE meeting_id = ? ORDER BY sequence_id",
            fmt::format("meeting-{}", next++ % kMeetings));
        // Every meeting was given exactly 100 segments; any other count, or an error, marks the
        // run failed.
        if (!rows || rows->size() != kSegmentsPerMeeting) state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(rows);
    }
    // One item is one segment row, so the reported rate is rows read per second.
    state.SetItemsProcessed(state.iterations() * kSegmentsPerMeeting);
}
BENCHMARK(DatabaseSegmentsOfOneMeeting);

}  // namespace
