// Finishing an interrupted meeting: audio checkpoints joined (by FFmpeg, as
// the saver's join does), the summary requested through the save's door with
// its conditional state moves, the event, the paused state removed.
#include <cstdlib>
#include <mutex>

#include "../api/api_fixture.hpp"
#include "core/runtime.hpp"
#include "support/fake_summary_jobs.hpp"
#include "support/log_capture.hpp"
#include "system/checkpoint_join.hpp"

namespace velmaris::system {
namespace {
using core::Json;

using velmaris::testing::FakeSummaryJobs;

// Every test starts with meeting m1, status "recording", with no segments and no settings row.
class Finalize : public api::testing::ApiTest {
protected:
    void SetUp() override { add_meeting("m1", "Standup", "2026-03-01T09:30:00+00:00", std::string("[]"), "recording"); }
    // Without a settings row there is no model, and finalizing then asks for no summary.
    void configure_model(const std::string& model = "gpt-4o") {
        run("INSERT INTO settings (id, provider, model, whisperModel) VALUES ('1', 'openai', ?, 'large-v3')", model);
    }
    // Stores a paused state naming the given meeting, so tests can see whether finalizing removes
    // it.
    void pause(const std::string& meeting) {
        run("INSERT OR REPLACE INTO user_preferences (key, value) VALUES ('auto_pause_paused_state', ?)",
            R"({"meeting_id":")" + meeting + R"(","paused_at":1})");
    }
    // Reads m1's summary state; nullopt means the column is NULL.
    std::optional<std::string> state() { return text("SELECT auto_summary_state FROM meetings WHERE id = 'm1'"); }
    std::int64_t paused_rows() {
        return integer("SELECT COUNT(*) FROM user_preferences WHERE key = 'auto_pause_paused_state'");
    }
    // Records each summary request instead of running it.
    FakeSummaryJobs jobs;
};

// SPEAKER_00 becomes "You" and SYSTEM_AUDIO becomes "System Audio". The trimmed SPEAKER_01 takes
// its name Ana, and SPEAKER_02, whose name is blank, becomes "Speaker 2". Lines follow start time,
// not insertion order, and the empty segment is left out of the transcript but counted among the
// 5.
TEST_F(Finalize, RequestsTheSummaryWithSpeakerNamesAndAnnouncesIt) {
    configure_model();
    run("UPDATE meetings SET speaker_names = ? WHERE id = 'm1'", std::string(R"({"SPEAKER_01":"Ana","SPEAKER_02":"  "})"));
    add_segment("m1", "second", 2.0, 3.0, std::nullopt, std::string("SYSTEM_AUDIO"));
    add_segment("m1", "first", 1.0, 2.0, std::nullopt, std::string("SPEAKER_00"));
    add_segment("m1", "third", 3.0, 4.0, std::nullopt, std::string(" SPEAKER_01 "));
    add_segment("m1", "fourth", 4.0, 5.0, std::nullopt, std::string("SPEAKER_02"));
    add_segment("m1", "", 5.0, 6.0, std::nullopt, std::string("   "));
    pause("another-meeting");  // removed whatever meeting it names
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(ok("finalize_orphaned_meeting", Json{{"meetingId", "m1"}}), nullptr);

    const auto requests = jobs.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].transcript, "You: first\nSystem Audio: second\nAna: third\nSpeaker 2: fourth\n");
    EXPECT_EQ(requests[0].provider, "openai");
    EXPECT_EQ(requests[0].model, "gpt-4o");
    EXPECT_EQ(requests[0].custom_prompt, "");
    EXPECT_EQ(state(), "running");
    // The chunk row records the provider, the model and the chunk size and overlap used: 40000 and
    // 1000.
    EXPECT_EQ(text("SELECT model || '|' || model_name || '|' || chunk_size || '|' || overlap FROM transcript_chunks "
                   "WHERE meeting_id = 'm1'"),
              "openai|gpt-4o|40000|1000");
    const auto events = h.events("finalization-complete");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(core::to_compact_text(events[0].payload), R"({"meeting_id":"m1","success":true,"transcript_count":5})");
    EXPECT_EQ(paused_rows(), 0);
    EXPECT_EQ(text("SELECT status FROM meetings WHERE id = 'm1'"), "recording");  // status is never touched
    EXPECT_TRUE(logs.contains("Finalizing orphaned meeting: m1"));
    EXPECT_TRUE(logs.contains("Finalized orphaned meeting: m1"));
}

// With no speaker on any segment, the texts are joined by a blank line with no newline after the
// last.
TEST_F(Finalize, SegmentsWithoutSpeakersAreSeparatedByABlankLine) {
    configure_model();
    add_segment("m1", "one", 1.0);
    add_segment("m1", "two", 2.0);
    ok("finalize_orphaned_meeting", Json{{"meetingId", "m1"}});
    const auto requests = jobs.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].transcript, "one\n\ntwo");
}

// With no segments, no summary is asked for and no event is sent, but the state is set to
// completed and the paused state is removed.
TEST_F(Finalize, AMeetingWithoutSegmentsIsMarkedCompleteWithoutAnEvent) {
    pause("m1");
    EXPECT_EQ(ok("finalize_orphaned_meeting", Json{{"meetingId", "m1"}}), nullptr);
    EXPECT_EQ(state(), "completed");
    EXPECT_TRUE(h.events("finalization-complete").empty());
    EXPECT_EQ(paused_rows(), 0);
    // An id that names no meeting behaves the same.
    EXPECT_EQ(ok("finalize_orphaned_meeting", Json{{"meetingId", "nobody"}}), nullptr);
}

