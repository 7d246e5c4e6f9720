// The repositories' hot reads on a library of realistic size: 2,000 meetings
// with 20 transcript segments each (40,000 rows), 40 folders, 4,000 action
// items. Run by hand: build/bench/velmaris_bench --benchmark_filter=Repository
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "database/manager.hpp"
#include "database/repositories/action_item.hpp"
#include "database/repositories/folder.hpp"
#include "database/repositories/meeting.hpp"
#include "database/repositories/transcript.hpp"
#include "scratch_database.hpp"

namespace {

namespace repositories = velmaris::database::repositories;
namespace sql = velmaris::database::sql;

// Together these give 2,000 × 20 = 40,000 transcript rows and, at 2 per meeting, 4,000 action
// items.
constexpr int kMeetings = 2000;
constexpr int kSegmentsPerMeeting = 20;
// With tag folder-(m % 40), each of the 40 folders holds 50 meetings.
constexpr int kFolders = 40;

// "café" gives titles and text one word with a non-ASCII letter.
constexpr std::array<std::string_view, 12> kWords{"budget", "roadmap", "customer", "release", "hiring",  "design",
                                                  "review", "quarter", "metrics",  "launch",  "backlog", "café"};

// Turns any failed setup step into an exception carrying its label, aborting the build.
void must(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

// A migrated library in a fresh temporary folder, filled once per process.
class Library {
public:
    // A function-local static, built on first use and shared by every benchmark in this file; the
    // language makes its initialisation run once, even if threads race to it.
    static const Library& instance() {
        static const Library library;
        return library;
    }
    const sql::Pool& pool() const { return database_.pool(); }

private:
    // The ScratchDatabase member is constructed before this body runs, so fill() can use the pool.
    Library() { fill(); }

    // Folders are created through the repository first; the remaining rows go in one transaction
    // committed at the end.
    void fill() const {
        for (int f = 0; f < kFolders; ++f)
            must(repositories::FolderRepository::create_folder(pool(), fmt::format("Folder {}", f), std::nullopt,
                                                               std::nullopt)
                     .has_value(),
                 "folder");
        auto transaction = pool().begin();
        must(transaction.has_value(), "begin");
        for (int m = 0; m < kMeetings; ++m) {
            const auto id = fmt::format("meeting-{}", m);
            const auto created = fmt::format("2026-{:02}-{:02}T09:00:00+00:00", 1 + m % 12, 1 + m % 28);
            must(transaction
                     ->execute("INSERT INTO meetings (id, title, created_at, updated_at, tags) VALUES (?, ?, ?, ?, ?)",
                               id, fmt::format("Weekly {} sync", kWords[m % kWords.size()]), created, created,
                               fmt::format("[\"folder-{}\"]", m % kFolders))
                     .has_value(),
                 "meeting");
            for (int s = 0; s < kSegmentsPerMeeting; ++s) {
                // The two words rotate with (m + s) and (m*7 + s) modulo 12, so "roadmap" lands in
                // thousands of segments. "the zeppelin" appears only at s == 7 of meetings 0, 500,
                // 1000 and 1500: 4 hits.
                const auto text = fmt::format("We talked about the {} and the {} for a while, then moved on to {}.",
                                              kWords[(m + s) % kWords.size()], kWords[(m * 7 + s) % kWords.size()],
                                              s == 7 && m % 500 == 0 ? "the zeppelin" : "other things");
                must(transaction
                         ->execute("INSERT INTO transcripts (id, meeting_id, transcript, timestamp, sequence_id, "
                                   "audio_start_time) VALUES (?, ?, ?, '10:00', ?, ?)",
                                   fmt::format("{}-{}", id, s), id, text, s, s * 15.0)
                         .has_value(),
                     "segment");
            }
            // Two action items per meeting, "high" with sort order 0 and "low" with sort order 1.
            for (int a = 0; a < 2; ++a)
                must(transaction
                         ->execute("INSERT INTO action_items (id, meeting_id, text, priority, sort_order) "
                                   "VALUES (?, ?, 'Follow up', ?, ?)",
                                   fmt::format("ai-{}-{}", m, a), id, a == 0 ? "high" : "low", a)
                         .has_value(),
                     "item");
        }
        must(transaction->commit().has_value(), "commit");
    }

    // Declared as a member so the database exists before the constructor body calls fill().
    velmaris::bench::ScratchDatabase database_;
};

void RepositoryGetMeeting(benchmark::State& state) {
    const auto& pool = Library::instance().pool();
    int next = 0;
    for (auto _ : state) {
        // Cycles meeting-0 through meeting-1999; each result must carry all 20 of the meeting's
        // segments.
        auto details = repositories::MeetingsRepository::get_meeting(pool, fmt::format("meeting-{}", next++ % kMeetings));
        if (!details || details->transcripts.size() != kSegmentsPerMeeting) state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(details);
    }
}
BENCHMARK(RepositoryGetMeeting);

// The meeting library's list: every meeting with its duration and segment count.
void RepositoryMeetingsList(benchmark::State& state) {
    const auto& pool = Library::instance().pool();
    for (auto _ : state) {
        // The LEFT JOIN keeps meetings without segments, and GROUP BY m.id yields one row per
        // meeting, carrying the latest segment end and the segment count.
        auto rows = pool.fetch_all(
            "SELECT m.id, m.title, m.created_at, MAX(t.audio_end_time) as duration_seconds, m.status, "
            "m.auto_summary_state, COUNT(t.id) as transcript_count, m.is_private, m.transcription_mode "
            "FROM meetings m LEFT JOIN transcripts t ON t.meeting_id = m.id GROUP BY m.id ORDER BY m.created_at DESC");
        if (!rows || rows->size() != kMeetings) state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(rows);
    }
    // One item is one meeting row, so the rate is meetings listed per second.
    state.SetItemsProcessed(state.iterations() * kMeetings);
}
BENCHMARK(RepositoryMeetingsList)->Unit(benchmark::kMillisecond);

// A rare word (4 hits) and a common one (thousands of hits with snippets).
void RepositoryTranscriptSearch(benchmark::State& state) {
    const auto& pool = Library::instance().pool();
    // Arg 0 is the rare word with 4 hits, arg 1 the common one.
    const std::string query = state.range(0) == 0 ? "Zeppelin" : "roadmap";
    std::size_t hits = 0;
    for (auto _ : state) {
        auto found = repositories::TranscriptsRepository::search_transcripts(pool, query);
        if (!found || found->empty()) state.SkipWithError("unexpected result");
        // Only the last iteration's hit count survives to the counter.
        hits = found ? found->size() : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(RepositoryTranscriptSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void RepositoryFolderListWithCounts(benchmark::State& state) {
    const auto& pool = Library::instance().pool();
    for (auto _ : state) {
        // One list query plus one count query per folder: 41 queries per iteration.
        auto folders = repositories::FolderRepository::list_folders(pool);
        if (!folders || folders->size() != kFolders) state.SkipWithError("unexpected result");
        for (const auto& folder : *folders)
            benchmark::DoNotOptimize(repositories::FolderRepository::count_folder_meetings(pool, folder.tag));
    }
}
BENCHMARK(RepositoryFolderListWithCounts)->Unit(benchmark::kMillisecond);

void RepositoryActionItemsOfAMeeting(benchmark::State& state) {
    const auto& pool = Library::instance().pool();
    int next = 0;
    for (auto _ : state) {
        auto items =
            repositories::ActionItemRepository::list_for_meeting(pool, fmt::format("meeting-{}", next++ % kMeetings));
        // The fill gave every meeting exactly two action items; any other count marks the run
        // failed.
        if (!items || items->size() != 2) state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(RepositoryActionItemsOfAMeeting);

}  // namespace
