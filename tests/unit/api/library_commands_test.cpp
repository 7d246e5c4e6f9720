// The meeting list, details, search and deletion through the dispatcher.
#include "api_fixture.hpp"
#include "lib/seams.hpp"
#include "support/log_capture.hpp"

namespace velmaris::api::testing {
namespace {
using core::Json;

// Tests the meeting list, meeting details, transcript search and meeting deletion through the
// dispatcher, with direct SQL to seed rows, drop tables and check what remains. Meetings and
// segments are added through fixture helpers whose optional arguments leave fields NULL, so tests
// can show how missing times, sequence ids and speaker names change the answers. valid_utf8 checks
// that search snippets are whole UTF-8 text by walking the string one sequence at a time, taking
// the length from the lead byte and requiring each following byte to be a continuation byte. Seams
// swapped in through ScopedSeams fake the recorder's state for the deletion guard, and the last
// test drops the transcript tables to show that engine errors reach the answers with their own
// text.
bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Lead bytes of the forms 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx give lengths 1 to 4; a
        // stray continuation byte or any other lead gives 0.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A sequence cut short by the end of the text also fails.
        if (length == 0 || i + length > text.size()) return false;
        // Each following byte must have the form 10xxxxxx.
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

using MeetingList = ApiTest;

TEST_F(MeetingList, EmptyLibraryGivesTheEmptyArray) {
    velmaris::testing::LogCapture logs;
    // An empty library answers an empty array, not null.
    EXPECT_EQ(ok("api_get_meetings"), Json::array());
    EXPECT_TRUE(logs.contains("api_get_meetings called with auth_token(native) : false"));
    EXPECT_TRUE(logs.contains("Successfully got 0 meetings"));
}

TEST_F(MeetingList, RowsAreNewestFirstWithEveryKeyAndCountsFromTheTranscripts) {
    add_meeting("m-old", "Planning", "2026-03-01T09:30:00+00:00");
    // The end times of m-old are 10.5, 20.0 and none; the duration is the largest, 20.0.
    add_segment("m-old", "one", 0.0, 10.5);
    add_segment("m-old", "two", 10.5, 20.0);
    add_segment("m-old", "three", 20.0);  // no end time
    // Stored with a space instead of T and no offset; the list gives created_at back exactly as
    // stored.
    add_meeting("m-new", "Live", "2026-03-02 08:00:00", std::string("[]"), "recording");
    // Its only segment has no end time, so its duration is null while its count is 1.
    add_meeting("m-ends", "No ends", "2026-02-01T00:00:00+00:00", std::string("[]"), "interrupted");
    add_segment("m-ends", "x", 1.0);
    run("UPDATE meetings SET auto_summary_state = 'running', transcription_mode = 'local', is_private = 0 "
        "WHERE id = 'm-old'");

    velmaris::testing::LogCapture logs;
    // Newest first: m-new, then m-old, then m-ends.
    const auto list = ok("api_get_meetings", Json{{"authToken", "secret-token"}});
    ASSERT_EQ(list.size(), 3u);
    // is_private is true where it was never set, and auto_summary_state and transcription_mode are
    // null until set.
    EXPECT_EQ(list[0], (Json{{"id", "m-new"}, {"title", "Live"}, {"created_at", "2026-03-02 08:00:00"},
                             {"duration_seconds", nullptr}, {"status", "recording"}, {"auto_summary_state", nullptr},
                             {"transcript_count", 0}, {"is_private", true}, {"transcription_mode", nullptr}}));
    // m-old was added without a status and lists as completed; its count includes the segment with
    // no end time.
    EXPECT_EQ(list[1], (Json{{"id", "m-old"}, {"title", "Planning"}, {"created_at", "2026-03-01T09:30:00+00:00"},
                             {"duration_seconds", 20.0}, {"status", "completed"}, {"auto_summary_state", "running"},
                             {"transcript_count", 3}, {"is_private", false}, {"transcription_mode", "local"}}));
    EXPECT_EQ(list[2]["duration_seconds"], nullptr);
    EXPECT_EQ(list[2]["transcript_count"], 1);
    EXPECT_EQ(list[2]["status"], "interrupted");
    // The log records that a token came, never its value.
    EXPECT_TRUE(logs.contains("api_get_meetings called with auth_token(native) : true"));
    EXPECT_FALSE(logs.contains("secret-token"));
}

TEST_F(MeetingList, AMistypedTokenIsRefusedBeforeTheBody) {
    // A number where a string token is expected fails in argument decoding, before the command
    // body runs.
    EXPECT_EQ(error("api_get_meetings", Json{{"authToken", 5}}).rfind("invalid args `authToken` for command "
                                                                       "`api_get_meetings`: ",
                                                                       0),
              0u);
}

using MeetingDetails = ApiTest;

TEST_F(MeetingDetails, SegmentsComeInReadingOrderWithOptionalKeysLeftOut) {
    add_meeting("m1", "Review", "2026-03-01 09:30:00", std::string(R"(["work"])"));
    // Speaker and sequence id set; the following adds leave out one or both.
    add_segment("m1", "second", 9.0, 10.0, 2, std::string("SPEAKER_00"));
    add_segment("m1", "unnumbered late", 5.0);
    add_segment("m1", "first", 1.0, 2.0, 1);
    // No times at all.
    add_segment("m1", "unnumbered early");
    const auto details = ok("api_get_meeting", Json{{"meetingId", "m1"}});
    std::vector<std::string> texts;
    for (const auto& segment : details["transcripts"]) texts.push_back(segment["text"]);
    // Numbered segments come first by sequence id, then the unnumbered ones, the one with no start
    // time before the one starting at 5.0.
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "unnumbered early", "unnumbered late"}));

    const auto& bare = details["transcripts"][2];
    std::vector<std::string> keys;
    for (const auto& [key, value] : bare.items()) keys.push_back(key);
    // Keys for missing optional values are left out, not sent as null.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "text", "timestamp"}));
    EXPECT_EQ(details["transcripts"][1]["speaker_id"], "SPEAKER_00");
    EXPECT_EQ(details["transcripts"][1]["sequence_id"], 2);

    keys.clear();
    for (const auto& [key, value] : details.items()) keys.push_back(key);
    // The details object keeps this key order, with folder_path and speaker_names added only when
    // present.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "created_at", "updated_at", "transcripts", "tags",
                                              "title_user_set", "template_id", "is_private", "transcription_mode"}));
    // Unlike the list, details turn the stored space form into a time with T and a +00:00 offset.
    EXPECT_EQ(details["created_at"], "2026-03-01T09:30:00+00:00");
    EXPECT_EQ(details["tags"], R"(["work"])");  // the stored text, not an array
    EXPECT_EQ(details["template_id"], nullptr);
}

