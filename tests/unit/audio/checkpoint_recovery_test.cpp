/*
 * Checks that audio from a recording whose process was killed mid-recording can be rebuilt from
 * its checkpoint chunks. The test starts its own test binary again, with one disabled test enabled
 * and an environment variable naming a temporary folder. That child records 65 s of tone and then
 * sleeps, so it is still alive when the parent kills it. The parent waits for the recording folder
 * and for audio_chunk_001.mp4, kills the child with SIGKILL, then calls recover_checkpoints. It
 * checks the merged file, that the checkpoint folder is gone, that the metadata still says
 * "recording", and that a second recovery fails.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "audio/checkpoint_recovery.hpp"
#include "audio/recording_saver.hpp"
#include "core/process.hpp"
#include "support/audio_files.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::audio {
namespace {

namespace fs = std::filesystem;

// The variable carries the output folder to the child and also gates it: without it the recording
// test skips.
constexpr const char* kFolderVariable = "VELMARIS_RECORDING_UNTIL_KILLED";

// Not a test of its own: the recording program that the test below starts
// and kills. It records 65 s of audio into the folder it is given, then waits.
TEST(CheckpointRecovery, DISABLED_RecordUntilKilled) {
    // Run by hand with disabled tests enabled, this test records nothing unless the variable is
    // set.
    const char* base = std::getenv(kFolderVariable);
    if (!base) GTEST_SKIP();
    // The saver writes into a subfolder it creates under base; the parent finds that subfolder
    // with only_folder.
    RecordingSaver saver{fs::path(base)};
    saver.set_meeting_name("Killed");
    // Chunks reach the saver through the sender returned here.
    auto sender = saver.start_accumulation();
    // Sends 28800 samples per chunk and stops once sent reaches 65 * kRecordingSampleRate. The
    // running count is passed to tone, so each chunk is generated from where the last ended.
    for (std::size_t sent = 0; sent < 65 * kRecordingSampleRate; sent += 28800) {
        AudioChunk chunk;
        chunk.samples = testing::tone(28800, kRecordingSampleRate, sent);
        sender.send(std::move(chunk));
    }
    // Keeps the process alive with the last checkpoint unfinished, so the kill lands on an open
    // recording rather than after a normal stop.
    std::this_thread::sleep_for(std::chrono::minutes(5));
}

// Returns the first subdirectory found, or nullopt if there is none. The error_code overload makes
// an unreadable base end the loop instead of throwing. The test relies on the child creating just
// one folder.
std::optional<fs::path> only_folder(const fs::path& base) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base, ec))
        if (entry.is_directory()) return entry.path();
    return std::nullopt;
}

TEST(CheckpointRecovery, AudioOfAKilledRecordingIsRecoveredFromItsCheckpoints) {
    testing::TempDir dir;
    core::SpawnOptions options;
    // Null stdin and stdout keep the child's gtest output out of the parent's run.
    options.stdout_mode = core::Stdio::Null;
    options.stdin_mode = core::Stdio::Null;
    options.environment[kFolderVariable] = dir.path().string();
    // On Linux this link resolves to the running test binary, so the child runs these same tests.
    const auto self = fs::read_symlink("/proc/self/exe").string();
    // Enabling disabled tests plus the exact filter makes the child run only the recording test.
    auto child = core::Child::start({self, "--gtest_also_run_disabled_tests",
                                     "--gtest_filter=CheckpointRecovery.DISABLED_RecordUntilKilled"},
                                    options);
    ASSERT_TRUE(child) << child.error().message;

    // The child creates its folder asynchronously, so the parent polls every 20 ms for up to 60 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::optional<fs::path> folder;
    while (!folder && std::chrono::steady_clock::now() < deadline) {
        folder = only_folder(dir.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(folder);
    // Waiting for chunk 001 means earlier checkpoints are on disk before the kill.
    ASSERT_TRUE(testing::wait_for_file(*folder / ".checkpoints/audio_chunk_001.mp4"));
    ASSERT_TRUE(child->kill(SIGKILL));
    auto ended = child->wait(std::chrono::seconds(10));
    ASSERT_TRUE(ended);
    // The signal field shows the child died from the kill rather than exiting by itself.
    EXPECT_EQ(ended->signal, SIGKILL);

    // On success the result holds the path of the merged audio file.
    auto recovered = recover_checkpoints(*folder);
    ASSERT_TRUE(recovered) << recovered.error().message;
    EXPECT_EQ(*recovered, *folder / "audio.mp4");
    // Everything but the last, unfinished 30 seconds.
    EXPECT_NEAR(testing::probe_duration(*recovered).value_or(0), 60.0, 1.0);
    EXPECT_FALSE(fs::exists(*folder / ".checkpoints"));
    // The killed process never wrote a final status, and recovery leaves the metadata status as it
    // was.
    EXPECT_NE(testing::read_file(*folder / "metadata.json").find(R"("status": "recording")"), std::string::npos);

    // The first recovery removed the checkpoints, so the second finds none and fails with this
    // exact message.
    auto again = recover_checkpoints(*folder);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "No audio checkpoints to recover in " + folder->string());
}

}  // namespace
}  // namespace velmaris::audio
