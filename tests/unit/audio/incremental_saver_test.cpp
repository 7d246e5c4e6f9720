/*
 * Drives IncrementalSaver through checkpoint writes, retries, drops and the final merge, and
 * checks the encoder argument list, its early failures and the FFmpeg search order. Chunks of 4800
 * samples at 8000 Hz are fed one add_chunk at a time, and the tests show a checkpoint being
 * attempted once 50 chunks, 30 s, are buffered. FFmpeg failures are staged by pointing
 * ScopedFfmpegPath at a shell script. The script's call counter lives in the test's temporary
 * directory, so the numbers given to flaky_ffmpeg count every FFmpeg run in that test, in order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

#include "audio/encode.hpp"
#include "audio/ffmpeg.hpp"
#include "audio/incremental_saver.hpp"
#include "support/audio_files.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::audio {
namespace {

namespace fs = std::filesystem;

// A low rate keeps these encodes quick: 30 s are 240000 samples.
constexpr std::uint32_t kRate = 8000;
constexpr std::size_t kChunk = 4800;  // 0.6 s

// Writes the script and sets mode 0755 so it can be run; the chmod result is not checked.
fs::path make_executable(const fs::path& path, const std::string& script) {
    testing::write_file(path, script);
    ::chmod(path.c_str(), 0755);
    return path;
}

// An FFmpeg that fails the calls numbered in `fails` (leaving a half-written
// output behind, as a killed encoder would) and runs the real one otherwise.
fs::path flaky_ffmpeg(const testing::TempDir& dir, const std::string& fails) {
    // The script bumps a counter file on each run and fails when the count is in the
    // space-separated list. Padding both sides with spaces means a list of 1 2 matches run 1 but
    // not run 11. On failure it drains stdin and overwrites its last argument, the output path,
    // before exiting with status 1.
    return make_executable(dir / "bin/flaky-ffmpeg", fmt::format(R"(#!/bin/sh
n=$(cat '{0}' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '{0}'
case " {1} " in *" $n "*)
  cat >/dev/null; for last; do :; done; echo partial > "$last"
  echo "encoder exploded" >&2; exit 1;;
esac
exec ffmpeg "$@"
)", (dir / "calls").string(), fails));
}

// A temporary meeting folder with its checkpoints subfolder already made, since
// IncrementalSaver::create refuses a folder without one.
struct Meeting {
    testing::TempDir dir;
    fs::path folder = dir / "Meeting_2026-01-01_10-00";
    Meeting() { fs::create_directories(folder / kCheckpointsFolder); }
};

// The third argument of tone grows by kChunk each step and restarts at zero on each call. When
// results is given, it receives one status per chunk.
void add_chunks(IncrementalSaver& saver, std::size_t count, std::vector<core::Status>* results = nullptr) {
    for (std::size_t i = 0; i < count; ++i) {
        auto added = saver.add_chunk(testing::tone(kChunk, kRate, i * kChunk));
        if (results) results->push_back(added);
    }
}

// Chunk 50 reaches 30 s and triggers run 1, which fails, as does the retry on chunk 51; run 3 on
// chunk 52 succeeds. The checkpoint then holds all 52 chunks, 31.2 s, so nothing is dropped and no
// warning waits.
TEST(IncrementalSaver, TwoFailuresThenASuccessKeepAllAudio) {
    Meeting meeting;
    ffmpeg::ScopedFfmpegPath flaky(flaky_ffmpeg(meeting.dir, "1 2"));
    // A checkpoint of the same name left by an earlier crash is no obstacle.
    testing::write_file(meeting.folder / ".checkpoints/audio_chunk_000.mp4", "stale");
    auto saver = IncrementalSaver::create(meeting.folder, kRate);
    ASSERT_TRUE(saver);
    testing::LogCapture logs;
    std::vector<core::Status> results;
    add_chunks(*saver, 52, &results);
    EXPECT_FALSE(results[49]);
    EXPECT_FALSE(results[50]);
    EXPECT_TRUE(results[51]);
    EXPECT_TRUE(logs.contains("Checkpoint write failed (attempt 1/3): FFmpeg process failed with status: exit code 1"));
    EXPECT_TRUE(logs.contains("FFmpeg stderr: encoder exploded"));
    EXPECT_EQ(saver->checkpoint_count(), 1u);
    EXPECT_EQ(saver->total_dropped_samples(), 0u);
    EXPECT_FALSE(saver->take_pending_warning());
    const auto duration = testing::probe_duration(meeting.folder / ".checkpoints/audio_chunk_000.mp4");
    ASSERT_TRUE(duration);
    EXPECT_NEAR(*duration, 52 * 0.6, 0.3);
}

// Runs 1 to 3 fail on chunks 50 to 52, so the whole buffer of 52 × 4800 = 249600 samples is
// dropped. The next 52 chunks hit runs 4 to 6 and do the same, doubling the total to 499200.
TEST(IncrementalSaver, ThirdFailureDropsTheBufferAndLaterCheckpointsStillSucceed) {
    Meeting meeting;
    ffmpeg::ScopedFfmpegPath flaky(flaky_ffmpeg(meeting.dir, "1 2 3 4 5 6"));
    auto saver = IncrementalSaver::create(meeting.folder, kRate);
    ASSERT_TRUE(saver);
    testing::LogCapture logs;
    add_chunks(*saver, 52);
    EXPECT_TRUE(logs.contains("Checkpoint failed 3 times (FFmpeg process failed with status: exit code 1); "
                              "dropped 31.2s of audio (249600 total samples dropped)"));
    EXPECT_EQ(saver->take_pending_warning(),
              "Audio checkpoint could not be written: FFmpeg process failed with status: exit code 1");
    add_chunks(*saver, 52);  // a second drop: no second warning
    EXPECT_EQ(saver->total_dropped_samples(), 499200u);
    EXPECT_FALSE(saver->take_pending_warning());

    add_chunks(*saver, 50);  // the next 30 s succeed and keep the numbering contiguous
    EXPECT_EQ(saver->checkpoint_count(), 1u);
    // The failed attempts used up no numbers, so the first success is written as checkpoint 000.
    EXPECT_TRUE(fs::exists(meeting.folder / ".checkpoints/audio_chunk_000.mp4"));
    add_chunks(*saver, 5);
    // Finalizing writes the last 5 chunks as one more checkpoint and merges. The file lasts 55 ×
    // 0.6 = 33 s, without the two dropped buffers.
    auto finalized = saver->finalize();
    ASSERT_TRUE(finalized) << finalized.error().message;
    const auto duration = testing::probe_duration(*finalized);
    ASSERT_TRUE(duration);
    EXPECT_NEAR(*duration, 55 * 0.6, 0.5);
}

// Ten chunks are only 6 s, below the 30 s mark, so no checkpoint exists until finalize, and an
// existing audio.mp4 does not stop it. With nothing added, finalize fails but keeps the
// checkpoints folder. create fails on a folder that has none.
TEST(IncrementalSaver, ShortRecordingsAndEmptyOnes) {
    {
        Meeting meeting;
        auto saver = IncrementalSaver::create(meeting.folder, kRate);
        ASSERT_TRUE(saver);
        add_chunks(*saver, 10);  // 6 s: the finalization writes the one checkpoint
        EXPECT_EQ(saver->checkpoint_count(), 0u);
        testing::write_file(meeting.folder / "audio.mp4", "an older file");
        auto finalized = saver->finalize();
        ASSERT_TRUE(finalized) << finalized.error().message;
        EXPECT_NEAR(testing::probe_duration(*finalized).value_or(0), 6.0, 0.3);
    }
    {
        Meeting meeting;
        auto saver = IncrementalSaver::create(meeting.folder, kRate);
        ASSERT_TRUE(saver);
        auto finalized = saver->finalize();
        ASSERT_FALSE(finalized);
        EXPECT_EQ(finalized.error().message, "No audio checkpoints to merge - recording may have failed");
        EXPECT_TRUE(fs::is_directory(meeting.folder / ".checkpoints"));
    }
    testing::TempDir bare;
    auto missing = IncrementalSaver::create(bare.path(), kRate);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Checkpoints directory does not exist: " + (bare / ".checkpoints").string());
}

// Numbers are padded to three digits but not cut above that. In a concat list line each single
// quote becomes '\'' inside the quoted path, and the line ends in a newline.
TEST(IncrementalSaver, CheckpointNamesAndListLines) {
    EXPECT_EQ(checkpoint_file_name(0), "audio_chunk_000.mp4");
    EXPECT_EQ(checkpoint_file_name(42), "audio_chunk_042.mp4");
    EXPECT_EQ(checkpoint_file_name(1000), "audio_chunk_1000.mp4");
    EXPECT_EQ(concat_list_line("/m/Bob's 'x'/a.mp4"), "file '/m/Bob'\\''s '\\''x'\\''/a.mp4'\n");
}

// The encoder reads raw 32-bit little-endian floats from stdin and writes AAC-LC in MP4 with
// faststart. ScopedFfmpegPath with nullopt makes the lookup fail, and a path that does not exist
// fails at spawn with the system error text.
TEST(Encoder, ArgumentsAndFailures) {
    EXPECT_EQ(fmt::format("{}", fmt::join(encode_arguments(48000, 1, "/out/a.mp4"), " ")),
              "-f f32le -ar 48000 -ac 1 -i pipe:0 -c:a aac -b:a 192k -profile:a aac_low -movflags +faststart -f mp4 "
              "/out/a.mp4");
    {
        ffmpeg::ScopedFfmpegPath none(std::nullopt);
        // Empty input is refused before FFmpeg is even looked for.
        EXPECT_EQ(encode_pcm_with_ffmpeg("", 48000, 1, "/tmp/x.mp4").error().message,
                  "No audio data provided for encoding");
        const float sample = 0;
        EXPECT_EQ(encode_pcm_with_ffmpeg(pcm_bytes({&sample, 1}), 48000, 1, "/tmp/x.mp4").error().message,
                  "FFmpeg not found. Please install FFmpeg to save recordings.");
    }
    testing::TempDir dir;
    ffmpeg::ScopedFfmpegPath gone(dir / "no-such-ffmpeg");
    const float sample = 0;
    auto spawned = encode_pcm_with_ffmpeg(pcm_bytes({&sample, 1}), 48000, 1, dir / "x.mp4");
    ASSERT_FALSE(spawned);
    EXPECT_EQ(spawned.error().message, "Failed to spawn FFmpeg process: No such file or directory");
}

// A copy named after the executable with an -ffmpeg ending, placed beside it, wins. Once it is
// removed, PATH entries are searched in order, and the copy in the third entry is found. When
// nothing is found the result is nullopt and a debug message is logged.
TEST(FfmpegSearch, PackagedCopyFirstThenThePath) {
    testing::TempDir dir;
    const auto exe = dir / "app/velmaris";
    const auto packaged = make_executable(dir / "app/velmaris-ffmpeg", "#!/bin/sh\n");
    const auto on_path = make_executable(dir / "path/ffmpeg", "#!/bin/sh\n");
    fs::create_directories(dir / "cwd");
    const std::string path_var = "relative:" + (dir / "empty").string() + ":" + (dir / "path").string();

    EXPECT_EQ(ffmpeg::find_ffmpeg({exe, path_var, dir / "cwd"}), packaged);
    fs::remove(packaged);
    EXPECT_EQ(ffmpeg::find_ffmpeg({exe, path_var, dir / "cwd"}), on_path);
    testing::LogCapture logs(core::log::Level::Debug);
    EXPECT_EQ(ffmpeg::find_ffmpeg({exe, "/nowhere", dir / "cwd"}), std::nullopt);
    EXPECT_TRUE(logs.contains("failed to install ffmpeg: "));
}

}  // namespace
}  // namespace velmaris::audio
