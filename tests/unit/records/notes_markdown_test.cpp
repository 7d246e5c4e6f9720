/*
 * Checks how blocks_to_markdown turns a parsed JSON block list into Markdown, and how
 * inline_content_to_text reads a single inline value. Each table case is parsed with
 * core::parse_json and its whole output is compared to the expected text, so newlines and spaces
 * count. The table pins down several behaviours: anything but a top-level array gives an empty
 * string, and blocks join with "\n". Headings take only a whole-number level, capped at six
 * hashes. A checklist item is ticked only by boolean true. Children, tables and blocks without an
 * exactly matching string type are dropped.
 */
#include <gtest/gtest.h>

#include "core/json_reader.hpp"
#include "records/notes_markdown.hpp"

namespace velmaris::records {
namespace {

// One table row: a name that also becomes the test name, the JSON input text, and the exact
// Markdown expected from it.
struct NotesCase {
    const char* name;
    const char* document;
    const char* markdown;
};

// gtest finds this overload by argument lookup in the same namespace, so a failing case prints its
// name rather than the struct's raw bytes.
void PrintTo(const NotesCase& c, std::ostream* os) { *os << c.name; }

// Empty fixture; it only binds the parameter type for TEST_P.
class NotesToMarkdown : public ::testing::TestWithParam<NotesCase> {};

TEST_P(NotesToMarkdown, WritesTheBlocks) {
    auto document = core::parse_json(GetParam().document);
    // ASSERT rather than EXPECT, so the test stops before dereferencing a failed parse, and the
    // parser's message is shown.
    ASSERT_TRUE(document.has_value()) << document.error().message;
    // Exact comparison: in "EmptyListItemsStillWrite" the content-less paragraph still adds a
    // final empty line, giving "- \n1. \n".
    EXPECT_EQ(blocks_to_markdown(*document), GetParam().markdown);
}

// The lambda turns each case's name into its test name, and gtest requires these to be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotesToMarkdown,
    ::testing::Values(
        NotesCase{"ObjectIsNothing", R"({"type":"paragraph","content":"x"})", ""},
        NotesCase{"StringIsNothing", R"("text")", ""}, NotesCase{"NullIsNothing", "null", ""},
        NotesCase{"EmptyArrayIsNothing", "[]", ""},
        NotesCase{"HeadingAndLists",
                  R"([{"type":"heading","props":{"level":2},"content":"Plan"},{"type":"bulletListItem","content":"a"},)"
                  R"({"type":"numberedListItem","content":"b"},{"type":"numberedListItem","content":"c"}])",
                  "## Plan\n- a\n1. b\n1. c"},
        NotesCase{"HeadingLevelOfText", R"([{"type":"heading","props":{"level":"3"},"content":"H"}])", "# H"},
        NotesCase{"HeadingLevelNegative", R"([{"type":"heading","props":{"level":-2},"content":"H"}])", "# H"},
        NotesCase{"HeadingLevelWithPoint", R"([{"type":"heading","props":{"level":2.0},"content":"H"}])", "# H"},
        NotesCase{"HeadingLevelZero", R"([{"type":"heading","props":{"level":0},"content":"H"}])", " H"},
        NotesCase{"HeadingWithoutProps", R"([{"type":"heading","content":"H"}])", "# H"},
        NotesCase{"HeadingLevelHugeIsCapped", R"([{"type":"heading","props":{"level":1000000000000000000},"content":"H"}])",
                  "###### H"},
        NotesCase{"EmptyHeadingIsAnEmptyLine",
                  R"([{"type":"paragraph","content":"a"},{"type":"heading","props":{"level":3},"content":""},)"
                  R"({"type":"paragraph","content":"b"}])",
                  "a\n\nb"},
        NotesCase{"CheckListMarks",
                  R"([{"type":"checkListItem","props":{"checked":true},"content":"done"},)"
                  R"({"type":"checkListItem","props":{"checked":"true"},"content":"text true"},)"
                  R"({"type":"checkListItem","content":"no props"}])",
                  "- [x] done\n- [ ] text true\n- [ ] no props"},
        NotesCase{"InlineTextAndLink",
                  R"([{"type":"paragraph","content":[{"type":"text","text":"Hello ","styles":{"bold":true}},)"
                  R"({"type":"link","href":"https://x","content":[{"type":"text","text":"world"},7,{"text":1}]},)"
                  R"({"type":"text","text":"!"}]}])",
                  "Hello world!"},
        NotesCase{"UnknownInlineTypeLosesOnlyItsText",
                  R"([{"type":"paragraph","content":["a ",{"type":"mention","text":"@bo"},{"type":"text","text":"b"},)"
                  R"({"type":"link","content":"not a list"},5,["x"]]}])",
                  "a b"},
        NotesCase{"CodeBlocks",
                  R"([{"type":"codeBlock","props":{"language":"cpp"},"content":"int x;"},)"
                  R"({"type":"codeBlock","props":{"language":5},"content":""}])",
                  "```cpp\nint x;\n```\n```\n\n```"},
        NotesCase{"EmptyListItemsStillWrite",
                  R"([{"type":"bulletListItem"},{"type":"numberedListItem","content":[]},{"type":"paragraph"}])",
                  "- \n1. \n"},
        NotesCase{"UnknownTypes",
                  R"([{"type":"image","content":""},{"type":"quote","content":"**q**"},{"type":"image"}])", "**q**"},
        NotesCase{"TableIsNothing", R"([{"type":"table","content":"cells"},{"type":"paragraph","content":"after"}])",
                  "after"},
        NotesCase{"ChildrenAreLeftOut",
                  R"([{"type":"bulletListItem","content":"parent","children":[{"type":"bulletListItem","content":"child"}]}])",
                  "- parent"},
        NotesCase{"BlocksWithoutStringTypeAreDropped",
                  R"([{"content":"no type"},{"type":3,"content":"x"},"loose",{"type":"Paragraph","content":"case"}])",
                  "case"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty result is checked with EXPECT_FALSE. A plain string, a text object with string text, or
// a link all yield text. A link with an empty content list still yields an empty string rather
// than nothing.
TEST(InlineContent, RecognisesStringsTextAndLinks) {
    EXPECT_EQ(inline_content_to_text(core::Json("plain")), "plain");
    EXPECT_EQ(inline_content_to_text(*core::parse_json(R"({"type":"text","text":"t"})")), "t");
    // A text object whose text is not a string gives no result at all, rather than an empty
    // string.
    EXPECT_FALSE(inline_content_to_text(*core::parse_json(R"({"type":"text","text":1})")));
    EXPECT_EQ(inline_content_to_text(*core::parse_json(R"({"type":"link","content":[]})")), "");
    EXPECT_FALSE(inline_content_to_text(*core::parse_json(R"({"text":"no type"})")));
    EXPECT_FALSE(inline_content_to_text(core::Json(3)));
}

}  // namespace
}  // namespace velmaris::records
