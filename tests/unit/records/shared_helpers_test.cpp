/*
 * Tests the shared record helpers: folder-tag slugs, float to PCM16 resampling, frame splitting,
 * elapsed-time text, keyword prefixes and the answer-language default. They also test opening a
 * folder through xdg-open. For the opener tests, a FakeOpener puts a shell script named xdg-open
 * first on PATH. The script writes its pid, its argument count and its arguments to a file, which
 * the test polls and then checks the pid has been reaped. PATH is restored only in the FakeOpener
 * destructor, so it must live for the whole test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "records/shared_helpers.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::records {
namespace {

namespace fs = std::filesystem;

// name is the input text and tag is the expected slug.
struct SlugCase {
    const char* name;
    const char* tag;
};

// Quoting the name keeps leading and trailing blanks visible in gtest's output.
void PrintTo(const SlugCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class FolderTag : public ::testing::TestWithParam<SlugCase> {};

TEST_P(FolderTag, IsTheLowerCasedAlphanumericRuns) { EXPECT_EQ(slugify_folder_tag(GetParam().name), GetParam().tag); }

// The cases show the rules. Runs of letters and digits are lowercased and joined by single
// hyphens, and leading or trailing separators vanish. Input with no such run gives an empty tag.
// Non-ASCII letters and numeric characters are kept, while a combining accent splits a word like
// any other separator.
INSTANTIATE_TEST_SUITE_P(Cases, FolderTag,
                         ::testing::Values(SlugCase{"Team Sync #3", "team-sync-3"},
                                           SlugCase{"  Q3 -- Planning!!  ", "q3-planning"},
                                           SlugCase{"Über Café", "über-café"}, SlugCase{"***", ""},
                                           SlugCase{"ÀB", "àb"}, SlugCase{"", ""},
                                           SlugCase{"ΟΔΟΣ Σ", "οδος-σ"},  // final sigma by context
                                           SlugCase{"日本語 クラス", "日本語-クラス"},
                                           SlugCase{"Chem ½ Ⅻ", "chem-½-ⅻ"},  // numeric characters stay
                                           SlugCase{"e\u0301cole", "e-cole"}));  // a combining mark is no letter

// Decodes little-endian byte pairs into signed samples, and drops an odd trailing byte. For
// example, 0x01 then 0x80 gives 0x8001, which is -32767.
std::vector<std::int16_t> samples_of(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return out;
}

// Output is two bytes per sample, and the sample count scales by the target rate over the source
// rate. 480 samples at 48000 give 160 samples at 16000, so 320 bytes, and 441 at 44100 also give
// 160. One sample at 48000 rounds down to none, and a zero rate on either side gives empty output.
TEST(ResampleToPcm16, OutputLengthFollowsTheRateRatio) {
    EXPECT_EQ(resample_to_pcm16(std::vector<float>(480, 0.1f), 48000, 16000).size(), 320u);
    EXPECT_EQ(resample_to_pcm16(std::vector<float>(441, 0.1f), 44100, 16000).size(), 320u);
    EXPECT_TRUE(resample_to_pcm16(std::vector<float>(1, 0.5f), 48000, 16000).empty());
    EXPECT_EQ(resample_to_pcm16(std::vector<float>(160, 0.1f), 16000, 16000).size(), 320u);
    EXPECT_TRUE(resample_to_pcm16({}, 48000, 16000).empty());
    EXPECT_TRUE(resample_to_pcm16(std::vector<float>(10, 0.1f), 0, 16000).empty());
    EXPECT_TRUE(resample_to_pcm16(std::vector<float>(10, 0.1f), 48000, 0).empty());
}

// Samples are scaled by 32767 and truncated, so 0.5 becomes 16383. Out-of-range values clamp to
// ±32767, never -32768, and NaN becomes 0.
TEST(ResampleToPcm16, ScalesClampsAndTruncates) {
    const std::vector<float> samples{2.0f, -2.0f, 0.5f, 1.0f, -1.0f, -0.5f, std::nanf(""), 0.0f};
    EXPECT_EQ(samples_of(resample_to_pcm16(samples, 16000, 16000)),
              (std::vector<std::int16_t>{32767, -32767, 16383, 32767, -32767, -16383, 0, 0}));
    const auto bytes = resample_to_pcm16(std::vector<float>{-1.0f}, 16000, 16000);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x01, 0x80}));  // little-endian -32767
}

TEST(ResampleToPcm16, InterpolatesLinearlyAndHoldsTheLastSample) {
    EXPECT_EQ(samples_of(resample_to_pcm16(std::vector<float>{0.0f, 1.0f}, 1, 2)),
              (std::vector<std::int16_t>{0, 16383, 32767, 32767}));
}

TEST(SplitPcmFrames, TakesWholeFramesAndKeepsTheRest) {
    std::vector<std::uint8_t> pending(3000, 1);
    // 3000 pending bytes plus 400 incoming make 3400. That is one frame of kPcmFrameBytes (3200
    // here), with the pending bytes first and 200 incoming bytes left pending.
    auto frames = split_pcm_frames(pending, std::vector<std::uint8_t>(400, 2));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), kPcmFrameBytes);
    EXPECT_EQ(frames[0].front(), 1);
    EXPECT_EQ(frames[0].back(), 2);
    EXPECT_EQ(pending, std::vector<std::uint8_t>(200, 2));

    std::vector<std::uint8_t> empty;
    std::vector<std::uint8_t> incoming(6400);
    // Each byte holds its frame index, so the two frames' boundary bytes show where the split
    // fell.
    for (std::size_t i = 0; i < incoming.size(); ++i) incoming[i] = static_cast<std::uint8_t>(i / kPcmFrameBytes);
    frames = split_pcm_frames(empty, incoming);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].back(), 0);
    EXPECT_EQ(frames[1].front(), 1);
    EXPECT_TRUE(empty.empty());
    // 3199 bytes is one short of a frame, so no frame is made and all of it stays pending.
    EXPECT_TRUE(split_pcm_frames(empty, std::vector<std::uint8_t>(3199)).empty());
    EXPECT_EQ(empty.size(), 3199u);
}

// Under 60 seconds reads "just now". After that the text is whole minutes rounded down, then whole
// hours from 3600 onward, so 7300 gives 2h. A negative elapsed time or a negative now also reads
// "just now".
TEST(FormatElapsed, WholeHoursMinutesOrJustNow) {
    constexpr std::uint64_t start = 1'700'000'000;
    const auto at = [](std::int64_t seconds) { return format_elapsed(start, static_cast<std::int64_t>(start) + seconds); };
    EXPECT_EQ(at(0), "just now");
    EXPECT_EQ(at(59), "just now");
    EXPECT_EQ(at(60), "1m ago");
    EXPECT_EQ(at(3599), "59m ago");
    EXPECT_EQ(at(3600), "1h ago");
    EXPECT_EQ(at(7300), "2h ago");
    EXPECT_EQ(at(-500), "just now");
    EXPECT_EQ(format_elapsed(start, -1), "just now");
    // The one-argument form measures against the current system clock in seconds.
    EXPECT_EQ(format_elapsed(0), format_elapsed(0, std::chrono::duration_cast<std::chrono::seconds>(
                                                       std::chrono::system_clock::now().time_since_epoch())
                                                       .count()));
}

// Matching is case-sensitive and anchored at the first character, with no word boundary. That is
// why "issues" matches "is" while " what" and "wha" do not. An empty keyword list never matches.
TEST(StartsWithAnyKeyword, ExactPrefixesOnly) {
    const std::vector<std::string> keywords{"what", "is"};
    for (const char* text : {"what time is it", "issues", "is"}) EXPECT_TRUE(starts_with_any_keyword(text, keywords)) << text;
    for (const char* text : {"What time", "this is it", "wha", " what"})
        EXPECT_FALSE(starts_with_any_keyword(text, keywords)) << text;
    EXPECT_FALSE(starts_with_any_keyword("what", std::vector<std::string>{}));
}

TEST(AnswerLanguage, DefaultsToEnglish) {
    EXPECT_EQ(answer_language_or_default(std::nullopt), "en");
    EXPECT_EQ(answer_language_or_default(std::string("de")), "de");
}

// Puts a recording `xdg-open` first on PATH for the test's life.
class FakeOpener {
public:
    // The script writes to a temp file and renames it into place, so wait_for_record never reads a
    // half-written record. Its directory is put ahead of the old PATH so this xdg-open is found
    // first.
    FakeOpener() : record_(dir_ / "argv.txt"), old_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        fs::create_directories(dir_ / "bin");
        const auto script = testing::write_file(
            dir_ / "bin" / "xdg-open",
            "#!/bin/sh\n{ echo \"$$\"; echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$0.tmp\"\n"
            "mv \"$0.tmp\" \"" + record_.string() + "\"\n");
        // owner_all includes execute, which lets the script run as a program.
        fs::permissions(script, fs::perms::owner_all);
        ::setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
    }
    ~FakeOpener() { ::setenv("PATH", old_path_.c_str(), 1); }

    // The lines the opener wrote: its pid, its argument count, its arguments.
    std::vector<std::string> wait_for_record() const {
        // The opener runs in another process, so this polls every 10 ms for up to 10 seconds.
        // After a timeout it returns whatever lines exist, possibly none, and the callers' size
        // checks catch that.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(record_) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    const fs::path& dir() const { return dir_.path(); }

private:
    // dir_ is declared before record_, so it is built first. record_'s initializer depends on that
    // order, as it reads dir_.
    testing::TempDir dir_;
    fs::path record_;
    std::string old_path_;
};

// True once the process is gone from /proc: ended and reaped, not a zombie.
bool reaped_within(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // A zombie keeps its /proc entry, so absence means the process was also waited on.
        if (!fs::exists("/proc/" + std::to_string(pid))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(OpenInExplorer, PassesTheFolderAsOneArgumentAndReapsTheOpener) {
    FakeOpener opener;
    // The folder name is full of shell syntax. An argument count of "1" and a third line equal to
    // the whole path show it reached the opener as one argument.
    const fs::path folder = opener.dir() / "Team Sync; rm -rf ~ $(id) 'q'";
    fs::create_directories(folder);
    ASSERT_TRUE(open_in_explorer(folder.string()).has_value());
    const auto lines = opener.wait_for_record();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "1");
    EXPECT_EQ(lines[2], folder.string());
    EXPECT_TRUE(reaped_within(std::stoi(lines[0]), std::chrono::seconds(10)));
}

// The folder "-n" is created and opened by relative name from inside opener.dir(). The check is
// that the opener receives the absolute path built from that directory.
TEST(OpenInExplorer, RelativeFolderReachesTheOpenerAbsolute) {
    FakeOpener opener;
    fs::create_directories(opener.dir() / "-n");
    const auto previous = fs::current_path();
    fs::current_path(opener.dir());
    const auto opened = open_in_explorer("-n");
    // The working directory is restored before any assertion, so a failed check cannot leave the
    // process in the temporary directory.
    fs::current_path(previous);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    const auto lines = opener.wait_for_record();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], (opener.dir() / "-n").string());
}

TEST(OpenInExplorer, RefusesWhatIsNotAnExistingFolder) {
    FakeOpener opener;
    const auto file = testing::write_file(opener.dir() / "notes.txt", "x");
    // A missing path, a regular file and the empty string all get the same message. The absence of
    // argv.txt afterwards shows the opener was never started.
    for (const auto& path : {(opener.dir() / "missing").string(), file.string(), std::string()}) {
        const auto opened = open_in_explorer(path);
        ASSERT_FALSE(opened.has_value()) << path;
        EXPECT_EQ(opened.error().message, "Failed to open folder: " + path + " is not an existing folder");
    }
    EXPECT_FALSE(fs::exists(opener.dir() / "argv.txt"));
}

// No FakeOpener is used here. PATH is pointed at an empty directory so that no xdg-open can be
// found, and the error must start with the shared prefix and name xdg-open.
TEST(OpenInExplorer, ReportsAnOpenerThatCannotStart) {
    testing::TempDir empty;
    const std::string old_path = std::getenv("PATH");
    ::setenv("PATH", empty.path().c_str(), 1);
    const auto opened = open_in_explorer(empty.path().string());
    ::setenv("PATH", old_path.c_str(), 1);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message.rfind("Failed to open folder: ", 0), 0u) << opened.error().message;
    EXPECT_NE(opened.error().message.find("xdg-open"), std::string::npos) << opened.error().message;
}

}  // namespace
}  // namespace velmaris::records
