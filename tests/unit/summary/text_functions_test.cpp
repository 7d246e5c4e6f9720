// Chunking, reply cleaning and the AI title of generated notes.
#include <gtest/gtest.h>

#include "summary/text_functions.hpp"

namespace velmaris::summary {
namespace {

using Chunks = std::vector<std::string>;

// One chunk_text input with its window size and overlap, both counted in estimated tokens of four
// characters, and the chunks expected back; size 2 is a window of eight characters.
struct ChunkCase {
    std::string text;
    std::size_t size;
    std::size_t overlap;
    Chunks expected;
};

// Each window is cut back to the last blank inside it. A window with no blank is kept whole, as
// "xxxxxxxxx" at size 2 gives "xxxxxxxx" and then "x". An empty text or a size of 0 gives no
// chunks.
TEST(ChunkText, WindowsAreCutAtWhiteSpaceAndLeaveNoGap) {
    // The euro sign as three UTF-8 bytes, so a window of four characters is 12 bytes. The expected
    // chunks end at bytes 12 and 24, so no character is split.
    const std::string three_byte = "\xE2\x82\xAC";  // €
    std::string euros;
    // Ten euro signs make 30 bytes: two full windows of 12 bytes and a last chunk of 6.
    for (int i = 0; i < 10; ++i) euros += three_byte;
    const std::vector<ChunkCase> cases = {
        {"", 2, 1, {}},
        {"abc", 0, 0, {}},
        {"xxxxxxxx", 2, 0, {"xxxxxxxx"}},
        {"xxxxxxxxx", 2, 0, {"xxxxxxxx", "x"}},
        {"aaaa bbbb cccc", 2, 1, {"aaaa", " bbbb", "b cccc"}},
        // "two" ends at 7, so the next window starts there rather than at 8.
        {"one two three four five six", 2, 1, {"one two", "two", " three", "ee four", "our five", "five six"}},
        // The third window is cut back to the blank at 9; the next one starts
        // there instead of a whole stride later, so 9..11 are not lost.
        {"aaaa bbbb cccc", 1, 0, {"aaaa", " bbb", "b", " ccc", "c"}},
        {"abcdefghij", 1, 0, {"abcd", "efgh", "ij"}},
        {euros, 1, 0, {euros.substr(0, 12), euros.substr(12, 12), euros.substr(24)}},
    };
    // Streaming the input into the failure message names the case that broke.
    for (const auto& c : cases) EXPECT_EQ(chunk_text(c.text, c.size, c.overlap), c.expected) << c.text;
}

// Checks, for every size and overlap pair, that the chunks appear in order, leave no gap and reach
// the end of the text.
TEST(ChunkText, ChunksTogetherCoverTheWholeText) {
    std::string text;
    // Every seventh word, such as "longword1000xyz", is 15 characters, longer than the
    // 12-character window of size 3, so some windows have no blank to cut at. The other words are
    // six characters with their blank.
    for (int i = 0; i < 300; ++i) text += (i % 7 == 0 ? "longword" + std::to_string(1000 + i) + "xyz " : "w" + std::to_string(1000 + i) + " ");
    for (std::size_t size : {3u, 5u, 8u}) {
        // An overlap of 9 is larger than every size tried, so it checks that chunking still moves
        // forward.
        for (std::size_t overlap : {0u, 1u, 2u, 9u}) {
            std::size_t covered = 0;
            std::size_t previous = 0;
            bool first = true;
            for (const auto& chunk : chunk_text(text, size, overlap)) {
                // The latest place the chunk can start without leaving a gap.
                const auto at = text.rfind(chunk, covered);
                ASSERT_NE(at, std::string::npos) << "gap before a chunk (" << size << "/" << overlap << ")";
                // Starts must strictly increase, so a chunk repeated at the same place fails.
                if (!first) ASSERT_GT(at, previous);
                // With overlap, a chunk may end before the furthest end seen, so the largest end
                // is kept.
                covered = std::max(covered, at + chunk.size());
                previous = at;
                first = false;
            }
            EXPECT_EQ(covered, text.size()) << size << "/" << overlap;
        }
    }
}

// 4001 characters give 1001 tokens, so the count rounds up. The second string has 9 bytes but 6
// characters, and 6 / 4 rounded up is 2, where 9 bytes would give 3.
TEST(EstimateTokens, CountsCharactersNotBytes) {
    EXPECT_EQ(estimate_tokens(std::string(4001, 'a')), 1001u);
    EXPECT_EQ(estimate_tokens("ab\xC3\xA9\xC3\xA9\xC3\xA9z"), 2u);
    EXPECT_EQ(estimate_tokens(""), 0u);
}

// Only lowercase think or thinking tags that are closed are removed, and every such block goes. A
// fence is removed only when it is bare or tagged markdown and followed by "\n", so a json fence
// or "markdown\r\n" stays. Inner fences are kept and the result is trimmed.
TEST(CleanLlmOutput, RemovesThinkingAndOneOuterFence) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<think>plan</think>\n\n```markdown\n# Notes\n```", "# Notes"},
        {"<thinking>a</think>Result", "Result"},
        {"<think>open but never closed", "<think>open but never closed"},
        {"<THINK>x</THINK>y", "<THINK>x</THINK>y"},
        {"```\n```", ""},
        {"```json\n{}\n```", "```json\n{}\n```"},
        {"```markdown\r\n# A\n```", "```markdown\r\n# A\n```"},
        {"<think>1</think> b <think>2</think>", "b"},
        {"  plain  \n", "plain"},
        {"```\ninner ```fence``` stays\n```", "inner ```fence``` stays"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(clean_llm_output(in), out) << in;
}

// Only a line that starts with "# " counts, so "#NoBlank" and "## Two" do not. A repeated "# ",
// the title labels, asterisks and brackets are dropped, and a trailing "\r" goes. "# **" gives an
// empty title, not nullopt, and a "#" later in the line stays.
TEST(ExtractAiTitle, TakesTheFirstLevelOneHeading) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Intro\n# **AI-Generated Title:** Budget Review\n## Next", "Budget Review"},
        {"# Title: [Kick-off] *call*", "Kick-off call"},
        {"## Two\n#NoBlank\n", std::nullopt},
        {"# # Twice\r\n", "Twice"},
        {"# **", ""},
        {"", std::nullopt},
        {"# C# in practice\nBody", "C# in practice"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(extract_ai_title(in), out) << in;
}

// The first "# " line anywhere is removed with the blank lines after it, including CRLF ones. A
// "#" inside a line is no heading. A heading on the last line leaves the newline before it.
TEST(StripTitleHeading, RemovesOnlyTheTitleLineAndTheBlankLinesAfterIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"# Weekly Sync\n\nBody", "Body"},
        {"Sure, here are your notes:\n\n# Weekly Sync\n\n## Summary\nText", "Sure, here are your notes:\n\n## Summary\nText"},
        {"See #42\n# Title\nBody", "See #42\nBody"},
        {"# C# tips\n\n- use C# 12\n", "- use C# 12\n"},
        {"No heading at all", "No heading at all"},
        {"Text\n# Last", "Text\n"},
        {"# Title\r\n\r\nBody", "Body"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(strip_title_heading(in), out) << in;
}

}  // namespace
}  // namespace velmaris::summary