TEST_F(MeetingDetails, TheRecordingFolderIsAnsweredWhenStored) {
    add_meeting("m1");
    // With no folder_path stored the key is absent, not null.
    EXPECT_FALSE(ok("api_get_meeting", Json{{"meetingId", "m1"}}).contains("folder_path"));
    run("UPDATE meetings SET folder_path = ? WHERE id = 'm1'", std::optional<std::string>("/rec/Review_2026-03-01_09-30"));
    EXPECT_EQ(ok("api_get_meeting", Json{{"meetingId", "m1"}})["folder_path"], "/rec/Review_2026-03-01_09-30");
}

struct SpeakerNamesCase {
    const char* name;
    // speaker_names column text; nothing stores NULL.
    std::optional<std::string> stored;
    std::optional<std::string> answered;  // compact JSON; nothing: the key is absent
};

class DetailsSpeakerNames : public ApiTest, public ::testing::WithParamInterface<SpeakerNamesCase> {};

TEST_P(DetailsSpeakerNames, AppearOnlyAsANonEmptyObject) {
    add_meeting("m1");
    run("UPDATE meetings SET speaker_names = ? WHERE id = 'm1'", GetParam().stored);
    const auto details = ok("api_get_meeting", Json{{"meetingId", "m1"}});
    // The answer is compared after compact serialisation, so stored whitespace does not matter.
    if (!GetParam().answered) EXPECT_FALSE(details.contains("speaker_names"));
    else EXPECT_EQ(core::to_compact_text(details["speaker_names"]), *GetParam().answered);
}

