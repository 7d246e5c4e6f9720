// The summary commands by name through the dispatcher: the start and the
// status query (against a recording job launcher), the revision history and
// the user's notes.
#include <mutex>

#include "core/runtime.hpp"
#include "database/models.hpp"
#include "summary/summary_job.hpp"
#include "support/log_capture.hpp"
#include "unit/api/api_fixture.hpp"

namespace velmaris::summary {
namespace {

using core::Json;

// Swaps in a job launcher that only records each request, for the fixture's lifetime, so starting
// a summary never runs a job. Meeting m1, named Standup, exists from construction.
class SummaryCommands : public api::testing::ApiTest {
protected:
    SummaryCommands()
        : launcher_([this](framework::App&, database::sql::Pool, SummaryJobRequest request) {
              std::lock_guard lock(mutex_);
              jobs_.push_back(std::move(request));
          }) {
        add_meeting("m1", "Standup");
    }
    std::vector<SummaryJobRequest> jobs() {
        // Waits up to 5 s for background work, so every launch a start triggered is recorded
        // before the copy is taken.
        core::runtime().wait_idle(std::chrono::seconds(5));
        std::lock_guard lock(mutex_);
        return jobs_;
    }
    Json start(Json extra = Json::object()) {
        // Supplies every argument the start command needs; entries in extra add to these or
        // overwrite them.
        Json args{{"text", "hello"}, {"model", "openai"}, {"modelName", "gpt-4o"}, {"meetingId", "m1"},
                  {"userNotesMarkdown", ""}};
        for (auto& [k, v] : extra.items()) args[k] = v;
        return ok("api_process_transcript", args);
    }
    std::optional<std::string> state() { return text("SELECT auto_summary_state FROM meetings WHERE id = 'm1'"); }
    // Writes the process row directly to mimic a finished job, since the recording launcher never
    // runs one.
    void complete(const std::string& result, const std::string& end_time = "2026-03-01T10:00:00+00:00") {
        run("UPDATE summary_processes SET status = 'completed', result = ?, end_time = ? WHERE meeting_id = 'm1'",
            result, end_time);
    }
    // base is the baseRevision the editor last saw; 1 matches a freshly started process.
    Json save(Json summary, std::int64_t base = 1) {
        return ok("api_save_meeting_summary", {{"meetingId", "m1"}, {"summary", summary}, {"baseRevision", base}});
    }

private:
    std::mutex mutex_;
    std::vector<SummaryJobRequest> jobs_;
    // Declared last, so it is destroyed first, while mutex_ and jobs_, which its callback writes
    // to, still exist.
    ScopedSummaryJobLauncher launcher_;
};

TEST_F(SummaryCommands, StartClaimsTheMeetingByItsState) {
    struct Case {
        std::optional<std::string> before;
        std::string after;
        bool regeneration;
    };
    // From NULL, failed, completed, running or an unknown value, start always claims the meeting
    // as running. Only a previously completed meeting makes the job a regeneration.
    const std::vector<Case> cases = {{std::nullopt, "running", false},
                                     {"failed", "running", false},
                                     {"completed", "running", true},
                                     {"running", "running", false},
                                     {"odd", "running", false}};
    std::size_t started = 0;
    for (const auto& c : cases) {
        run("UPDATE meetings SET auto_summary_state = ? WHERE id = 'm1'", c.before);
        // Dirties the row each round, so the cleared result and the PENDING status prove this
        // start reset them.
        run("UPDATE summary_processes SET result = 'old', error = 'e' WHERE meeting_id = 'm1'");
        EXPECT_EQ(start({{"customPrompt", "focus"}}),
                  (Json{{"message", "Summary generation started"}, {"process_id", "m1"}}));
        EXPECT_EQ(state(), c.after);
        EXPECT_EQ(text("SELECT status FROM summary_processes WHERE meeting_id = 'm1'"), "PENDING");
        EXPECT_EQ(text("SELECT result FROM summary_processes WHERE meeting_id = 'm1'"), std::nullopt);
        auto all = jobs();
        // Each round must add exactly one recorded job, so a duplicate or a missing launch shows
        // up here.
        ASSERT_EQ(all.size(), ++started);
        EXPECT_EQ(all.back().regenerate, c.regeneration) << c.before.value_or("NULL");
        EXPECT_EQ(all.back().custom_prompt, "focus");
        // With no templateId argument the job gets an empty template id.
        EXPECT_EQ(all.back().template_id, "");
    }
    // Without chunk arguments the stored chunk size is 40000 and the overlap 1000.
    EXPECT_EQ(integer("SELECT chunk_size FROM transcript_chunks WHERE meeting_id = 'm1'"), 40000);
    EXPECT_EQ(integer("SELECT overlap FROM transcript_chunks WHERE meeting_id = 'm1'"), 1000);
}

TEST_F(SummaryCommands, StartErrors) {
    // Without a meetingId the process cannot be set up.
    auto failed = error("api_process_transcript",
                        {{"text", "t"}, {"model", "openai"}, {"modelName", "m"}, {"userNotesMarkdown", ""}});
    EXPECT_TRUE(failed.starts_with("Failed to initialize process: ")) << failed;
    // A chunkSize of 5000000000 is refused while the arguments are decoded, before anything is
    // stored.
    EXPECT_TRUE(error("api_process_transcript", {{"text", "t"}, {"model", "openai"}, {"modelName", "m"},
                                                 {"userNotesMarkdown", ""}, {"chunkSize", 5000000000LL}})
                    .starts_with("invalid args `chunkSize` for command `api_process_transcript`: "));
    // Neither failure launched a job.
    EXPECT_TRUE(jobs().empty());
}

TEST_F(SummaryCommands, StatusFollowsTheProcessRow) {
    auto idle = ok("api_get_summary", {{"meetingId", "m1"}});
    // Without a process row the status is idle at revision 1. The expected text also fixes the
    // reply's key order, which is not sorted.
    EXPECT_EQ(core::to_compact_text(idle),
              R"({"status":"idle","meetingName":"Standup","meeting_id":"m1","start":null,"end":null,"data":null,"error":null,"revision":1,"autoSummaryState":null})");
    // An unknown meeting still gets an answer, with a null name.
    EXPECT_EQ(ok("api_get_summary", {{"meetingId", "nobody"}})["meetingName"], nullptr);

    start();
    auto pending = ok("api_get_summary", {{"meetingId", "m1"}, {"authToken", "x"}});
    EXPECT_EQ(pending["status"], "PENDING");
    EXPECT_EQ(pending["autoSummaryState"], "running");
    // The start time is UTC text with an explicit +00:00 offset.
    EXPECT_TRUE(pending["start"].get<std::string>().ends_with("+00:00"));

    complete(R"({"markdown":"b","generated_at":"g"})");
    auto done = ok("api_get_summary", {{"meetingId", "m1"}});
    EXPECT_EQ(core::to_compact_text(done["data"]), R"({"generated_at":"g","markdown":"b"})");
    EXPECT_EQ(done["end"], "2026-03-01T10:00:00+00:00");

    complete("not json");
    velmaris::testing::LogCapture log;
    // Result text that does not parse gives null data and a log line, not an error.
    EXPECT_EQ(ok("api_get_summary", {{"meetingId", "m1"}})["data"], nullptr);
    EXPECT_TRUE(log.contains("Failed to parse summary result JSON: "));
    // A differently cased status holding a JSON string result also gives null data.
    run("UPDATE summary_processes SET status = 'Completed', result = '\"s\"' WHERE meeting_id = 'm1'");
    EXPECT_EQ(ok("api_get_summary", {{"meetingId", "m1"}})["data"], nullptr);
}

TEST_F(SummaryCommands, RevisionNumbersNeverGoDown) {
    start();
    // The snapshot takes the process's current revision, 1, as its number.
    EXPECT_EQ(ok("api_save_pre_regeneration_snapshot", {{"meetingId", "m1"}, {"markdown", "# A"}, {"summaryJson", Json::array({1})}}),
              (Json{{"message", "Snapshot saved successfully"}}));
    EXPECT_EQ(integer("SELECT revision FROM summary_revisions WHERE reason = 'pre_regeneration'"), 1);
    // Saving moves the process to 2 and stores the summary with its keys sorted.
    EXPECT_EQ(save(Json{{"b", 1}, {"a", 2}})["revision"], 2);
    EXPECT_EQ(text("SELECT content FROM summary_revisions WHERE revision = 2"), R"({"a":2,"b":1})");
    // A chat snapshot at the current revision takes over the stored row numbered 2, as both its
    // reason here and the restorable content below show.
    EXPECT_EQ(ok("save_pre_chat_modification_snapshot", {{"meetingId", "m1"}, {"contentJson", "{\"chat\":1}"}}),
              (Json{{"message", "Snapshot saved successfully"}}));
    EXPECT_EQ(text("SELECT reason FROM summary_revisions WHERE revision = 2"), "pre_chat_modification");
    // A base of 0, older than the current revision, still saves and gets 3.
    EXPECT_EQ(save(Json("three"), 0)["revision"], 3);

    // The cloud import may leave the process above every stored number.
    run("UPDATE summary_processes SET revision = 9 WHERE meeting_id = 'm1'");
    // The next number is one above the process counter, so 9 becomes 10, even though no stored
    // revision is that high.
    EXPECT_EQ(save(Json("ten"))["revision"], 10);
    EXPECT_EQ(integer("SELECT revision FROM summary_processes WHERE meeting_id = 'm1'"), 10);

    auto previous = ok("api_get_previous_summary_revision", {{"meetingId", "m1"}});
    // The restorable revision is the chat snapshot at 2, with its stored text parsed back into
    // JSON.
    EXPECT_EQ(previous, (Json{{"available", true}, {"content", Json{{"chat", 1}}}, {"revision", 2}}));
    EXPECT_EQ(save(Json("x"))["revision"], 11);

    // An unknown meeting fails with the database's own error text.
    EXPECT_EQ(error("api_save_meeting_summary", {{"meetingId", "none"}, {"summary", 1}, {"baseRevision", 1}}),
              "no rows returned by a query that expected to return at least one row");
    // A string baseRevision is refused while the arguments are decoded.
    EXPECT_TRUE(error("api_save_meeting_summary", {{"meetingId", "m1"}, {"summary", 1}, {"baseRevision", "1"}})
                    .starts_with("invalid args `baseRevision`"));
    EXPECT_TRUE(error("save_pre_chat_modification_snapshot", {{"meetingId", "none"}, {"contentJson", "{}"}})
                    .starts_with("Failed to save snapshot: "));
}

TEST_F(SummaryCommands, AStaleEditorSaveKeepsTheRegeneratedText) {
    start();
    complete(R"({"markdown":"first"})", "2026-03-01T10:00:00+00:00");
    EXPECT_EQ(save(Json{{"markdown", "edited first"}})["revision"], 2);
    // The page snapshots, a regeneration runs and completes later.
    ok("api_save_pre_regeneration_snapshot", {{"meetingId", "m1"}});
    // Dates the snapshot before the regeneration ends, at the current time, so the save sees a
    // regeneration that finished after the last snapshot.
    run("UPDATE summary_revisions SET created_at = '2026-03-01T10:05:00+00:00'");
    start();
    complete(R"({"markdown":"regenerated"})", database::DateTimeUtc::now().to_sql_text());
    // An editor opened before the regeneration saves its edit.
    auto saved = save(Json{{"markdown", "stale edit"}}, 2);
    // The save with base 2 first keeps the regenerated result as revision 3, then stores its own
    // edit as 4.
    EXPECT_EQ(saved["revision"], 4);
    EXPECT_EQ(text("SELECT content FROM summary_revisions WHERE revision = 3"), R"({"markdown":"regenerated"})");
    EXPECT_EQ(text("SELECT content FROM summary_revisions WHERE revision = 4"), R"({"markdown":"stale edit"})");
    // A later save of the same editor adds only its own revision.
    EXPECT_EQ(save(Json{{"markdown", "again"}}, 4)["revision"], 5);
    // Four rows, numbered 2 to 5, since the snapshot reused number 2.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM summary_revisions"), 4);
}

TEST_F(SummaryCommands, SnapshotsAndTheRestorableOne) {
    // With no process row there is nothing to restore.
    EXPECT_EQ(ok("api_get_previous_summary_revision", {{"meetingId", "m1"}}), (Json{{"available", false}}));
    // Without a process row and without editor content nothing is stored.
    ok("api_save_pre_regeneration_snapshot", {{"meetingId", "m1"}, {"markdown", "only one"}, {"summaryJson", nullptr}});
    // Nothing was stored, even though markdown was given.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM summary_revisions"), 0);
    // The chat snapshot stores text that is not JSON, at revision 0 because no process row exists.
    // Reading it back then fails to parse.
    ok("save_pre_chat_modification_snapshot", {{"meetingId", "m1"}, {"contentJson", "not json"}});
    EXPECT_EQ(integer("SELECT revision FROM summary_revisions"), 0);
    EXPECT_TRUE(error("api_get_previous_summary_revision", {{"meetingId", "m1"}})
                    .starts_with("Failed to parse snapshot content: "));
}

TEST_F(SummaryCommands, UserNotesRoundTrip) {
    EXPECT_EQ(ok("api_get_user_notes", {{"meetingId", "m1"}}),
              (Json{{"exists", false}, {"content_json", nullptr}, {"updated_at", nullptr}}));
    auto first = ok("api_save_user_notes", {{"meetingId", "m1"}, {"contentJson", Json::array({Json{{"type", "p"}, {"a", 1}}})}});
    const auto updated = first["updated_at"].get<std::string>();
    EXPECT_TRUE(updated.ends_with("+00:00"));
    // Stored with sorted keys.
    EXPECT_EQ(text("SELECT content_json FROM user_notes"), R"([{"a":1,"type":"p"}])");
    auto read = ok("api_get_user_notes", {{"meetingId", "m1"}, {"authToken", "t"}});
    EXPECT_EQ(read["exists"], true);
    EXPECT_EQ(read["updated_at"], updated);
    const auto id = text("SELECT id FROM user_notes");
    ok("api_save_user_notes", {{"meetingId", "m1"}, {"contentJson", nullptr}});
    // Saving null updates the existing row, which keeps its id.
    EXPECT_EQ(text("SELECT id FROM user_notes"), id);
    EXPECT_EQ(ok("api_get_user_notes", {{"meetingId", "m1"}})["content_json"], nullptr);
    run("UPDATE user_notes SET content_json = 'broken'");
    // Stored content that does not parse reads back as an empty array, not as null or an error.
    EXPECT_EQ(ok("api_get_user_notes", {{"meetingId", "m1"}})["content_json"], Json::array());
    // Saving for an unknown meeting fails.
    EXPECT_TRUE(error("api_save_user_notes", {{"meetingId", "none"}, {"contentJson", 1}})
                    .starts_with("Failed to save user notes: "));
}

}  // namespace
}  // namespace velmaris::summary
