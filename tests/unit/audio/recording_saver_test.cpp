#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "audio/ffmpeg.hpp"
#include "audio/pipeline.hpp"
#include "audio/recording_folders.hpp"
#include "audio/recording_saver.hpp"
#include "cloud_streaming/session_slot.hpp"
#include "support/audio_files.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::audio {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWindow = 28800;  // one mixed window of the pipeline at 48 kHz

void send_seconds(const ChannelSender<AudioChunk>& sender, double seconds, std::size_t& sent) {
    const auto windows = static_cast<std::size_t>(seconds * kRecordingSampleRate / kWindow);
    for (std::size_t i = 0; i < windows; ++i) {
        AudioChunk chunk;
        chunk.samples = testing::tone(kWindow, kRecordingSampleRate, sent);
        chunk.sample_rate = kRecordingSampleRate;
        sent += kWindow;
        ASSERT_TRUE(sender.send(std::move(chunk)));
    }
}

// Times change per run; the golden files hold this placeholder instead.
std::string without_times(const std::string& text) {
    static const std::regex stamp(R"("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00")");
    return std::regex_replace(text, stamp, "\"<time>\"");
}

std::string golden(const std::string& name) {
    const char* source = std::getenv("VELMARIS_SOURCE_DIR");
    if (!source) return "VELMARIS_SOURCE_DIR is not set";
    auto text = testing::read_file(fs::path(source) / "tests/unit/audio/golden" / name);
    while (!text.empty() && text.back() == '\n') text.pop_back();  // the files themselves end without one
    return text;
}

SavedSegment segment(std::uint64_t sequence, std::string text, double start, double end,
                     std::optional<std::string> speaker) {
    return {"seg_" + std::to_string(sequence), std::move(text), start, end, end - start, "00:0" + std::to_string(sequence),
            0.95f, sequence, std::move(speaker)};
}

// The whole life of a recording against the real FFmpeg: 65 seconds of
// audio, a meeting name with a single quote (the join's list must quote it).
TEST(RecordingSaver, SavesSixtyFiveSecondsThroughFfmpeg) {
    testing::HeadlessApp app;
    const auto recordings = app.root() / "recordings";
    RecordingSaver saver(recordings);
    saver.set_meeting_name("Bob's standup");
    auto sender = saver.start_accumulation();
    const auto folder = saver.meeting_folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->parent_path(), recordings);
    EXPECT_TRUE(folder->filename().string().starts_with("Bob's standup_"));
    saver.update_device_info("Desk Mic", "Speakers");

    std::size_t sent = 0;
    send_seconds(sender, 31.2, sent);
    EXPECT_TRUE(testing::wait_for_file(*folder / ".checkpoints/audio_chunk_000.mp4"));
    send_seconds(sender, 34.2, sent);  // 65.4 s in all
    EXPECT_TRUE(testing::wait_for_file(*folder / ".checkpoints/audio_chunk_001.mp4"));
    sender.reset();  // the pipeline lets go at stop

    saver.add_transcript_segment(segment(1, "hello", 0.5, 2.0, "SPEAKER_00"));
    auto saved = saver.stop_and_save(app.app(), 65.4);
    ASSERT_TRUE(saved) << saved.error().message;
    ASSERT_TRUE(saved->has_value());
    EXPECT_EQ(fs::path(**saved), *folder / "audio.mp4");
    const auto duration = testing::probe_duration(**saved);
    ASSERT_TRUE(duration);
    EXPECT_NEAR(*duration, 65.4, 1.0);
    EXPECT_FALSE(fs::exists(*folder / ".checkpoints"));

    const auto metadata = testing::read_file(*folder / "metadata.json");
    EXPECT_NE(metadata.find(R"("status": "completed")"), std::string::npos) << metadata;
    EXPECT_NE(metadata.find(R"("duration_seconds": 65.4)"), std::string::npos) << metadata;
    EXPECT_NE(metadata.find(R"("microphone": "Desk Mic")"), std::string::npos) << metadata;

    const auto events = app.events("recording-saved");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(core::to_compact_text(events[0].payload),
              core::to_compact_text(core::Json{{"audio_file", (*folder / "audio.mp4").string()},
                                               {"meeting_folder", folder->string()},
                                               {"meeting_name", "Bob's standup"},
                                               {"transcript_file", (*folder / "transcripts.json").string()}}));
    EXPECT_TRUE(saver.get_transcript_segments().empty());
}

