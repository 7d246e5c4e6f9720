/*
 * Checks the core file helpers. write_file_atomically creates missing folders and replaces the
 * target by way of a temporary file, leaving only the target behind whether it succeeds or fails.
 * read_whole_file returns the file's bytes, or a NotFound error for a missing path.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/files.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::core {
namespace {
namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
    // Zero-initialized, so a failed stat reads as mode 0.
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Masks the mode down to its permission bits.
    return st.st_mode & 0777;
}

TEST(AtomicWrite, ReplacesTheWholeFileWithPrivateModesAndLeavesNoTemporary) {
    velmaris::testing::TempDir dir;
    const auto target = dir / "a" / "b" / "state.json";
    ASSERT_TRUE(write_file_atomically(target, "{\"v\":1}"));
    ASSERT_TRUE(write_file_atomically(target, "{\"v\":2}"));
    EXPECT_EQ(velmaris::testing::read_file(target), "{\"v\":2}");
    // The file is readable and writable by its owner only, and the created folders get 0700.
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(mode_of(dir / "a"), 0700u);
    // One entry is left in the folder, so the temporary has been removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a" / "b"), fs::directory_iterator()), 1);
}

TEST(AtomicWrite, FailureLeavesTheTargetAndNoTemporary) {
    velmaris::testing::TempDir dir;
    const auto target = dir / "state.json";
    fs::create_directories(target / "inside");  // a folder in the way: the rename must fail
    const auto status = write_file_atomically(target, "new");
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().message.find("Failed to write"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // Only the blocking folder remains in the directory, so no temporary survived the failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ReadWholeFile, ReadsBytesAndNamesAMissingFile) {
    velmaris::testing::TempDir dir;
    // The embedded NUL checks that the file is read by length rather than up to a terminator.
    velmaris::testing::write_file(dir / "x", std::string("a\0b", 3));
    EXPECT_EQ(read_whole_file(dir / "x").value(), std::string("a\0b", 3));
    const auto missing = read_whole_file(dir / "nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
}

}  // namespace
}  // namespace velmaris::core
