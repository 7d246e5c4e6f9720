/*
 * Checks how a text message from the streaming service becomes a transcript update.
 * parse_turn_message turns the text into a turn or an error chain. transcript_update_for then
 * decides whether that turn yields an update and places its times on the session timeline using an
 * offset in seconds. speaker_from_label and utc_time_of_day supply the speaker and clock fields,
 * and numbering comes from the shared counter transcript_sequence, which one test resets.
 */
#include <gtest/gtest.h>

#include "cloud_streaming/turn_message.hpp"
#include "core/json.hpp"
#include "core/record.hpp"

namespace velmaris::cloud_streaming {
namespace {
using namespace std::chrono;

// Fails the calling test if the text does not parse. The fixed clock is 400 days plus 3723 s, and
// 3723 s is 1 h 2 min 3 s, so every update's timestamp reads 01:02:03.
std::optional<TranscriptUpdate> update_for(const std::string& text, double offset = 0) {
    auto turn = parse_turn_message(text);
    EXPECT_TRUE(turn) << text;
    if (!turn) return std::nullopt;
    return transcript_update_for(*turn, "meeting-7", offset, system_clock::time_point(seconds(3600 * 24 * 400 + 3723)));
}

TEST(TurnMessages, OnlyFinishedFormattedTurnsWithTextMakeUpdates) {
    struct Case {
        const char* message;
        bool makes_update;
    };
    // Every case here parses, as update_for requires. An update needs type exactly Turn, both
    // flags true and a non-blank transcript; a full-width space counts as blank, and a null or
    // missing transcript gives no update.
    const Case cases[] = {
        {R"({"type":"Turn","transcript":"Hi.","end_of_turn":true,"turn_is_formatted":true})", true},
        {R"({"type":"Turn","transcript":"Hi.","end_of_turn":true,"turn_is_formatted":false})", false},
        {R"({"type":"Turn","transcript":"Hi.","end_of_turn":true})", false},
        {R"({"type":"Turn","transcript":"Hi.","end_of_turn":false,"turn_is_formatted":true})", false},
        {R"({"type":"turn","transcript":"Hi.","end_of_turn":true,"turn_is_formatted":true})", false},
        {R"({"type":"Begin","id":"x"})", false},
        {R"({"type":"Turn","transcript":"   ","end_of_turn":true,"turn_is_formatted":true})", false},
        {R"({"type":"Turn","transcript":"\u3000","end_of_turn":true,"turn_is_formatted":true})", false},
        {R"({"type":"Turn","transcript":null,"end_of_turn":true,"turn_is_formatted":true})", false},
        {R"({"type":"Turn","end_of_turn":true,"turn_is_formatted":true,"other":[1,2]})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(update_for(c.message).has_value(), c.makes_update) << c.message;
}

// Each text fails to parse: not JSON, no type, a flag of the wrong type or null, a repeated key,
// or a word time given as a string. Each error has two messages, and the outermost names the Turn
// parse.
TEST(TurnMessages, InvalidMessagesAreParseErrors) {
    for (const char* text : {"not json", R"({"transcript":"x"})", R"({"type":"Turn","end_of_turn":"yes"})",
                             R"({"type":"Turn","end_of_turn":null})", R"({"type":"Turn","type":"Turn"})",
                             R"({"type":"Turn","words":[{"start":"1"}]})"}) {
        auto turn = parse_turn_message(text);
        ASSERT_FALSE(turn) << text;
        EXPECT_EQ(turn.error().outermost(), "parsing Turn JSON");
        EXPECT_EQ(turn.error().messages.size(), 2u);
    }
}

TEST(TurnMessages, WordTimesLandOnTheSessionTimeline) {
    struct Case {
        const char* words;
        double offset;
        double start;
        double end;
        double duration;
    };
    // Word times are milliseconds. Start is the first word's start and end the last word's end,
    // each divided by 1000 and added to the offset, so 1200 and 2100 at offset 10 give 11.2 and
    // 12.1. With no words every time is 0 whatever the offset, words without times give the offset
    // itself, and words out of order give a zero duration, not a negative one.
    const Case cases[] = {
        {R"([{"start":1200,"end":1500},{"start":1600,"end":2100}])", 10, 11.2, 12.1, 0.9},
        {R"([{"start":500,"end":900}])", 60, 60.5, 60.9, 0.4},
        {R"([])", 25, 0, 0, 0},
        {R"(null)", 25, 0, 0, 0},
        {R"([{"start":3000,"end":3500},{"start":1000,"end":1200}])", 0, 3.0, 1.2, 0},
        {R"([{"text":"x"}])", 2, 2, 2, 0},
    };
    for (const auto& c : cases) {
        const auto message = std::string(R"({"type":"Turn","transcript":"x","end_of_turn":true,"turn_is_formatted":true,"words":)") +
                             c.words + "}";
        auto update = update_for(message, c.offset);
        ASSERT_TRUE(update) << c.words;
        EXPECT_NEAR(update->audio_start_time, c.start, 1e-9) << c.words;
        EXPECT_NEAR(update->chunk_start_time, c.start, 1e-9) << c.words;
        EXPECT_NEAR(update->audio_end_time, c.end, 1e-9) << c.words;
        EXPECT_NEAR(update->duration, c.duration, 1e-9) << c.words;
    }
}

TEST(TurnMessages, SpeakerLabels) {
    struct Case {
        std::optional<std::string> label;
        std::optional<std::string> speaker;
    };
    // UNKNOWN is dropped in any letter case but only as an exact match: " unknown" with its
    // leading blank is kept, and labels are never trimmed. Blank, empty or absent labels give no
    // speaker.
    const Case cases[] = {
        {"B", "B"},          {"UNKNOWN", std::nullopt}, {"Unknown", std::nullopt}, {" unknown", " unknown"},
        {"   ", std::nullopt}, {"", std::nullopt},       {std::nullopt, std::nullopt}, {" A ", " A "},
    };
    for (const auto& c : cases) EXPECT_EQ(speaker_from_label(c.label), c.speaker) << c.label.value_or("<none>");
}

TEST(TurnMessages, UpdatesAreNumberedAndWrittenInTheirFixedForm) {
    // update_for in other tests advances the shared counter, so it is reset here. The blank turn
    // below takes no number, so the next update gets 1.
    transcript_sequence().store(0);
    auto first = update_for(R"({"type":"Turn","transcript":" Hello there. ","end_of_turn":true,"turn_is_formatted":true,"words":[{"start":1200,"end":1500}],"speaker_label":"A"})", 10);
    ASSERT_TRUE(update_for(R"({"type":"Turn","transcript":"  ","end_of_turn":true,"turn_is_formatted":true})") == std::nullopt);
    auto second = update_for(R"({"type":"Turn","transcript":"Bye","end_of_turn":true,"turn_is_formatted":true,"speaker_label":"unknown"})");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->sequence_id, 0u);
    EXPECT_EQ(second->sequence_id, 1u);
    // The text keeps its surrounding blanks and confidence is fixed at 0.95. The duration 11.5 −
    // 11.2 shows its floating-point error in full.
    EXPECT_EQ(core::to_compact_text(core::record::to_json(*first)),
              R"({"meeting_id":"meeting-7","text":" Hello there. ","timestamp":"01:02:03","source":"CloudStreaming",)"
              R"("sequence_id":0,"chunk_start_time":11.2,"is_partial":false,"confidence":0.95,"audio_start_time":11.2,)"
              R"("audio_end_time":11.5,"duration":0.3000000000000007,"speaker_id":"A"})");
    EXPECT_EQ(core::to_compact_text(core::record::to_json(*second)),
              R"({"meeting_id":"meeting-7","text":"Bye","timestamp":"01:02:03","source":"CloudStreaming",)"
              R"("sequence_id":1,"chunk_start_time":0.0,"is_partial":false,"confidence":0.95,"audio_start_time":0.0,)"
              R"("audio_end_time":0.0,"duration":0.0,"speaker_id":null})");
}

TEST(TurnMessages, TimeOfDayInUtc) {
    EXPECT_EQ(utc_time_of_day(system_clock::time_point(seconds(0))), "00:00:00");
    EXPECT_EQ(utc_time_of_day(system_clock::time_point(seconds(86399))), "23:59:59");
    // A time before the epoch gives 00:00:00 rather than wrapping to the previous day.
    EXPECT_EQ(utc_time_of_day(system_clock::time_point(seconds(-5))), "00:00:00");
}

}  // namespace
}  // namespace velmaris::cloud_streaming