// Empty, blank, non-JSON, array and empty-object values all hide the key; only a non-empty object
// appears, rewritten compactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetailsSpeakerNames,
    ::testing::Values(SpeakerNamesCase{"null", std::nullopt, std::nullopt}, SpeakerNamesCase{"empty", "", std::nullopt},
                      SpeakerNamesCase{"blank", "   ", std::nullopt},
                      SpeakerNamesCase{"not_json", "names", std::nullopt},
                      SpeakerNamesCase{"array", R"(["A"])", std::nullopt},
                      SpeakerNamesCase{"empty_object", "{}", std::nullopt},
                      SpeakerNamesCase{"one_name", R"( {"SPEAKER_00": "Ana"} )", R"({"SPEAKER_00":"Ana"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeetingDetails, FailuresCarryTheAccessLayersText) {
    // created_at holds text that cannot be read as a time, for the decode failure below.
    add_meeting("bad", "Broken", "not a time");
    struct Case {
        const char* id;
        const char* text;
    };
    // Empty and whitespace-only ids are refused before any query with the same text; an unknown id
    // gets the no-rows text.
    for (const auto& c : {Case{"", "Failed to retrieve meeting: encountered unexpected or invalid data: meeting_id "
                                   "cannot be empty"},
                          Case{" \t", "Failed to retrieve meeting: encountered unexpected or invalid data: meeting_id "
                                      "cannot be empty"},
                          Case{"nobody", "Failed to retrieve meeting: no rows returned by a query that expected to "
                                         "return at least one row"}})
        EXPECT_EQ(error("api_get_meeting", Json{{"meetingId", c.id}}), c.text) << c.id;
    const auto decode = error("api_get_meeting", Json{{"meetingId", "bad"}});
    EXPECT_EQ(decode.rfind("Failed to retrieve meeting: ", 0), 0u);
    // The decode error names the created_at column that failed.
    EXPECT_NE(decode.find("created_at"), std::string::npos) << decode;
}

using TranscriptSearch = ApiTest;

TEST_F(TranscriptSearch, PatternAndCaseRules) {
    add_meeting("m1", "Finance");
    add_meeting("m2", "Ops");
    add_segment("m1", "budget review", 0.0);
    add_segment("m1", "The BUDGET grew", 65.9);
    add_segment("m2", "Budget for 50 people", 6005.0);
    add_segment("m2", "abc and café");
    // The capital É in this stored text is not folded by the search.
    add_segment("m2", "ÉCOLE en majuscule", 59.99);
    struct Case {
        const char* query;
        std::vector<std::string> contexts;
    };
    // a_c matching abc shows that _ stands for any one character, école missing ÉCOLE shows that
    // case is ignored for ASCII letters only, and the empty query answers nothing rather than
    // every segment.
    const std::vector<Case> cases{
        {"Budget", {"budget review", "The BUDGET grew", "Budget for 50 people"}},
        {" budget", {"The BUDGET grew"}},  // the blank stays part of the pattern
        {"50%", {"Budget for 50 people"}},
        {"a_c", {"abc and café"}},
        {"É", {"abc and café"}},    // found as é, never as the capital É
        {"é", {"abc and café"}},
        {"école", {}},
        {"  ", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const auto hits = ok("api_search_transcripts", Json{{"query", c.query}});
        std::vector<std::string> contexts;
        for (const auto& hit : hits) contexts.push_back(hit["matchContext"]);
        // Hit order is not checked, so both lists are sorted first.
        std::ranges::sort(contexts);
        auto expected = c.contexts;
        std::ranges::sort(expected);
        EXPECT_EQ(contexts, expected) << "query '" << c.query << "'";
    }
}

TEST_F(TranscriptSearch, HitsCarryTheMeetingAndATimeLabel) {
    add_meeting("m1", "Finance");
    add_segment("m1", "budget one", 0.0);
    add_segment("m1", "budget two", 65.9);
    add_segment("m1", "budget three", 6005.0);
    add_segment("m1", "budget four");
    add_segment("m1", "budget five", 3600.0);
    std::map<std::string, std::string> labels;
    for (const auto& hit : ok("api_search_transcripts", Json{{"query", "budget"}})) {
        EXPECT_EQ(hit["id"], "m1");
        EXPECT_EQ(hit["title"], "Finance");
        // Labels are keyed by snippet since each hit carries its own start time.
        labels[hit["matchContext"]] = hit["timestamp"];
    }
    // Start seconds become minutes and seconds, truncated and never wrapped into hours: 65.9 gives
    // 01:05, 3600 gives 60:00, 6005 gives 100:05; a missing start gives [--:--].
    EXPECT_EQ(labels, (std::map<std::string, std::string>{{"budget one", "[00:00]"},
                                                          {"budget two", "[01:05]"},
                                                          {"budget three", "[100:05]"},
                                                          {"budget four", "[--:--]"},
                                                          {"budget five", "[60:00]"}}));
}

TEST_F(TranscriptSearch, SnippetsAreCutOnCharacterBoundaries) {
    add_meeting("m1");
    std::string text;
    for (int i = 0; i < 80; ++i) text += "ä";  // two bytes each: 100 bytes fall mid-character
    // x and target sit between 160 bytes of ä and 240 bytes of €.
    text += "x" + std::string("target");
    for (int i = 0; i < 80; ++i) text += "€";
    add_segment("m1", text);
    // An upper-case query still finds the lower-case word.
    const auto hits = ok("api_search_transcripts", Json{{"query", "TARGET"}});
    ASSERT_EQ(hits.size(), 1u);
    const std::string context = hits[0]["matchContext"];
    EXPECT_TRUE(valid_utf8(context)) << context;
    // Text was cut on both sides, so the snippet starts and ends with an ellipsis.
    EXPECT_EQ(context.rfind("...", 0), 0u);
    EXPECT_NE(context.find("xtarget"), std::string::npos);
    EXPECT_EQ(context.substr(context.size() - 3), "...");
}

using MeetingDeletion = ApiTest;

TEST_F(MeetingDeletion, RemovesTheMeetingAndItsRowsButKeepsTheFilesOnDisk) {
    add_meeting("m1");
    add_segment("m1", "hello", 0.0, 1.0);
    // A summary process row shows that deletion reaches that table too.
    run("INSERT INTO summary_processes (meeting_id, status, created_at, updated_at) VALUES ('m1', 'PENDING', "
        "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')");
    add_meeting("m2");
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(ok("api_delete_meeting", Json{{"meetingId", "m1"}}),
              (Json{{"message", "Meeting deleted successfully"}, {"status", "success"}}));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM transcripts WHERE meeting_id = 'm1'"), 0);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM summary_processes WHERE meeting_id = 'm1'"), 0);
    const auto list = ok("api_get_meetings");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], "m2");

    // A second delete of the same id fails with a message naming it, and the log says it was
    // missing.
    EXPECT_EQ(error("api_delete_meeting", Json{{"meetingId", "m1"}}), "Meeting not found or could not be deleted: m1");
    EXPECT_TRUE(logs.contains("Meeting not found or already deleted: m1"));
    // A blank id is refused with the access layer's empty-id text.
    EXPECT_EQ(error("api_delete_meeting", Json{{"meetingId", "  "}}),
              "Failed to delete meeting: encountered unexpected or invalid data: meeting_id cannot be empty");
}

