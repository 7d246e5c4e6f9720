// The log tail: byte-offset cuts, replacement of invalid sequences, errors.
#include <gtest/gtest.h>

#include "core/paths.hpp"
#include "support/temp_dir.hpp"
#include "system/log_reading.hpp"

namespace velmaris::system {
namespace {

// Each tail keeps at most the last max bytes of the input and is cut at that plain byte offset,
// even inside a multi-byte sequence. For example "a" + euro + "b" is five bytes: max 4 starts at
// the euro's lead byte, so the euro survives; max 3 starts at its second byte, leaving two stray
// continuation bytes that each become a replacement; max 2 leaves one.
TEST(LogTail, CutsAtThePlainByteOffsetAndNeverFails) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    struct Case {
        std::string bytes;
        std::uint64_t max;
        std::string expected;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    for (const auto& c : {
             Case{"hello", 0, ""},
             Case{"hello", 3, "llo"},
             Case{"hello", 5, "hello"},          // exactly max: from offset 0
             Case{"hello", 200000, "hello"},     // shorter than max: whole
             Case{"a" + euro + "b", 4, euro + "b"},
             Case{"a" + euro + "b", 3, fffd + fffd + "b"},  // two continuation bytes, each its own sequence
             Case{"a" + euro + "b", 2, fffd + "b"},
             Case{"x\xE2\x82" "y", 4, "x" + fffd + "y"},     // a truncated sequence is one replacement
             Case{"\xFF\xFEok", 10, fffd + fffd + "ok"},
             Case{"\xC0\xAF", 10, fffd + fffd},             // over-long form
             Case{"\xED\xA0\x80", 10, fffd + fffd + fffd},  // a surrogate
             Case{"\xF0\x9F\x98\x80!", 10, "\xF0\x9F\x98\x80!"},
         }) {
        // Streaming the raw bytes and the limit into the failure message tells which case failed.
        EXPECT_EQ(decode_tail(c.bytes, c.max), c.expected) << c.bytes << " / " << c.max;
    }
}

TEST(LogTail, ReadsTheLogFileOfTheApplicationFolder) {
    testing::TempDir root;
    // Rooting the paths at the temporary folder puts app_log_dir, and so velmaris.log, inside it.
    const auto paths = core::Paths::rooted_at(root.path(), "app.velmaris.test");
    const auto folder = *paths.app_log_dir();
    // With no file yet, the result is an error whose message names the full file path and the
    // system's error text.
    const auto missing = read_recent_logs(paths, std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message,
              "Could not read log file " + (folder / "velmaris.log").string() +
                  ": No such file or directory (os error 2)");
    EXPECT_FALSE(std::filesystem::exists(folder / "velmaris.log"));  // reading never creates it

    std::string lines;
    // Each line is over 40 bytes, so the 30000 lines run far past the default limit of 200000
    // bytes and the tail has to cut.
    for (int i = 0; i < 30000; ++i) lines += "[2026-12-15][10:00:00][app_lib][INFO] line " + std::to_string(i) + "\n";
    testing::write_file(folder / "velmaris.log", lines);
    const auto tail = read_recent_logs(paths, std::nullopt);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->size(), 200000u);
    EXPECT_TRUE(tail->ends_with("line 29999\n"));
    EXPECT_EQ(*read_recent_logs(paths, 11), "line 29999\n");
    // The read leaves the file at its full written length.
    EXPECT_EQ(testing::read_file(folder / "velmaris.log").size(), lines.size());
}

}  // namespace
}  // namespace velmaris::system
