// Meeting edits and speaker names through the dispatcher.
#include "api_fixture.hpp"
#include "support/log_capture.hpp"

namespace velmaris::api::testing {
namespace {
using core::Json;

// Exercises the meeting edit commands and the speaker-name commands through the dispatcher,
// checking both the answers and the stored rows with direct SQL. The recurring check is whether a
// command rewrites updated_at: add_meeting leaves it at kCreated, so an unequal value afterwards
// proves the row was written. Speaker names use a table of merge cases, each giving the stored
// column before, the update sent, the column after and the answer. Unknown meetings fail in some
// commands and are silently ignored in others, and the tests pin down which.
constexpr const char* kCreated = "2026-03-01T09:30:00+00:00";

using MeetingEdits = ApiTest;

// The title is the same as before, yet the save still sets title_user_set and rewrites updated_at.
TEST_F(MeetingEdits, TitleSetsTheUserFlagAndMovesUpdatedAtEvenWhenUnchanged) {
    add_meeting("m1", "Weekly sync");
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(ok("api_save_meeting_title", Json{{"meetingId", "m1"}, {"title", "Weekly sync"}}),
              (Json{{"message", "Meeting title saved successfully"}}));
    EXPECT_EQ(integer("SELECT title_user_set FROM meetings WHERE id = 'm1'"), 1);
    EXPECT_NE(text("SELECT updated_at FROM meetings WHERE id = 'm1'"), kCreated);
    EXPECT_TRUE(logs.contains("api_save_meeting_title called for meeting_id: m1, auth_token: false"));

    // An empty title is stored as empty, and a null authToken is accepted like an absent one.
    ok("api_save_meeting_title", Json{{"meetingId", "m1"}, {"title", ""}, {"authToken", nullptr}});
    EXPECT_EQ(text("SELECT title FROM meetings WHERE id = 'm1'"), "");
    EXPECT_EQ(error("api_save_meeting_title", Json{{"meetingId", "nobody"}, {"title", "x"}}),
              "No meeting found with id nobody");
}

TEST_F(MeetingEdits, TemplateMovesUpdatedAtAndTranscriptionModeDoesNot) {
    add_meeting("m1");
    // A new meeting has no template, so the answer is null.
    EXPECT_EQ(ok("get_meeting_template", Json{{"meetingId", "m1"}}), nullptr);
    EXPECT_EQ(ok("set_meeting_transcription_mode", Json{{"meetingId", "m1"}, {"mode", "cloud"}}), nullptr);
    EXPECT_EQ(text("SELECT transcription_mode FROM meetings WHERE id = 'm1'"), "cloud");
    // Setting the transcription mode leaves updated_at at its creation value.
    EXPECT_EQ(text("SELECT updated_at FROM meetings WHERE id = 'm1'"), kCreated);

    // The template id is stored without checking that such a template exists, and setting it moves
    // updated_at.
    EXPECT_EQ(ok("set_meeting_template", Json{{"meetingId", "m1"}, {"templateId", "no_such_template"}}), nullptr);
    EXPECT_EQ(ok("get_meeting_template", Json{{"meetingId", "m1"}}), "no_such_template");
    EXPECT_NE(text("SELECT updated_at FROM meetings WHERE id = 'm1'"), kCreated);

    // Unknown meetings: nothing changes, nothing fails.
    EXPECT_EQ(ok("set_meeting_template", Json{{"meetingId", "nobody"}, {"templateId", "x"}}), nullptr);
    EXPECT_EQ(ok("set_meeting_transcription_mode", Json{{"meetingId", "nobody"}, {"mode", "local"}}), nullptr);
    EXPECT_EQ(ok("get_meeting_template", Json{{"meetingId", "nobody"}}), nullptr);
    // A null templateId is refused during argument decoding, before any lookup.
    EXPECT_EQ(error("set_meeting_template", Json{{"meetingId", "m1"}, {"templateId", nullptr}})
                  .rfind("invalid args `templateId`", 0),
              0u);
}

TEST_F(MeetingEdits, CleanedTextReachesOnlyANumberedSegment) {
    add_meeting("m1");
    // Segment with sequence id 3; the update finds the row by meeting and sequence id.
    add_segment("m1", "raw words", 0.0, 1.0, 3);
    EXPECT_EQ(ok("api_update_transcript_cleaned_text",
                 Json{{"meetingId", "m1"}, {"sequenceId", 3}, {"cleanedText", "Clean words."}}),
              true);
    EXPECT_EQ(text("SELECT cleaned_text FROM transcripts WHERE sequence_id = 3"), "Clean words.");
    // Only cleaned_text changes; the original transcript text is kept.
    EXPECT_EQ(text("SELECT transcript FROM transcripts WHERE sequence_id = 3"), "raw words");
    // No segment has sequence id 4, so the answer is false rather than an error.
    EXPECT_EQ(ok("api_update_transcript_cleaned_text",
                 Json{{"meetingId", "m1"}, {"sequenceId", 4}, {"cleanedText", "x"}}),
              false);
    // A fraction or a numeric string is not an integer sequence id and is refused by argument
    // decoding.
    for (const auto& bad : {Json(3.5), Json("3")})
        EXPECT_EQ(error("api_update_transcript_cleaned_text",
                        Json{{"meetingId", "m1"}, {"sequenceId", bad}, {"cleanedText", "x"}})
                      .rfind("invalid args `sequenceId`", 0),
                  0u);
}

// One row of the merge table; name also becomes the generated test name.
struct MergeCase {
    const char* name;
    // speaker_names text before the call; nothing means NULL.
    std::optional<std::string> stored;
    // The speakerNames object sent with the command.
    Json updates;
    std::optional<std::string> stored_after;  // compact text; nothing: NULL
    // The object the command must answer, which mirrors what it stored.
    Json answer;
};

class SpeakerNameMerge : public ApiTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(SpeakerNameMerge, StoresTheMergedObjectAndAnswersIt) {
    const auto& c = GetParam();
    add_meeting("m1");
    // Puts the case's starting text, or NULL, in the speaker_names column.
    run("UPDATE meetings SET speaker_names = ? WHERE id = 'm1'", c.stored);
    EXPECT_EQ(ok("api_set_speaker_names", Json{{"meetingId", "m1"}, {"speakerNames", c.updates}}), c.answer);
    EXPECT_EQ(text("SELECT speaker_names FROM meetings WHERE id = 'm1'"), c.stored_after);
    EXPECT_NE(text("SELECT updated_at FROM meetings WHERE id = 'm1'"), kCreated);  // written on every call
}

// Labels and names are trimmed; an empty, blank or null name removes the label, and an emptied
// object is stored as NULL while the answer is {}. Blank labels and non-string names are ignored,
// labels are case-sensitive, stored text that is not JSON counts as empty, stored non-string
// values stay, and " A" collides with "A" after trimming so the value listed after it, y, is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakerNameMerge,
    ::testing::Values(
        MergeCase{"first_name", std::nullopt, Json{{"A", "Alice"}}, R"({"A":"Alice"})", Json{{"A", "Alice"}}},
        MergeCase{"trimmed", std::nullopt, Json{{" A ", "  Alice "}}, R"({"A":"Alice"})", Json{{"A", "Alice"}}},
        MergeCase{"empty_name_clears", R"({"A":"x"})", Json{{"A", ""}}, std::nullopt, Json::object()},
        MergeCase{"blank_name_clears", R"({"A":"x"})", Json{{"A", "   "}}, std::nullopt, Json::object()},
        MergeCase{"null_clears", R"({"A":"x"})", Json{{"A", nullptr}}, std::nullopt, Json::object()},
        MergeCase{"blank_key_skipped", R"({"A":"x"})", Json{{"  ", "Bob"}}, R"({"A":"x"})", Json{{"A", "x"}}},
        MergeCase{"other_types_skipped", R"({"A":"x"})", Json{{"A", 7}, {"B", true}, {"C", Json::array()}},
                  R"({"A":"x"})", Json{{"A", "x"}}},
        MergeCase{"later_key_wins", std::nullopt, Json{{" A", "x"}, {"A", "y"}}, R"({"A":"y"})", Json{{"A", "y"}}},
        MergeCase{"case_sensitive", R"({"A":"x"})", Json{{"a", "low"}}, R"({"A":"x","a":"low"})",
                  Json{{"A", "x"}, {"a", "low"}}},
        MergeCase{"stored_not_json", "garbage", Json{{"B", "Bob"}}, R"({"B":"Bob"})", Json{{"B", "Bob"}}},
        MergeCase{"foreign_value_kept", R"({"B":7})", Json{{"A", "Alice"}}, R"({"A":"Alice","B":7})",
                  Json{{"A", "Alice"}, {"B", 7}}},
        MergeCase{"rewritten_compact", R"({ "A" : "x" })", Json::object(), R"({"A":"x"})", Json{{"A", "x"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApiTest, SpeakerNameErrors) {
    add_meeting("m1");
    // Null, an array and a string are all refused with the same message, and the meeting row is
    // not written.
    for (const auto& bad : {Json(nullptr), Json::array(), Json("A")})
        EXPECT_EQ(error("api_set_speaker_names", Json{{"meetingId", "m1"}, {"speakerNames", bad}}),
                  "speaker_names must be a JSON object of {label: name|null}");
    EXPECT_EQ(text("SELECT updated_at FROM meetings WHERE id = 'm1'"), kCreated);
    // Leaving out speakerNames fails at argument decoding.
    EXPECT_EQ(error("api_set_speaker_names", Json{{"meetingId", "m1"}}).rfind("invalid args `speakerNames`", 0), 0u);
    EXPECT_EQ(error("api_set_speaker_names", Json{{"meetingId", "nobody"}, {"speakerNames", Json{{"A", "x"}}}}),
              "Meeting not found: nobody");
    // Reading the names of an unknown meeting passes the database layer's no-rows text through.
    EXPECT_EQ(error("api_get_speaker_names", Json{{"meetingId", "nobody"}}),
              "Failed to get speaker names: no rows returned by a query that expected to return at least one row");
    // Blank text, non-JSON, an array and an empty object all read as null.
    for (const char* stored : {"  ", "nope", "[]", "{}"}) {
        run("UPDATE meetings SET speaker_names = ? WHERE id = 'm1'", stored);
        EXPECT_EQ(ok("api_get_speaker_names", Json{{"meetingId", "m1"}}), nullptr) << stored;
    }
    run(R"(UPDATE meetings SET speaker_names = '{"SPEAKER_00":"Ana"}' WHERE id = 'm1')");
    EXPECT_EQ(ok("api_get_speaker_names", Json{{"meetingId", "m1"}}), (Json{{"SPEAKER_00", "Ana"}}));
}

}  // namespace
}  // namespace velmaris::api::testing
