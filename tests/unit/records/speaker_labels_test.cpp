/*
 * Tests how speakers are labelled. speaker_display_name picks a label from an optional names map
 * or from the identifier's shape. parse_speaker_names yields a map only for a non-empty JSON
 * object, and format_transcript_with_speakers joins rows into labelled lines.
 */
#include <gtest/gtest.h>

#include "core/json_reader.hpp"
#include "records/speaker_labels.hpp"

namespace velmaris::records {
namespace {

// Turns a test JSON object into SpeakerNames; the test JSON here is always well-formed.
std::optional<SpeakerNames> names(const char* json) { return *core::parse_json(json); }

struct LabelCase {
    const char* id;
    const char* names;  // nullptr: no map
    const char* label;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << '"' << c.id << '"'; }

class SpeakerLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(SpeakerLabel, ComesFromTheMapOrTheIdentifier) {
    const auto& c = GetParam();
    EXPECT_EQ(speaker_display_name(c.id, c.names ? names(c.names) : std::nullopt), c.label);
}

// Identifiers are trimmed, including an ideographic space or a tab, and looked up
// case-sensitively. Map values are trimmed too, and a blank or non-string value falls back to the
// identifier. Only exact SPEAKER_00 gives "You", and a single letter is uppercased. A trailing
// digit run that fits in 64 bits becomes the number, so x18446744073709551615 gives the largest
// u64 value. The 21-digit run in id123456789012345678901 does not fit, so that identifier is kept
// whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakerLabel,
    ::testing::Values(LabelCase{"SPEAKER_00", nullptr, "You"}, LabelCase{"SPEAKER_00", R"({"SPEAKER_00":"Anna"})", "Anna"},
                      LabelCase{" SPEAKER_00 ", R"({"SPEAKER_00":"  Anna  "})", "Anna"},
                      LabelCase{"SPEAKER_00", R"({"SPEAKER_00":"   "})", "You"},
                      LabelCase{"SPEAKER_00", R"({"SPEAKER_00":5})", "You"},
                      LabelCase{"SPEAKER_00", R"({"speaker_00":"Anna"})", "You"},
                      LabelCase{"\u3000SYSTEM_AUDIO\t", nullptr, "System Audio"},
                      LabelCase{"system_audio", nullptr, "Speaker system_audio"}, LabelCase{"b", nullptr, "Speaker B"},
                      LabelCase{"A", nullptr, "Speaker A"}, LabelCase{"ß", nullptr, "Speaker ß"},
                      LabelCase{"AB", nullptr, "Speaker AB"}, LabelCase{"7", nullptr, "Speaker 7"},
                      LabelCase{"SPEAKER_01", nullptr, "Speaker 1"}, LabelCase{"SPEAKER_10", nullptr, "Speaker 10"},
                      LabelCase{"SPEAKER_000", nullptr, "Speaker 0"}, LabelCase{"speaker_00", nullptr, "Speaker 0"},
                      LabelCase{"SPEAKER_1A", nullptr, "Speaker SPEAKER_1A"},
                      LabelCase{"guest", nullptr, "Speaker guest"},
                      LabelCase{"x18446744073709551615", nullptr, "Speaker 18446744073709551615"},
                      LabelCase{"id123456789012345678901", nullptr, "Speaker id123456789012345678901"},
                      LabelCase{"  ", nullptr, "Speaker "}));

TEST(ParseSpeakerNames, GivesAMapOnlyForANonEmptyObject) {
    // Blank text, an array, an empty object, null, trailing text, truncated input and a bare
    // string all give no map. Whitespace around an object is accepted.
    for (const char* text : {"", "   ", "[]", "{}", "null", R"({"A":"x"} tail)", R"({"A":)", "\"A\""})
        EXPECT_FALSE(parse_speaker_names(std::string(text)).has_value()) << text;
    EXPECT_FALSE(parse_speaker_names(std::nullopt).has_value());
    const auto map = parse_speaker_names(std::string(" {\"A\":\"Ann\"}\n"));
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->size(), 1u);
    EXPECT_EQ(map->at("A"), "Ann");
}

TEST(FormatTranscript, OneLinePerRowWithLabelsWhereThereIsASpeaker) {
    const std::vector<TranscriptLine> rows{{"SPEAKER_00", "Hello"}, {std::nullopt, "Noise"}, {"B", "Hi"}};
    // A row without a speaker prints only its text, and lines are joined by newlines with none
    // after the last.
    EXPECT_EQ(format_transcript_with_speakers(rows, std::nullopt), "You: Hello\nNoise\nSpeaker B: Hi");
}

TEST(FormatTranscript, KeepsTextAsStoredAndUsesTheMap) {
    // The speaker is trimmed and mapped, and a blank speaker counts as none. The text is kept
    // untrimmed, so an empty last row leaves the output ending in a newline.
    const std::vector<TranscriptLine> rows{{" A ", " padded "}, {"  ", "blank speaker"}, {"B", ""}, {std::nullopt, ""}};
    EXPECT_EQ(format_transcript_with_speakers(rows, names(R"({"A":"Ann"})")),
              "Ann:  padded \nblank speaker\nSpeaker B: \n");
    EXPECT_EQ(format_transcript_with_speakers({}, std::nullopt), "");
}

}  // namespace
}  // namespace velmaris::records