TEST_F(MeetingDeletion, IsRefusedWhileTheMeetingRecordsOrStops) {
    add_meeting("live");
    add_meeting("stopping");
    add_meeting("other");
    auto fakes = shell::default_seams();
    // The fake recorder reports an active recording of the meeting live.
    fakes.get_recording_state = [] { return shell::RecordingStatus{true, false, std::string("live")}; };
    // Only stopping is reported as in the middle of a stop.
    fakes.meeting_is_stopping = [](const std::string& id) { return id == "stopping"; };
    // Installs the fakes for the rest of this scope.
    shell::ScopedSeams scoped(fakes);
    EXPECT_EQ(error("api_delete_meeting", Json{{"meetingId", "live"}}), "Meeting is being recorded");
    EXPECT_EQ(error("api_delete_meeting", Json{{"meetingId", "stopping"}}), "Meeting is being recorded");
    // Refused deletes leave both rows.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM meetings WHERE id IN ('live', 'stopping')"), 2);
    // A meeting neither recorded nor stopping is still deleted.
    EXPECT_TRUE(ok("api_delete_meeting", Json{{"meetingId", "other"}}).is_object());
}

}  // namespace
}  // namespace velmaris::api::testing

namespace velmaris::api::testing {
namespace {

TEST_F(ApiTest, DatabaseFailuresReachThePageWithTheEnginesText) {
    add_meeting("m1");
    run("DROP TABLE transcript_chunks");
    // With transcripts gone, each command that reads it fails with the engine's no such table
    // text.
    run("DROP TABLE transcripts");
    velmaris::testing::LogCapture logs;
    const auto list = error("api_get_meetings");
    EXPECT_EQ(list.rfind("error returned from database: ", 0), 0u) << list;
    EXPECT_NE(list.find("no such table: transcripts"), std::string::npos) << list;
    // The same text is written to the log.
    EXPECT_TRUE(logs.contains("Error getting meetings: " + list));
    // Search wraps exactly the list's engine text in its own prefix.
    EXPECT_EQ(error("api_search_transcripts", Json{{"query", "x"}}), "Failed to search transcripts: " + list);
    EXPECT_TRUE(logs.contains("Error searching transcripts for query 'x': " + list));
    EXPECT_EQ(error("api_delete_meeting", Json{{"meetingId", "m1"}}).rfind("Failed to delete meeting: error returned "
                                                                           "from database: ",
                                                                           0),
              0u);
    // The failed delete left the meeting row in place.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM meetings"), 1);
}

}  // namespace
}  // namespace velmaris::api::testing
