// The telemetry event record and the queue file: the written form, reading
// faults, the bound, the age limits, and a queue file that survives a
// restart and a write killed half-way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/record.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "telemetry/storage.hpp"

namespace velmaris::telemetry {
namespace {

using velmaris::testing::TempDir;

// Builds a SyncFailed event with a fixed id and a timestamp in whole Unix seconds; severity is
// Warning unless given.
TelemetryEvent event_at(std::int64_t unix_seconds, std::string id = "e",
                        TelemetrySeverity severity = TelemetrySeverity::Warning) {
    auto event = TelemetryEvent::make(TelemetryEventType::SyncFailed, severity, "m");
    event.id = std::move(id);
    event.timestamp = *DateTimeUtc::from_unix(unix_seconds);
    return event;
}

// A new event is stamped with the running platform, the app version and a 36-character UUID id.
TEST(TelemetryEventRecord, NewEventsTellTheRealPlatformAndLeaveOutEmptyFields) {
    auto event = TelemetryEvent::make(TelemetryEventType::AppStarted, TelemetrySeverity::Info, "hi");
    EXPECT_EQ(event.platform, "linux");
    EXPECT_EQ(event.app_version, "1.5.19");
    EXPECT_TRUE(event.platform_version && !event.platform_version->empty());
    EXPECT_EQ(event.id.size(), 36u);
    // Resetting the two optional fields shows that unset fields are left out of the written
    // record.
    event.platform_version.reset();
    event.architecture.reset();
    TempDir dir;
    TelemetryQueue queue = TelemetryQueue::load(dir / "q.json");
    queue.push(event);
    auto text = velmaris::testing::read_file(dir / "q.json");
    auto file = core::Json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : file["events"][0].items()) keys.push_back(key);
    // The record is written with these keys in this fixed order, and the file ends without a
    // newline.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "timestamp", "event_type", "severity", "message", "app_version",
                                              "platform", "synced", "sync_attempts"}));
    EXPECT_NE(text.back(), '\n');
}

TEST(TelemetryEventRecord, ReadingFaults) {
    const std::string base =
        R"("id":"e","timestamp":"2026-01-01T02:00:00+02:00","event_type":"sync_failed","severity":"error",)"
        R"("message":"m","app_version":"1","platform":"linux")";
    const auto read = [&](const std::string& extra) {
        return core::record::from_text<TelemetryEvent>("{" + base + extra + "}");
    };
    auto plain = read("");
    ASSERT_TRUE(plain) << plain.error().message;
    // An offset timestamp is stored in UTC: 02:00 at +02:00 becomes 00:00Z, and synced defaults to
    // false when missing.
    EXPECT_EQ(plain->timestamp.to_json_text(), "2026-01-01T00:00:00Z");
    EXPECT_FALSE(plain->synced);
    EXPECT_TRUE(read(R"(,"component":null)"));
    // Refused: a negative count, a count of 2^32 that is too large, a context with a non-string
    // value, and a duplicated key.
    for (const char* bad : {R"(,"sync_attempts":-1)", R"(,"sync_attempts":4294967296)", R"(,"context":{"a":1})",
                            R"(,"synced":true,"synced":false)"})
        EXPECT_FALSE(read(bad)) << bad;
    // An event type in mixed case is refused together with a timestamp that is not a date.
    EXPECT_FALSE(core::record::from_text<TelemetryEvent>(
        R"({"id":"e","timestamp":"x","event_type":"Sync_Failed","severity":"error","message":"m","app_version":"1","platform":"p"})"));
}

TEST(TelemetryEventType, PageTextsMapOntoTheSet) {
    // Upper-case text maps onto the set; dashes, spaces, a leading space, empty text and any other
    // text become GenericError.
    EXPECT_EQ(event_type_from_text("SYNC_FAILED"), TelemetryEventType::SyncFailed);
    for (const char* other : {"Sync-Failed", "sync failed", " sync_failed", "", "generic_error"})
        EXPECT_EQ(event_type_from_text(other), TelemetryEventType::GenericError) << other;
}

