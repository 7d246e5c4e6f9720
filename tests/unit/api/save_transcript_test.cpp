// api_save_transcript with its flags, finalization-complete, and the summary
// request after saving against a fake summary job.
#include <condition_variable>
#include <mutex>

#include "api_fixture.hpp"
#include "core/runtime.hpp"
#include "summary/summary_job.hpp"
#include "support/fake_summary_jobs.hpp"
#include "support/log_capture.hpp"

namespace velmaris::api::testing {
namespace {
using core::Json;

Json segment(const std::string& text, std::optional<std::int64_t> sequence = std::nullopt) {
    Json value{{"id", "page-id"}, {"text", text}, {"timestamp", "10:00:01"}, {"audio_start_time", 1.5}};
    if (sequence) value["sequence_id"] = *sequence;
    return value;
}

using velmaris::testing::FakeSummaryJobs;

class SaveTranscript : public ApiTest {
protected:
    void SetUp() override { add_meeting("m1", "Standup", "2026-03-01T09:30:00+00:00", std::string("[]"), "recording"); }
    void configure_model(const std::string& model = "gpt-4o") {
        run("INSERT INTO settings (id, provider, model, whisperModel) VALUES ('1', 'openai', ?, 'large-v3')", model);
    }
    Json save(Json args) {
        args["meetingId"] = args.value("meetingId", std::string("m1"));
        return ok("api_save_transcript", std::move(args));
    }
    std::optional<std::string> status() { return text("SELECT status FROM meetings WHERE id = 'm1'"); }
    std::optional<std::string> summary_state() {
        return text("SELECT auto_summary_state FROM meetings WHERE id = 'm1'");
    }
    FakeSummaryJobs jobs;
};

struct FlagCase {
    const char* name;
    Json flags;
    const char* status_after;
    bool event;
};

class SaveFlags : public SaveTranscript, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(SaveFlags, DecideFinalisationAndTheEvent) {
    const auto& c = GetParam();
    Json args = c.flags;
    args["transcripts"] = Json::array({segment("hello"), segment("world")});
    EXPECT_EQ(save(args), nullptr);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM transcripts WHERE meeting_id = 'm1'"), 2);
    EXPECT_EQ(status(), c.status_after);
    const auto events = h.events("finalization-complete");
    if (c.event) {
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].payload, (Json{{"meeting_id", "m1"}, {"success", true}, {"transcript_count", 2}}));
    } else {
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(summary_state(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFlags,
    ::testing::Values(FlagCase{"final_save", Json{{"skipSummary", true}, {"finalize", true}}, "completed", false},
                      FlagCase{"skip_only", Json{{"skipSummary", true}}, "recording", false},
                      FlagCase{"skip_with_null_finalize", Json{{"skipSummary", true}, {"finalize", nullptr}},
                               "recording", false},
                      FlagCase{"finalize_only", Json{{"finalize", true}}, "completed", true},
                      FlagCase{"no_flags", Json::object(), "completed", true},
                      FlagCase{"skip_false", Json{{"skipSummary", false}, {"finalize", false}}, "completed", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveTranscript, FinalSaveKeepsAStatusOtherThanRecording) {
    run("UPDATE meetings SET status = 'interrupted' WHERE id = 'm1'");
    save(Json{{"transcripts", Json::array()}, {"skipSummary", true}, {"finalize", true}});
    EXPECT_EQ(status(), "interrupted");
    EXPECT_TRUE(h.events("finalization-complete").empty());
}

TEST_F(SaveTranscript, RowsGetNewIdsAndTheSegmentsValues) {
    Json full = segment("first", 7);
    full["audio_end_time"] = 2.5;
    full["duration"] = 1.0;
    full["speaker_id"] = "SPEAKER_00";
    full["word_timestamps"] = "[{\"w\":\"first\"}]";
    full["cleaned_text"] = "First.";
    full["confidence"] = 0.9;  // not a field: skipped
    const Json as_array = Json::array({"x", "second", "10:00:02", 3.0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    save(Json{{"transcripts", Json::array({full, as_array})}, {"skipSummary", true}});
    save(Json{{"transcripts", Json::array({as_array})}, {"skipSummary", true}});
    EXPECT_EQ(integer("SELECT COUNT(DISTINCT id) FROM transcripts WHERE id LIKE 'transcript-%' AND length(id) = 47"),
              3);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM transcripts WHERE id = 'page-id' OR id = 'x'"), 0);
    EXPECT_EQ(text("SELECT speaker_id || '|' || word_timestamps || '|' || cleaned_text || '|' || audio_end_time "
                   "FROM transcripts WHERE sequence_id = 7"),
              "SPEAKER_00|[{\"w\":\"first\"}]|First.|2.5");
}

TEST_F(SaveTranscript, ABadSegmentWritesNothingAndSendsNoEvent) {
    Json no_text = segment("x");
    no_text.erase("text");
    Json array_words = segment("x");
    array_words["word_timestamps"] = Json::array();
    for (const auto& bad : {no_text, array_words, Json::array({"a", "b", "c"})}) {
        const auto text = error("api_save_transcript",
                                Json{{"meetingId", "m1"}, {"transcripts", Json::array({segment("ok"), bad})}});
        EXPECT_EQ(text.rfind("Invalid transcript data format: ", 0), 0u) << text;
        EXPECT_NE(text.find(". Please check the data structure."), std::string::npos) << text;
    }
    EXPECT_EQ(integer("SELECT COUNT(*) FROM transcripts"), 0);
    EXPECT_TRUE(h.events("finalization-complete").empty());
}

TEST_F(SaveTranscript, AFailedWriteRollsBackAndReportsFailure) {
    save(Json{{"transcripts", Json::array({segment("stored", 1)})}, {"skipSummary", true}});
    const auto text = error("api_save_transcript",
                            Json{{"meetingId", "m1"}, {"transcripts", Json::array({segment("new", 2), segment("dup", 1)})}});
    EXPECT_EQ(text.rfind("Failed to save transcripts: ", 0), 0u) << text;
    EXPECT_EQ(integer("SELECT COUNT(*) FROM transcripts"), 1);
    const auto events = h.events("finalization-complete");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload["success"], false);
    EXPECT_EQ(events[0].payload["transcript_count"], 0);
    EXPECT_EQ("Failed to save transcripts: " + events[0].payload["error"].get<std::string>(), text);

    EXPECT_EQ(error("api_save_transcript", Json{{"meetingId", " "}, {"transcripts", Json::array({segment("x")})}}),
              "Failed to save transcripts: encountered unexpected or invalid data: meeting_id cannot be empty");
    EXPECT_EQ(h.events("finalization-complete").size(), 2u);
    EXPECT_EQ(status(), "recording");
}

TEST_F(SaveTranscript, WithoutAModelTheStateCompletesOnlyFromRequested) {
    velmaris::testing::LogCapture logs;
    save(Json{{"transcripts", Json::array({segment("hello")})}});
    EXPECT_EQ(summary_state(), "completed");
    EXPECT_TRUE(logs.contains("⚠️ No model configured, setting auto_summary_state to 'completed' for m1"));
    EXPECT_TRUE(jobs.requests().empty());

    // A job that runs meanwhile keeps its state.
    run("UPDATE meetings SET auto_summary_state = 'running' WHERE id = 'm1'");
    save(Json{{"transcripts", Json::array({segment("more")})}});
    EXPECT_EQ(summary_state(), "running");

    configure_model("");  // an empty model counts as none
    run("UPDATE meetings SET auto_summary_state = 'failed' WHERE id = 'm1'");
    save(Json{{"transcripts", Json::array()}});
    EXPECT_EQ(summary_state(), "completed");
    EXPECT_EQ(integer("SELECT COUNT(*) FROM summary_processes"), 0);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM transcript_chunks"), 0);
}

TEST_F(SaveTranscript, WithAModelTheJobStartsWithItsInputs) {
    configure_model();
    run(R"(UPDATE meetings SET speaker_names = '{"SPEAKER_00":"Ana"}', template_id = 'retro' WHERE id = 'm1')");
    run("INSERT INTO user_notes (id, meeting_id, content_json, created_at, updated_at) VALUES ('n1', 'm1', ?, "
        "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')",
        R"([{"type":"paragraph","content":[{"type":"text","text":"Remember the budget"}]}])");
    Json late = segment("second line");
    late["audio_start_time"] = 9.0;
    late["speaker_id"] = "B";
    Json early = segment("first line");
    early["speaker_id"] = "SPEAKER_00";
    velmaris::testing::LogCapture logs;
    save(Json{{"transcripts", Json::array({late, early})}});
    const auto requests = jobs.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].meeting_id, "m1");
    EXPECT_EQ(requests[0].transcript, "Ana: first line\nSpeaker B: second line");
    EXPECT_EQ(requests[0].provider, "openai");
    EXPECT_EQ(requests[0].model, "gpt-4o");
    EXPECT_EQ(requests[0].template_id, "retro");
    EXPECT_NE(requests[0].notes_markdown.find("Remember the budget"), std::string::npos);
    EXPECT_FALSE(requests[0].regenerate);
    EXPECT_EQ(summary_state(), "running");
    EXPECT_EQ(text("SELECT status FROM summary_processes WHERE meeting_id = 'm1'"), "PENDING");
    EXPECT_EQ(text("SELECT model || '|' || model_name || '|' || chunk_size || '|' || overlap FROM transcript_chunks "
                   "WHERE meeting_id = 'm1'"),
              "openai|gpt-4o|40000|1000");
    EXPECT_TRUE(logs.contains("🚀 Spawning background summary task for m1 with model gpt-4o (template: retro)"));
    EXPECT_EQ(h.events("finalization-complete").size(), 1u);

    // The job is under way: a second save starts none.
    save(Json{{"transcripts", Json::array({segment("third")})}});
    EXPECT_EQ(jobs.requests().size(), 1u);
    EXPECT_TRUE(logs.contains("Generation already in progress or complete for m1 (atomic transition failed)"));
}

TEST_F(SaveTranscript, TextWithoutSpeakersIsJoinedByBlankLines) {
    configure_model();
    Json blank_speaker = segment("b");
    blank_speaker["speaker_id"] = "  ";
    blank_speaker["audio_start_time"] = 2.0;
    Json no_start = segment("a");
    no_start.erase("audio_start_time");
    save(Json{{"transcripts", Json::array({blank_speaker, no_start})}});
    const auto requests = jobs.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].transcript, "a\n\nb");
    EXPECT_EQ(requests[0].template_id, "");
    EXPECT_EQ(requests[0].notes_markdown, "");
}

TEST(SummaryJobDoor, TheDefaultJobLeavesNoMeetingRunning) {
    velmaris::testing::MigratedDatabase db;
    ASSERT_TRUE(db.pool().execute("INSERT INTO meetings (id, title, created_at, updated_at, auto_summary_state) "
                                  "VALUES ('m1', 't', 'x', 'x', 'running')"));
    velmaris::testing::HeadlessApp h;
    summary::summary_job_launcher()(h.app(), db.pool(), summary::SummaryJobRequest{"m1"});
    core::runtime().wait_idle(std::chrono::seconds(10));
    auto state = db.pool().fetch_one("SELECT auto_summary_state FROM meetings");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->get<std::string>(std::size_t{0}).value_or(""), "failed");
}

}  // namespace
}  // namespace velmaris::api::testing
