// The meeting library's folder counts and transcript search, each beside the
// query it replaced, on libraries of 10,000 and 100,000 segments (and
// 40 folders over 5,000 meetings for the counts).
// Run by hand: build/bench/velmaris_bench --benchmark_filter=Library
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "core/unicode.hpp"
#include "database/manager.hpp"
#include "database/repositories/folder.hpp"
#include "database/repositories/transcript.hpp"

namespace {

using velmaris::database::DatabaseManager;
namespace repositories = velmaris::database::repositories;
namespace sql = velmaris::database::sql;

// Meetings are assigned folder m % 40, so 5,000 meetings put exactly 125 in each folder.
constexpr int kFolders = 40;
// Segments map to meetings in runs of 20 consecutive indices.
constexpr int kSegmentsPerMeeting = 20;

// "Café" gives titles and text one word with a non-ASCII letter.
constexpr std::array<std::string_view, 12> kWords{"budget", "roadmap", "customer", "release", "hiring",  "design",
                                                  "review", "quarter", "metrics",  "launch",  "backlog", "Café"};

// Turns any failed setup step into an exception carrying its label, aborting the library build.
void must(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

// A migrated library of `meetings` meetings, each in one of the 40 folders,
// with `segments` transcript segments in all; one per size and process.
class Library {
public:
    // Keyed by (meetings, segments): the counts benchmarks use (5000, 0) and the search benchmarks
    // (5000, 10,000) and (5000, 100,000), so up to three libraries are built, each once per
    // process.
    static const Library& of(int meetings, int segments) {
        static std::map<std::pair<int, int>, std::unique_ptr<Library>> libraries;
        auto& library = libraries[{meetings, segments}];
        if (!library) library.reset(new Library(meetings, segments));
        return *library;
    }
    const sql::Pool& pool() const { return manager_->pool(); }
    // The manager is reset first so the database files are closed before their folder is removed;
    // the error_code overload of remove_all reports failure there instead of throwing from the
    // destructor.
    ~Library() {
        manager_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    Library(int meetings, int segments) {
        // mkdtemp replaces the trailing XXXXXX in place and creates the directory, so the string
        // must be writable; data() on std::string gives a mutable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "velmaris-bench-XXXXXX").string();
        must(mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
        folder_ = pattern;
        // Both database files live inside the temporary folder that the destructor removes.
        auto manager = DatabaseManager::new_with_paths((folder_ / "meeting_minutes.sqlite").string(),
                                                       (folder_ / "meeting_minutes.db").string());
        // error() is read only when the manager failed; otherwise the message is an empty string
        // that must() never uses.
        must(manager.has_value(), manager ? "" : manager.error().text());
        // An optional lets the manager be created after the folder exists and reset early in the
        // destructor.
        manager_.emplace(std::move(*manager));
        fill(meetings, segments);
    }

    // Folders are created through the repository, outside the transaction; meetings and segments
    // then go in one transaction.
    void fill(int meetings, int segments) const {
        for (int f = 0; f < kFolders; ++f)
            must(repositories::FolderRepository::create_folder(pool(), fmt::format("Folder {}", f), std::nullopt,
                                                               std::nullopt)
                     .has_value(),
                 "folder");
        auto transaction = pool().begin();
        must(transaction.has_value(), "begin");
        for (int m = 0; m < meetings; ++m) {
            const auto id = fmt::format("meeting-{}", m);
            const auto created = fmt::format("2026-{:02}-{:02}T09:00:00+00:00", 1 + m % 12, 1 + m % 28);
            // Each meeting gets two tags, "folder-(m % 40)" and "client-(m % 7)". The counts
            // checks expect the folder tags to cover all 5,000 meetings, with the client tags
            // counted in none of the listed folders.
            must(transaction
                     ->execute("INSERT INTO meetings (id, title, created_at, updated_at, tags) VALUES (?, ?, ?, ?, ?)",
                               id, fmt::format("Weekly {} sync", kWords[m % kWords.size()]), created, created,
                               fmt::format(R"(["folder-{}","client-{}"])", m % kFolders, m % 7))
                     .has_value(),
                 "meeting");
        }
        for (int s = 0; s < segments; ++s) {
            // Segment s belongs to meeting s / 20, wrapping past the last meeting; e.g. s = 45
            // gives meeting-2. With 5,000 meetings, 100,000 segments fill every meeting with
            // exactly 20, while 10,000 fill only meetings 0 to 499.
            const int m = s / kSegmentsPerMeeting % meetings;
            // The rare word appears when s % 2500 == 7: segments 7, 2507, 5007 and 7507 at 10,000
            // segments, and 40 hits at 100,000.
            const auto text = fmt::format("We talked about the {} and the {} for a while, then moved on to {}.",
                                          kWords[s % kWords.size()], kWords[(s * 7) % kWords.size()],
                                          s % 2500 == 7 ? "the zeppelin" : "other things");
            must(transaction
                     ->execute("INSERT INTO transcripts (id, meeting_id, transcript, timestamp, sequence_id, "
                               "audio_start_time) VALUES (?, ?, ?, '10:00', ?, ?)",
                               fmt::format("segment-{}", s), fmt::format("meeting-{}", m), text, s, s * 15.0)
                     .has_value(),
                 "segment");
        }
        // Nothing above is visible to the benchmarks until this commit succeeds.
        must(transaction->commit().has_value(), "commit");
    }

    std::filesystem::path folder_;
    std::optional<DatabaseManager> manager_;
};

// The folder list with its counts: one scan of the meetings per folder
// (the baseline) against one grouped pass.
void LibraryFolderCountsOnePerFolder(benchmark::State& state) {
    // Zero segments: the counts read only meetings and their tags.
    const auto& pool = Library::of(5000, 0).pool();
    for (auto _ : state) {
        auto folders = repositories::FolderRepository::list_folders(pool);
        if (!folders || folders->size() != kFolders) state.SkipWithError("unexpected result");
        std::int64_t total = 0;
        for (const auto& folder : *folders)
            total += repositories::FolderRepository::count_folder_meetings(pool, folder.tag).value_or(-1);
        // Each meeting carries exactly one folder tag, so the per-folder counts must sum to the
        // meeting count.
        if (total != 5000) state.SkipWithError("unexpected counts");
    }
}
BENCHMARK(LibraryFolderCountsOnePerFolder)->Unit(benchmark::kMillisecond);

void LibraryFolderCountsGrouped(benchmark::State& state) {
    const auto& pool = Library::of(5000, 0).pool();
    for (auto _ : state) {
        auto folders = repositories::FolderRepository::list_folders(pool);
        // Two queries per iteration, whatever the number of folders, against 41 in the per-folder
        // version.
        auto counts = repositories::FolderRepository::count_meetings_per_tag(pool);
        if (!folders || folders->size() != kFolders || !counts) state.SkipWithError("unexpected result");
        std::int64_t total = 0;
        for (const auto& folder : *folders)
            if (const auto found = counts->find(folder.tag); found != counts->end()) total += found->second;
        if (total != 5000) state.SkipWithError("unexpected counts");
    }
}
BENCHMARK(LibraryFolderCountsGrouped)->Unit(benchmark::kMillisecond);

// A rare word (a handful of hits), by segment count: each segment lowered
// before LIKE (the baseline) against LIKE on the stored text.
void LibrarySearchLowerEachSegment(benchmark::State& state) {
    const auto& pool = Library::of(5000, static_cast<int>(state.range(0))).pool();
    // The pattern is lowercased to "%zeppelin%" so that it compares against the LOWER()ed
    // transcript.
    const auto pattern = "%" + velmaris::core::unicode::to_lower("Zeppelin") + "%";
    for (auto _ : state) {
        // Raw SQL of the replaced query, with LOWER applied to every joined segment row before
        // LIKE.
        auto rows = pool.fetch_all(
            "SELECT m.id, m.title, t.transcript, t.audio_start_time FROM meetings m "
            "JOIN transcripts t ON m.id = t.meeting_id WHERE LOWER(t.transcript) LIKE ?",
            pattern);
        if (!rows || rows->empty()) state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(LibrarySearchLowerEachSegment)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void LibrarySearchStoredText(benchmark::State& state) {
    const auto& pool = Library::of(5000, static_cast<int>(state.range(0))).pool();
    std::size_t hits = 0;
    for (auto _ : state) {
        // The same rare word through the repository, given in its stored capitalisation.
        auto found = repositories::TranscriptsRepository::search_transcripts(pool, "Zeppelin");
        if (!found || found->empty()) state.SkipWithError("unexpected result");
        hits = found ? found->size() : 0;
        benchmark::DoNotOptimize(found);
    }
    // The last iteration's hit count, expected to be 4 or 40 from the fill rule.
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(LibrarySearchStoredText)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
