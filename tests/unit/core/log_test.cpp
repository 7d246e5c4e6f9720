/*
 * Unit tests for the logging core: how a record becomes a text line, the level names, size-based
 * rotation in RotatingFileSink, the standard-output sink on a pipe nobody reads, and level
 * filtering through the global sink list. Rotation tests give the sink a fixed clock, so every
 * rotated file gets one known dated name and the tests can check it directly. The last test
 * changes the global maximum level and sink list, then restores both before it reads the file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <filesystem>

#include "core/log.hpp"
#include "core/log_file_sink.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::core::log {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

// Builds a UTC instant from calendar fields; sys_days counts whole days on system_clock, so no
// time zone shift reaches the formatted date and time.
system_clock::time_point at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

TEST(LogFormat, LineHasUtcDateTimeTargetAndLevel) {
    const Record record{Level::Warn, "app_lib::database::setup", "✓ ready", at(2026, 1, 2, 3, 4, 5)};
    // The date, time, target and level each sit in their own brackets, followed by one space and
    // the message; the check mark passes through as raw bytes.
    EXPECT_EQ(format_line(record), "[2026-01-02][03:04:05][app_lib::database::setup][WARN] ✓ ready");
}

TEST(LogFormat, LevelNames) {
    EXPECT_EQ(level_name(Level::Error), "ERROR");
    EXPECT_EQ(level_name(Level::Warn), "WARN");
    EXPECT_EQ(level_name(Level::Info), "INFO");
    EXPECT_EQ(level_name(Level::Debug), "DEBUG");
    EXPECT_EQ(level_name(Level::Trace), "TRACE");
}

std::string bytes(std::size_t n) { return std::string(n, 'x'); }

// One row of the rotation table: the size the file starts at, the size of one written line, and
// whether a dated copy should exist after opening and after the write.
struct RotationCase {
    const char* name;
    std::size_t existing;   // bytes already in velmaris.log before opening
    std::size_t record;     // bytes of the line written (line end included)
    bool rotated_at_open;
    bool rotated_on_write;
};

class LogRotation : public ::testing::TestWithParam<RotationCase> {};

// Writes c.record - 1 payload bytes because write_line adds the line end, so the file grows by
// exactly c.record bytes.
TEST_P(LogRotation, FollowsTheSizeRules) {
    const auto& c = GetParam();
    velmaris::testing::TempDir dir;
    const auto current = dir / "velmaris.log";
    const auto dated = dir / "velmaris_2026-03-04_05-06-07.log";
    if (c.existing) velmaris::testing::write_file(current, bytes(c.existing));
    auto sink = RotatingFileSink::open(dir.path(), "velmaris", kDefaultLogFileLimit,
                                       [] { return at(2026, 3, 4, 5, 6, 7); });
    ASSERT_TRUE(sink.has_value());
    // With the fixed clock, the dated name is fully known: base name, date and time, then .log.
    EXPECT_EQ(fs::exists(dated), c.rotated_at_open);
    (*sink)->write_line(bytes(c.record - 1));
    const bool rotated = fs::exists(dated);
    EXPECT_EQ(rotated, c.rotated_at_open || c.rotated_on_write);
    // A rotation on write moves the old content whole into the dated file and starts the current
    // file with the new line, so a line is never split across two files.
    if (c.rotated_on_write) {
        EXPECT_EQ(fs::file_size(dated), c.existing);
        EXPECT_EQ(fs::file_size(current), c.record);
    }
}

// The rows expect a limit of 50,000,000 bytes. 49,999,990 + 20 = 50,000,010 goes over, so the sink
// rotates before writing; 49,999,980 + 20 lands exactly on the limit and stays. An empty file
// takes even a 50,000,100-byte line. A file already holding 50,000,000 bytes rotates at open; one
// holding 49,999,999 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogRotation,
    ::testing::Values(
        RotationCase{"over_limit_after_write", 49'999'990, 20, false, true},
        RotationCase{"exactly_at_limit_after_write", 49'999'980, 20, false, false},
        RotationCase{"empty_file_takes_any_record", 0, 50'000'100, false, false},
        RotationCase{"full_file_rotates_at_open", 50'000'000, 20, true, false},
        RotationCase{"just_under_limit_at_open", 49'999'999, 1, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With a limit of 100, each line is 79 + 1 + 1 = 81 bytes, and 81 + 81 = 162 goes over. Every
// rotation uses the same dated name, so the plain name ends up holding the newest rotated line
// (C), while the older ones move to .bak (A) and .bak2 (B) in order of age.
TEST(LogRotation, RotationsInTheSameSecondEachKeepTheirOwnFile) {
    velmaris::testing::TempDir dir;
    auto sink = RotatingFileSink::open(dir.path(), "velmaris", 100, [] { return at(2026, 3, 4, 5, 6, 7); });
    ASSERT_TRUE(sink.has_value());
    // Every line after the first rotates: three rotations in one second.
    for (const char* tag : {"A", "B", "C", "D"}) (*sink)->write_line(bytes(79) + tag);
    const auto dated = (dir / "velmaris_2026-03-04_05-06-07.log").string();
    EXPECT_EQ(velmaris::testing::read_file(dated + ".bak"), bytes(79) + "A\n");
    EXPECT_EQ(velmaris::testing::read_file(dated + ".bak2"), bytes(79) + "B\n");
    EXPECT_EQ(velmaris::testing::read_file(dated), bytes(79) + "C\n");
    EXPECT_EQ(velmaris::testing::read_file(dir / "velmaris.log"), bytes(79) + "D\n");
}

// Each line is 49 bytes of prefix, 200 bytes of message and a line end, 250 bytes in all. 2000
// lines come to 500,000 bytes, far beyond what the pipe can buffer.
TEST(StdoutLog, APipeThatNobodyReadsNeverStallsTheWriter) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        StdoutSink sink(ends[1]);
        const std::string message = bytes(200);
        const Record record{Level::Info, "app_lib::test_host", message, at(2026, 1, 2, 3, 4, 5)};
        // Far more than a pipe holds (64 KiB): a blocking write would never return.
        auto writer = std::async(std::launch::async, [&] {
            for (int i = 0; i < 2000; ++i) sink.write(record);
        });
        // A ten-second bound tells a writer that is stuck apart from one that is merely slow.
        ASSERT_EQ(writer.wait_for(seconds(10)), std::future_status::ready) << "the log writer blocked";
        // Once the reader drains the pipe, lines flow again, with a count of those dropped.
        char buffer[4096];
        // The read end is made non-blocking so the drain loop stops once the pipe is empty,
        // instead of waiting for data that never comes.
        const int flags = ::fcntl(ends[0], F_GETFL);
        ::fcntl(ends[0], F_SETFL, flags | O_NONBLOCK);
        while (::read(ends[0], buffer, sizeof buffer) > 0) {
        }
        // This first write after the drain emits the notice about dropped lines and then the
        // record itself.
        sink.write(record);
        std::string tail;
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) tail.append(buffer, got);
        EXPECT_TRUE(tail.starts_with("[")) << tail.substr(0, 80);
        EXPECT_NE(tail.find("log lines dropped: standard output was not read]\n"), std::string::npos);
        EXPECT_TRUE(tail.ends_with(format_line(record) + "\n"));
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

// Debug and trace records fall below Info, so they are dropped before any sink sees them, while
// "{}" in the info call is filled from its argument. The previous level is restored and the sink
// removed before reading, so no other test inherits this setup.
TEST(LogLevel, DebugRecordsNeverReachTheFile) {
    velmaris::testing::TempDir dir;
    auto sink = RotatingFileSink::open(dir.path(), "velmaris");
    ASSERT_TRUE(sink.has_value());
    const auto previous = max_level();
    set_max_level(Level::Info);
    add_sink(*sink);
    debug("app_lib", "hidden {}", 1);
    trace("app_lib", "hidden too");
    info("app_lib", "shown {}", 2);
    remove_sink(*sink);
    set_max_level(previous);
    const auto text = velmaris::testing::read_file(dir / "velmaris.log");
    EXPECT_EQ(text.find("DEBUG"), std::string::npos);
    EXPECT_EQ(text.find("TRACE"), std::string::npos);
    EXPECT_NE(text.find("[app_lib][INFO] shown 2\n"), std::string::npos);
}

}  // namespace
}  // namespace velmaris::core::log
