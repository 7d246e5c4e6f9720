/*
 * Tests for the transcript repository. Two pure helpers are checked directly: match_context cuts a
 * snippet around the first case-insensitive match, and time_label turns a start offset in seconds
 * into a minutes:seconds label. The fixture tests insert transcript segments and check which ones
 * search_transcripts returns. They also check that its hits carry the meeting title, the snippet
 * and the time label. The last test runs each case twice, once through the repository and once
 * through a direct LOWER(...) LIKE query, and holds both to the same expected answer.
 */
#include "database/repositories/transcript.hpp"

#include <gtest/gtest.h>

#include "core/unicode.hpp"
#include "database/sql/value.hpp"
#include "unit/database/repositories/repository_fixture.hpp"

namespace velmaris::database::repositories {
namespace {

using testing::RepositoryTest;

// The result's byte length is the piece's byte length times the count, so repeat("😀", 3) is 12
// bytes.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The window is 100 bytes on each side of the first match. In the 400-byte text the match starts
// at byte 150, so the snippet is bytes 50 to 255 (100 + 5 + 100), with "..." on each side that was
// cut.
TEST(TranscriptMatchContext, CutsOneHundredBytesAroundTheFirstMatch) {
    const auto long_text = repeat("a", 150) + "Query" + repeat("b", 245);  // 400 bytes
    const auto short_text = repeat("x", 40) + "query" + repeat("y", 45);  // 90 bytes
    // Without a match the text is cut to its start, 200 of its 250 characters, with no ellipsis.
    const auto plain = repeat("c", 250);
    struct Case {
        std::string text, query, expected;
    };
    const Case cases[] = {
        {long_text, "qUeRy", "..." + long_text.substr(50, 205) + "..."},
        {short_text, "QUERY", short_text},
        {plain, "absent", repeat("c", 200)},
        {"short", "absent", "short"},
        {repeat("a", 100) + "query", "query", repeat("a", 100) + "query"},
        {repeat("a", 101) + "query", "query", "..." + repeat("a", 100) + "query"},
    };
    for (const auto& c : cases) EXPECT_EQ(TranscriptsRepository::match_context(c.text, c.query), c.expected);
}

// Text without a match keeps its first 200 characters, not bytes: for "😀" that is 800 bytes.
TEST(TranscriptMatchContext, SnippetsOfMultiByteTextAreValidUtf8) {
    // Window bounds land inside two-, three- and four-byte characters for
    // some of these lengths; every snippet must still be whole characters.
    for (const std::string_view filler : {"ж", "€", "😀", "é"}) {
        // Trying 70 prefix lengths makes the match offset fall on every remainder of the filler's
        // byte width, so the window edges land mid-character in some cases.
        for (std::size_t before = 0; before < 70; ++before) {
            const auto text = repeat(filler, before) + "Target" + repeat(filler, 60);
            const auto snippet = TranscriptsRepository::match_context(text, "target");
            std::string problem;
            // The problem string receives a description of the first invalid sequence, printed on
            // failure.
            EXPECT_TRUE(sql::is_valid_utf8(snippet, &problem)) << filler << " x" << before << ": " << problem;
            EXPECT_NE(snippet.find("Target"), std::string::npos);
        }
        const auto unmatched = TranscriptsRepository::match_context(repeat(filler, 300), "zzz");
        EXPECT_EQ(unmatched, repeat(filler, 200));
    }
}

TEST(TranscriptMatchContext, MatchPositionSurvivesLowerCasingThatGrowsTheText) {
    // "İ" is two bytes and lower-cases to three; the match must still be
    // found where it stands in the text as given.
    const auto text = repeat("İ", 60) + "needle" + repeat("z", 150);
    const auto snippet = TranscriptsRepository::match_context(text, "NEEDLE");
    EXPECT_TRUE(sql::is_valid_utf8(snippet));
    // The match is at byte 120 of the text as given, so 100 bytes back is 50 "İ" characters; a
    // position taken from the lowered text would be 60 bytes further on and cut elsewhere.
    EXPECT_EQ(snippet, "..." + repeat("İ", 50) + "needle" + repeat("z", 100) + "...");
}

// Fractions are dropped (65.9 gives 01:05), minutes are not capped at 59 or 99, negative values
// read as zero, and a missing time gives "[--:--]". For 1e12 the label is 71582788 × 60 + 15 =
// 4294967295 seconds, the largest 32-bit unsigned value, so larger inputs stop there.
TEST(TranscriptTimeLabel, MinutesAndSecondsOfTheStartTime) {
    const std::pair<std::optional<double>, std::string> cases[] = {
        {0.0, "[00:00]"},       {65.9, "[01:05]"},         {125.7, "[02:05]"},
        {6000.0, "[100:00]"},   {6005.0, "[100:05]"},      {-3.5, "[00:00]"},
        {1e12, "[71582788:15]"}, {std::nullopt, "[--:--]"},
    };
    for (const auto& [seconds, label] : cases) EXPECT_EQ(TranscriptsRepository::time_label(seconds), label);
}

// The fixture adds nothing; each test creates its own meetings and segments.
class TranscriptSearchTest : public RepositoryTest {};

TEST_F(TranscriptSearchTest, FindsSegmentsRegardlessOfAsciiCase) {
    add_meeting("m1", "Budget review");
    add_meeting("m2", "Standup");
    const std::tuple<const char*, const char*, const char*, std::optional<double>> segments[] = {
        {"s1", "m1", "the budget is tight", 65.0},
        {"s2", "m1", "BUDGET again", std::nullopt},
        {"s3", "m2", "no money talk", 1.0},
        {"s4", "m2", "Budget", 130.2},
    };
    // s2 has no audio_start_time, so its label is "[--:--]"; s4's 130.2 seconds become "[02:10]".
    for (const auto& [id, meeting, words, start] : segments)
        run("INSERT INTO transcripts (id, meeting_id, transcript, timestamp, audio_start_time) VALUES (?, ?, ?, 't', ?)",
            id, meeting, words, start);

    auto hits = TranscriptsRepository::search_transcripts(pool(), "Budget");
    ASSERT_TRUE(hits) << hits.error().text();
    // The order of the hits is not part of the contract here, so they are sorted by snippet before
    // the comparison; "BUDGET again" sorts before "Budget" because uppercase ASCII comes first.
    std::vector<TranscriptSearchHit> sorted = *hits;
    std::ranges::sort(sorted, {}, &TranscriptSearchHit::match_context);
    EXPECT_EQ(sorted, (std::vector<TranscriptSearchHit>{{"m1", "Budget review", "BUDGET again", "[--:--]"},
                                                        {"m2", "Standup", "Budget", "[02:10]"},
                                                        {"m1", "Budget review", "the budget is tight", "[01:05]"}}));
    // A hit serialises with the keys id, title, matchContext and timestamp.
    EXPECT_EQ(core::record::to_text(sorted.front()),
              R"({"id":"m1","title":"Budget review","matchContext":"BUDGET again","timestamp":"[--:--]"})");

    // A query of only whitespace returns an empty success rather than every segment.
    auto blank = TranscriptsRepository::search_transcripts(pool(), " \n ");
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->empty());
}

// The search matches exactly what lowering every segment before LIKE
// matched: ASCII letters in any case, other letters only as typed.
TEST_F(TranscriptSearchTest, MatchesAreThoseOfLoweringEachSegment) {
    add_meeting("m1", "Mixed");
    struct Case {
        const char* segment;
        const char* query;
        bool matches;
    };
    const Case cases[] = {
        {"Café au lait", "CAFÉ", true},   // the query is lowered in full, the segment's É is not needed
        {"CAFÉ AU LAIT", "café", false},  // É and é are different to both LIKE and LOWER
        {"CAFÉ AU LAIT", "CAFÉ", false},
        {"École normale", "école", false},
        {"l'école", "ÉCOLE", true},
        {"Die Straße", "STRAßE", true},
        {"Die STRASSE", "straße", false},
        {"İstanbul", "istanbul", false},
        {"ISTANBUL", "İstanbul", false},  // "İ" lowers to "i" and a combining dot
        {"\u212Aelvin", "kelvin", false},  // the Kelvin sign
        {"KELVIN", "kelvin", true},
        {"ΣΟΦΙΑ", "σοφια", false},
        {"50% off", "50%", true},
        {"a_b", "A_B", true},
        {"Zeppelin", "zEPPELIN", true},
    };
    // Each case gets a fresh segment id.
    int next = 0;
    for (const auto& c : cases) {
        const auto segment_id = fmt::format("s{}", next++);
        const std::string segment = c.segment;
        // The table is emptied first, so each case has one segment and a hit count of 0 or 1.
        run("DELETE FROM transcripts");
        run("INSERT INTO transcripts (id, meeting_id, transcript, timestamp) VALUES (?, 'm1', ?, 't')", segment_id,
            segment);
        auto hits = TranscriptsRepository::search_transcripts(pool(), c.query);
        ASSERT_TRUE(hits) << hits.error().text();
        EXPECT_EQ(hits->size(), c.matches ? 1u : 0u) << segment << " / " << c.query;
        // What lowering each segment first gave on this SQLite.
        const auto lowered = integer("SELECT COUNT(*) FROM transcripts WHERE LOWER(transcript) LIKE ?",
                                     "%" + core::unicode::to_lower(c.query) + "%");
        EXPECT_EQ(lowered, c.matches ? 1 : 0) << segment << " / " << c.query;
    }
}

}  // namespace
}  // namespace velmaris::database::repositories
