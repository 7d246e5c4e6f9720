// The meeting library's two heaviest reads as the page gets them (rows read
// and written as the command's JSON answer): the meeting list and the
// transcript search, on libraries of 10 segments per meeting at two sizes:
// 1,000 meetings (10,000 segments) and 10,000 meetings (100,000 segments).
// Run by hand: build/bench/velmaris_bench --benchmark_filter=Library
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "core/json.hpp"
#include "core/record.hpp"
#include "database/manager.hpp"
#include "database/repositories/meeting_list.hpp"
#include "database/repositories/transcript.hpp"
#include "scratch_database.hpp"

namespace {

namespace repositories = velmaris::database::repositories;
namespace sql = velmaris::database::sql;

// At 10 segments per meeting, 1,000 meetings give 10,000 segments and 10,000 meetings give
// 100,000.
constexpr int kSegmentsPerMeeting = 10;

// A migrated library of `meetings` meetings, made once per size and process.
class SizedLibrary {
public:
    // Libraries are cached by meeting count in a function-local map, so each size is built once
    // per process and shared by both benchmarks.
    static const SizedLibrary& of(int meetings) {
        static std::map<int, std::unique_ptr<SizedLibrary>> libraries;
        // operator[] inserts an empty slot on the first lookup of a size; the null check below
        // then builds it.
        auto& slot = libraries[meetings];
        // The constructor is private, so the object is made with new inside the class rather than
        // through make_unique. If the constructor throws, the slot stays empty.
        if (!slot) slot.reset(new SizedLibrary(meetings));
        return *slot;
    }
    const sql::Pool& pool() const { return database_.pool(); }

private:
    // The ScratchDatabase member is constructed before this body runs, so pool() is usable here.
    // All rows go in one transaction; begin and commit failures throw, but each insert's result is
    // discarded.
    explicit SizedLibrary(int meetings) {
        auto transaction = pool().begin();
        if (!transaction) throw std::runtime_error("begin");
        for (int m = 0; m < meetings; ++m) {
            const auto id = fmt::format("meeting-{:05}", m);
            // The fields are derived from m; e.g. m = 13 gives month 2, day 14, hour 13, minute
            // 13. The four moduli repeat together every 840 meetings, so both library sizes
            // contain meetings with equal timestamps.
            const auto created = fmt::format("2025-{:02}-{:02}T{:02}:{:02}:00+00:00", 1 + m % 12, 1 + m % 28,
                                             m % 24, m % 60);
            (void)transaction->execute("INSERT INTO meetings (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
                                       id, fmt::format("Meeting {}", m), created, created);
            // Segment s spans s*12 to s*12+11.5 seconds, so segment 9 ends at 119.5.
            for (int s = 0; s < kSegmentsPerMeeting; ++s) {
                // About one segment in 2,000 names the rare word.
                const bool rare = (m * kSegmentsPerMeeting + s) % 2000 == 0;
                (void)transaction->execute(
                    "INSERT INTO transcripts (id, meeting_id, transcript, timestamp, sequence_id, audio_start_time, "
                    "audio_end_time) VALUES (?, ?, ?, '10:00', ?, ?, ?)",
                    fmt::format("{}-{}", id, s), id,
                    fmt::format("Segment {} of the discussion about planning, hiring and the {} next quarter.", s,
                                rare ? "Zeppelin" : "budget"),
                    s, s * 12.0, s * 12.0 + 11.5);
            }
        }
        // A failed commit throws out of the constructor, leaving the cache slot empty.
        if (!transaction->commit()) throw std::runtime_error("commit");
    }

    // Declared as a member so it is built, and its pool available, before the constructor body
    // fills it.
    velmaris::bench::ScratchDatabase database_;
};

void LibraryMeetingList(benchmark::State& state) {
    const auto meetings = static_cast<int>(state.range(0));
    const auto& pool = SizedLibrary::of(meetings).pool();
    for (auto _ : state) {
        auto items = repositories::MeetingListRepository::list_meetings(pool);
        // The list must return one item per meeting, or the run is marked failed.
        if (!items || static_cast<int>(items->size()) != meetings) state.SkipWithError("unexpected result");
        // The timed work includes turning the rows into JSON and then compact text, as the page's
        // command answer would be.
        auto answer = velmaris::core::to_compact_text(velmaris::core::record::to_json(*items));
        benchmark::DoNotOptimize(answer);
    }
    state.counters["meetings"] = meetings;
}
BENCHMARK(LibraryMeetingList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Arg 0: a rare word (few hits); arg 1: a word in every segment.
void LibrarySearch(benchmark::State& state) {
    const auto meetings = static_cast<int>(state.range(0));
    const auto& pool = SizedLibrary::of(meetings).pool();
    // Both queries differ in case from the stored words ("Zeppelin", "budget").
    const std::string query = state.range(1) == 0 ? "zeppelin" : "Budget";
    std::size_t hits = 0;
    for (auto _ : state) {
        auto found = repositories::TranscriptsRepository::search_transcripts(pool, query);
        if (!found || found->empty()) state.SkipWithError("unexpected result");
        // Only the last iteration's hit count survives to the counter.
        hits = found ? found->size() : 0;
        auto answer = velmaris::core::to_compact_text(velmaris::core::record::to_json(*found));
        benchmark::DoNotOptimize(answer);
    }
    // The segment total, 10,000 or 100,000, is reported beside the time.
    state.counters["segments"] = meetings * kSegmentsPerMeeting;
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(LibrarySearch)->Args({1000, 0})->Args({10000, 0})->Args({1000, 1})->Args({10000, 1})->Unit(
    benchmark::kMillisecond);

}  // namespace
