// Reading cleaning replies in their three forms, and each drift guard.
#include "transcript_cleaning/reply_parsing.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace velmaris::transcript_cleaning {
namespace {

using Pairs = std::vector<std::pair<std::uint64_t, std::string>>;

// Reduces records to index and text pairs, so whole results compare with ==.
Pairs pairs(const std::vector<records::CleanedSegment>& records) {
    Pairs out;
    for (const auto& r : records) out.emplace_back(r.index, r.cleaned_text);
    return out;
}

// The cases follow the fallback order. First comes a JSON array found inside prose, whose elements
// may be objects or [index, text] pairs. Next comes one JSON object per line, tolerating CRLF,
// blanks and bad lines. Last come "[n] text" lines with their quotes stripped. Each log string
// shows which form matched. An index past the 64-bit range beside an empty quoted text gives
// nothing and logs a failure, and so does a reversed bracket pair.
TEST(CleaningReply, ReadsArraysLinesAndNumberedText) {
    const struct {
        const char* reply;
        Pairs records;
        const char* log;
    } cases[] = {
        {"[]", {}, "Parsed 0 cleaned segments from LLM response"},
        {R"(Here you go: [{"index":1,"cleaned_text":"Hello."},[2,"Bye."]] Done.)", {{1, "Hello."}, {2, "Bye."}},
         "from LLM response"},
        {R"({"index":3,"cleaned_text":"One object"})", {{3, "One object"}}, "Parsed 1 cleaned segments from NDJSON fallback"},
        {"{\"index\":0,\"cleaned_text\":\"a\"}\r\n  not json\n{broken\n{\"index\":1,\"cleaned_text\":\"b\"}",
         {{0, "a"}, {1, "b"}}, "NDJSON fallback"},
        {"Fixed [0] \"Hello there.\"\n[1] Second line", {{0, "Hello there."}, {1, "Second line"}},
         "Parsed 2 cleaned segments from simple format fallback"},
        // An index alone on its line takes the next line, swallowing item [1].
        {"[0]\n[1] next\n[2] last", {{0, "[1] next"}, {2, "last"}}, "simple format fallback"},
        {"[99999999999999999999] too big\n[4] \"\"", {}, "Failed to parse cleaning response as JSON (raw text preserved): "},
        {"] backwards [", {}, "Response was: ] backwards ["},
    };
    for (const auto& c : cases) {
        velmaris::testing::LogCapture log;
        EXPECT_EQ(pairs(parse_cleaning_response(c.reply)), c.records) << c.reply;
        EXPECT_TRUE(log.contains(c.log)) << c.reply;
    }
}

// Runs one segment, index 0, through the guards. Length is tested only from ten characters on:
// ratios 0.8 and 1.2 pass, while 0.7 and 1.3 are refused. Numbers are compared as written
// expressions, so "1,000円" against "1000円" counts as drift. A negation present only in the output
// is refused.
TEST(DriftGuards, RefuseStrayingCorrections) {
    const struct {
        const char* input;
        const char* output;
        const char* refusal;  // nullptr: kept
    } cases[] = {
        {"same text here", "same text here", nullptr},
        {"short one", "", nullptr},  // under ten characters: no length test
        {"会議は明日です", "The meeting is tomorrow", "Script drift detected for segment 0"},
        {"회의는 내일입니다", "会議は明日です", "Script drift detected"},
        {"abcdefghij", "abcdefgh", nullptr},
        {"abcdefghij", "abcdefghijkl", nullptr},
        {"abcdefghij", "abcdefg", "Length drift detected for segment 0 — keeping raw text (input: 10 chars, output: 7 "
                                  "chars, ratio: 0.70)"},
        {"abcdefghij", "abcdefghijklm", "ratio: 1.30"},
        {"1,000円です", "1000円です", "Number drift detected for segment 0 — keeping raw text (input exprs: "
                                      "[\"1,000円\"], output exprs: [\"1000円\"])"},
        {"行きます", "行きません", "Negation added in segment 0"},
        {"行きません", "行きません", nullptr},
        {"the cat sat on the mat", "a dog ran in my park!", "Content drift detected for segment 0 — keeping raw text "
                                                           "(bigram similarity: 0."},
    };
    for (const auto& c : cases) {
        velmaris::testing::LogCapture log;
        const auto kept = reject_drifted_segments({{0, c.output}}, {{0, c.input}});
        EXPECT_EQ(kept.size(), c.refusal ? 0U : 1U) << c.input << " -> " << c.output;
        if (c.refusal) EXPECT_TRUE(log.contains(c.refusal)) << c.input << " -> " << c.output;
    }
}

// Record 7 has no input segment and passes untested. The two records for index 0 are each tested
// against the same input, so "x" is refused while the exact copy is kept, in output order.
TEST(DriftGuards, PassRecordsOutsideTheBatchAndTestRepeatsOneByOne) {
    const auto kept = reject_drifted_segments({{7, "anything at all, untested"}, {0, "x"}, {0, "Hello world again"}},
                                              {{0, "Hello world again"}});
    EXPECT_EQ(pairs(kept), (Pairs{{7, "anything at all, untested"}, {0, "Hello world again"}}));
}

// Script checks are one-way: Japanese to Korean passes, Korean to Japanese does not, and Latin
// input allows any script. Input without digits passes any output. For "abc" and "abd" the bigrams
// {ab, bc} and {ab, bd} share one of three, giving 1/3. A text under two characters scores 1.0,
// and letter case counts.
TEST(DriftGuards, Helpers) {
    EXPECT_TRUE(script_preserved("会議は明日です", "회의는 내일입니다"));
    EXPECT_FALSE(script_preserved("회의", "会議"));
    EXPECT_TRUE(script_preserved("plain", "プレーン"));
    EXPECT_TRUE(numbers_preserved("5万円です", "5万です"));
    EXPECT_FALSE(numbers_preserved("5万です", "5千です"));
    EXPECT_TRUE(numbers_preserved("no digits", "7 digits"));
    EXPECT_EQ(digit_runs("a1b22 ３４"), (std::vector<std::string>{"1", "22", "３４"}));
    EXPECT_EQ(number_expressions("3人と1,200円"), (std::vector<std::string>{"3人", "1,200円"}));
    EXPECT_DOUBLE_EQ(bigram_similarity("a", "xyz"), 1.0);
    EXPECT_DOUBLE_EQ(bigram_similarity("abc", "abd"), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(bigram_similarity("Ab", "ab"), 0.0);
}

}  // namespace
}  // namespace velmaris::transcript_cleaning