// Both files against golden copies: key order, widened confidence, the
// replaced segment keeping its place, no speaker key when there is none,
// the devices and the duration taken from the last segment.
TEST(RecordingSaver, MeetingFilesMatchGoldenCopies) {
    testing::HeadlessApp app;
    RecordingSaver saver(app.root() / "recordings");
    saver.set_meeting_name("Weekly sync");
    auto sender = saver.start_accumulation();
    const auto folder = *saver.meeting_folder();
    EXPECT_EQ(without_times(testing::read_file(folder / "metadata.json")), golden("metadata_recording.json"));

    saver.update_device_info("Desk Mic", std::nullopt);
    saver.add_transcript_segment(segment(0, "first try", 0.0, 1.5, std::nullopt));
    saver.add_transcript_segment(segment(1, "second", 1.5, 3.25, std::nullopt));
    testing::LogCapture logs;
    saver.add_transcript_segment(segment(0, "first, corrected", 0.0, 1.5, "SPEAKER_00"));
    EXPECT_TRUE(logs.contains("Updated transcript segment seg_0 (seq: 0) - total segments: 2"));
    EXPECT_EQ(without_times(testing::read_file(folder / "transcripts.json")), golden("transcripts.json"));

    AudioChunk chunk;
    chunk.samples = testing::tone(kWindow, kRecordingSampleRate);
    sender.send(std::move(chunk));
    sender.reset();
    auto saved = saver.stop_and_save(app.app(), std::nullopt);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(without_times(testing::read_file(folder / "metadata.json")), golden("metadata_completed.json"));
}

TEST(RecordingSaver, WithoutAFolderTheStopFailsAndNothingIsEmitted) {
    testing::HeadlessApp app;
    RecordingSaver saver(app.root() / "recordings");  // no meeting name: no folder
    auto sender = saver.start_accumulation();
    AudioChunk chunk;
    chunk.samples.assign(kWindow, 0.1f);
    sender.send(std::move(chunk));
    sender.reset();
    saver.add_transcript_segment(segment(3, "kept in memory", 0, 1, std::nullopt));
    EXPECT_EQ(saver.get_transcript_segments().size(), 1u);
    auto saved = saver.stop_and_save(app.app(), 1.0);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "No incremental saver initialized");
    EXPECT_TRUE(app.events("recording-saved").empty());
    EXPECT_FALSE(fs::exists(app.root() / "recordings"));
}

// Every window the pipeline delivered is saved, even when the saver is far
// behind at stop (no cut-off on a flag).
TEST(RecordingSaver, StopDrainsEveryDeliveredWindow) {
    testing::HeadlessApp app;
    RecordingSaver saver(app.root() / "recordings");
    saver.set_meeting_name("Drain");
    auto sender = saver.start_accumulation();
    std::size_t sent = 0;
    send_seconds(sender, 40.2, sent);  // queued far faster than the encoder takes it
    sender.reset();
    auto saved = saver.stop_and_save(app.app(), std::nullopt);
    ASSERT_TRUE(saved) << saved.error().message;
    const auto duration = testing::probe_duration(**saved);
    ASSERT_TRUE(duration);
    EXPECT_NEAR(*duration, 40.2, 0.5);
}

// The saver's sender is the pipeline's recording sender: what the capture
// delivered, the padded tail included, ends up in audio.mp4.
TEST(RecordingSaver, SavesWhatThePipelineMixes) {
    testing::HeadlessApp app;
    RecordingSaver saver(app.root() / "recordings");
    saver.set_meeting_name("Piped");
    AudioPipelineManager pipeline;
    ChunkSender capture;
    auto segments = make_channel<AudioChunk>();
    ASSERT_TRUE(pipeline.start([&](ChunkSender sender) { capture = std::move(sender); }, segments.sender,
                               kRecordingSampleRate, saver.start_accumulation(), {"Mic", DeviceConnectionType::Wired},
                               {"Out", DeviceConnectionType::Unknown}));
    std::size_t sent = 0;
    for (std::uint64_t i = 0; i < 311; ++i) {
        const std::size_t n = i < 310 ? 4800 : 2000;  // 31 s and a short tail
        AudioChunk chunk;
        chunk.samples = testing::tone(n, kRecordingSampleRate, sent);
        chunk.sample_rate = kRecordingSampleRate;
        chunk.chunk_id = i;
        chunk.timestamp = static_cast<double>(sent) / kRecordingSampleRate;
        sent += n;
        capture.send(std::move(chunk));
    }
    capture.reset();
    ASSERT_TRUE(pipeline.force_flush());
    ASSERT_TRUE(pipeline.stop());
    auto saved = saver.stop_and_save(app.app(), std::nullopt);
    cloud_streaming::clear_pre_connection_audio();
    ASSERT_TRUE(saved) << saved.error().message;
    // 1490000 samples make 51 full windows and one padded: 52 × 0.6 s.
    EXPECT_NEAR(testing::probe_duration(**saved).value_or(0), 31.2, 0.3);
}

// Two recordings of one name in the same minute get folders of their own.
TEST(RecordingSaver, SameNameInOneMinuteGetsItsOwnFolder) {
    testing::TempDir base;
    const auto now = std::chrono::system_clock::now();
    auto first = create_meeting_folder(base.path(), "Standup", now);
    auto second = create_meeting_folder(base.path(), "Standup", now);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(second->filename().string().ends_with("-2"));
    EXPECT_TRUE(fs::is_directory(*second / ".checkpoints"));

    // The cut falls inside the two-byte "é": it goes before it.
    auto long_name = create_meeting_folder(base.path(), std::string(82, 'a') + "\xC3\xA9", now);
    ASSERT_TRUE(long_name);
    const auto name = long_name->filename().string();
    EXPECT_LE(name.size(), kMaxMeetingFolderNameBytes);
    EXPECT_TRUE(name.starts_with(std::string(82, 'a') + "_")) << name;
}

}  // namespace
}  // namespace velmaris::audio