// Each case sets a starting state and whether a model exists, then checks the state after
// finalizing and how many jobs were asked for.
TEST_F(Finalize, SummaryStatesMoveOnlyByTheirConditionalTransitions) {
    struct Case {
        std::optional<std::string> before;
        bool model;
        std::optional<std::string> after;
        std::size_t jobs;
    };
    const std::vector<Case> cases{
        {std::nullopt, true, "running", 1},
        {"failed", true, "running", 1},
        {"requested", true, "running", 1},   // a claim left by an earlier run is taken on
        {"completed", true, "completed", 0}, // no second summary, but the event
        {"running", true, "running", 0},
        {std::nullopt, false, "completed", 0},
        {"running", false, "running", 0},    // never over a running job
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto id = "case-" + std::to_string(i);
        add_meeting(id);
        // A nullopt before is bound as NULL.
        run("UPDATE meetings SET auto_summary_state = ? WHERE id = ?", c.before, id);
        add_segment(id, "hello", 1.0);
        // Clearing the settings each time lets the case alone decide whether a model exists.
        run("DELETE FROM settings");
        if (c.model) configure_model();
        const auto before = jobs.requests().size();
        ok("finalize_orphaned_meeting", Json{{"meetingId", id}});
        EXPECT_EQ(jobs.requests().size() - before, c.jobs) << i;
        EXPECT_EQ(text("SELECT auto_summary_state FROM meetings WHERE id = ?", id), c.after) << i;
    }
    // One event per case, including cases that asked for no job.
    EXPECT_EQ(h.events("finalization-complete").size(), cases.size());
}

// Renaming the transcripts table makes the segment read fail, so finalizing stops before touching
// the paused state or the summary state.
TEST_F(Finalize, ASegmentReadFailureChangesNothing) {
    pause("m1");
    run("ALTER TABLE transcripts RENAME TO transcripts_moved");
    EXPECT_TRUE(error("finalize_orphaned_meeting", Json{{"meetingId", "m1"}}).starts_with("Failed to get transcripts: "));
    EXPECT_EQ(paused_rows(), 1);
    EXPECT_EQ(state(), std::nullopt);
}

// A killed recording leaves its checkpoints in the meeting folder; the
// join (here FFmpeg's concat, as the saver joins) makes audio.mp4 of them.
TEST_F(Finalize, JoinsTheAudioCheckpointsOfAKilledRecording) {
    // The folder name matches the meeting's title, Standup.
    const auto folder = h.root() / "recordings" / "Standup";
    std::filesystem::create_directories(folder / ".checkpoints");
    for (int i = 0; i < 2; ++i) {
        const auto part = folder / ".checkpoints" / ("audio_chunk_" + std::to_string(i) + ".mp4");
        // Each checkpoint is one second of a 440 Hz tone in AAC, so the test needs ffmpeg on the
        // path.
        const auto command = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -c:a aac '" +
                             part.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    run("UPDATE meetings SET folder_path = ? WHERE id = 'm1'", folder.string());
    configure_model();
    add_segment("m1", "hello", 0.5);

    // The join installed for this scope gives an empty optional when there is no checkpoints
    // folder, the joined file's path when ffmpeg succeeds, or a failure.
    ScopedCheckpointJoin join([](const std::filesystem::path& meeting_folder)
                                  -> core::Result<std::optional<std::filesystem::path>> {
        const auto parts = meeting_folder / ".checkpoints";
        if (!std::filesystem::exists(parts)) return std::optional<std::filesystem::path>();
        const auto list = parts / "list.txt";
        std::string lines;
        // The concat list names the parts in order, relative to the list's own folder.
        for (int i = 0; i < 2; ++i) lines += "file 'audio_chunk_" + std::to_string(i) + ".mp4'\n";
        velmaris::testing::write_file(list, lines);
        const auto out = meeting_folder / "audio.mp4";
        const auto command = "ffmpeg -v error -y -f concat -safe 0 -i '" + list.string() + "' -c copy '" +
                             out.string() + "'";
        if (std::system(command.c_str()) != 0) return core::fail("ffmpeg could not join the checkpoints");
        return std::optional(out);
    });
    velmaris::testing::LogCapture logs;
    ok("finalize_orphaned_meeting", Json{{"meetingId", "m1"}});
    ASSERT_TRUE(std::filesystem::exists(folder / "audio.mp4"));
    // Two one-second parts should join to about two seconds; the 0.2 tolerance allows for encoder
    // framing.
    const auto probe = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + (folder / "audio.mp4").string() + "'";
    std::FILE* pipe = popen(probe.c_str(), "r");
    char buffer[64] = {};
    ASSERT_NE(std::fgets(buffer, sizeof buffer, pipe), nullptr);
    pclose(pipe);
    EXPECT_NEAR(std::stod(buffer), 2.0, 0.2);
    EXPECT_TRUE(logs.contains("Joined audio checkpoints for m1 into "));
    EXPECT_EQ(jobs.requests().size(), 1u);
    EXPECT_EQ(h.events("finalization-complete").size(), 1u);
}

// No model is configured and the folder does not exist. The join's failure is only logged, and the
// call still succeeds and sends its event.
TEST_F(Finalize, AFailedJoinIsLoggedAndTheRestGoesOn) {
    run("UPDATE meetings SET folder_path = '/nonexistent/folder' WHERE id = 'm1'");
    add_segment("m1", "hello", 0.5);
    ScopedCheckpointJoin join([](const std::filesystem::path&) -> core::Result<std::optional<std::filesystem::path>> {
        return core::fail("no space left");
    });
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(ok("finalize_orphaned_meeting", Json{{"meetingId", "m1"}}), nullptr);
    EXPECT_TRUE(logs.contains("Failed to join audio checkpoints for m1: no space left"));
    EXPECT_EQ(h.events("finalization-complete").size(), 1u);
}

}  // namespace
}  // namespace velmaris::system