// The age limit is 2,592,000 s (30 days): an event exactly that old is pruned, while one a second
// younger is kept.
TEST(TelemetryQueueStore, LoadPrunesOldEventsAndRewritesOnlyThen) {
    TempDir dir;
    const auto now = *DateTimeUtc::from_unix(2'000'000'000);
    {
        TelemetryQueue queue = TelemetryQueue::load(dir / "q.json", now);
        queue.push(event_at(2'000'000'000 - 2'592'000, "at-cutoff"));
        queue.push(event_at(2'000'000'000 - 2'591'999, "kept"));
        queue.push(event_at(2'000'000'000 - 5, "recent"));
    }
    velmaris::testing::LogCapture logs;
    auto reloaded = TelemetryQueue::load(dir / "q.json", now);
    ASSERT_EQ(reloaded.events().size(), 2u);
    EXPECT_EQ(reloaded.events()[0].id, "kept");
    EXPECT_TRUE(logs.contains("Loaded 3 telemetry events from disk"));
    EXPECT_TRUE(logs.contains("Pruned 1 old telemetry events"));
    // The pruned queue was written back, so a later load still has two events.
    EXPECT_EQ(TelemetryQueue::load(dir / "q.json", now).events().size(), 2u);  // survives a restart

    // A missing file gives an empty queue and is not created by loading alone.
    TelemetryQueue missing = TelemetryQueue::load(dir / "none.json");
    EXPECT_TRUE(missing.events().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "none.json"));
}

// A record missing required fields makes the whole file unreadable, so the queue starts empty and
// the next push overwrites the file.
TEST(TelemetryQueueStore, BadFileGivesAnEmptyQueueUntilTheNextWrite) {
    TempDir dir;
    velmaris::testing::write_file(dir / "q.json", R"({"events":[{"id":"x"}]})");
    velmaris::testing::LogCapture logs;
    auto queue = TelemetryQueue::load(dir / "q.json");
    EXPECT_TRUE(queue.events().empty());
    EXPECT_TRUE(logs.contains("Failed to parse telemetry queue: "));
    queue.push(event_at(2'000'000'000));
    EXPECT_EQ(TelemetryQueue::load(dir / "q.json").events().size(), 1u);
}

// At 1000 events, pushing one more drops the oldest ("0"), leaving "1" at the front.
TEST(TelemetryQueueStore, BoundDropsTheOldestAndPruneKeepsUnsynced) {
    TempDir dir;
    const auto now = DateTimeUtc::now();
    auto queue = TelemetryQueue::load(dir / "q.json");
    for (int i = 0; i < 1000; ++i) queue.push(event_at(now.unix_seconds(), std::to_string(i)));
    velmaris::testing::LogCapture logs;
    queue.push(event_at(now.unix_seconds(), "new"));
    EXPECT_EQ(queue.events().size(), 1000u);
    EXPECT_EQ(queue.events().front().id, "1");
    EXPECT_TRUE(logs.contains("Telemetry queue is full, dropping oldest event"));

    queue.clear();
    const auto day = 86'400;
    queue.push(event_at(now.unix_seconds() - 10 * day, "old-unsynced"));
    queue.push(event_at(now.unix_seconds() - 10 * day, "old-synced", TelemetrySeverity::Critical));
    queue.push(event_at(now.unix_seconds() - 6 * day, "young-synced", TelemetrySeverity::Error));
    // Unknown ids such as "nothing" are ignored; errors count both Error and Critical severities.
    queue.mark_synced({"old-synced", "young-synced", "nothing"});
    auto stats = queue.stats();
    EXPECT_EQ(stats.errors, 2u);
    EXPECT_EQ(stats.synced, 2u);
    // The 10-day synced event is pruned and the 6-day one kept, while unsynced events stay
    // whatever their age.
    queue.prune_synced(now);
    std::vector<std::string> left;
    for (const auto& e : queue.events()) left.push_back(e.id);
    EXPECT_EQ(left, (std::vector<std::string>{"old-unsynced", "young-synced"}));
    // A queue loaded from a missing file reports zero counts and a null oldest event.
    EXPECT_EQ(core::to_compact_text(core::record::to_json(TelemetryQueue::load(dir / "e.json").stats())),
              R"({"total":0,"synced":0,"unsynced":0,"errors":0,"oldest_event":null})");
}

// After the folder is made read-only, the push still lands in memory and the write failure is only
// logged.
TEST(TelemetryQueueStore, ReadOnlyFileKeepsTheChangeInMemory) {
    TempDir dir;
    auto queue = TelemetryQueue::load(dir / "ro" / "q.json");
    queue.push(event_at(2'000'000'000));
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    velmaris::testing::LogCapture logs;
    queue.push(event_at(2'000'000'000, "second"));
    EXPECT_EQ(queue.events().size(), 2u);
    // Root ignores the folder's permission bits, so the log is checked only for other users.
    if (::geteuid() != 0) EXPECT_TRUE(logs.contains("Failed to write telemetry queue: "));
    // Write permission is restored on the folder before the test ends.
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_all);
}

// The child rewrites a growing queue of about 2 KB events in an endless loop until it is killed,
// so the kill lands mid-write.
TEST(TelemetryQueueStore, AKilledWriterNeverLeavesHalfAFile) {
    TempDir dir;
    const auto file = dir / "q.json";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto queue = TelemetryQueue::load(file);
        for (int i = 0;; ++i) queue.push(event_at(2'000'000'000, std::string(2000, 'x') + std::to_string(i)));
    }
    while (!std::filesystem::exists(file)) ::usleep(1000);
    ::usleep(150'000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    velmaris::testing::LogCapture logs;
    // Loading 100 s after the events' time keeps them from being pruned, so a parsed file must
    // show events.
    auto survived = TelemetryQueue::load(file, *DateTimeUtc::from_unix(2'000'000'100));
    EXPECT_FALSE(survived.events().empty());
    EXPECT_FALSE(logs.contains("Failed to parse telemetry queue"));
}

}  // namespace
}  // namespace velmaris::telemetry
