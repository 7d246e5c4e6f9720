// The lecture reply: its tagged blocks and the study record.
#include <gtest/gtest.h>

#include "summary/templates/lecture.hpp"

namespace velmaris::templates::lecture {
namespace {

// The smallest record the reader accepts: a string title and a string topic. The cases below show
// that a missing or null one drops the record.
const std::string kJson = R"({"title":"Waves","topic":"Sound"})";

// Pins the prompt's length, its newline count and its last line, so any wording change must update
// these numbers.
TEST(LecturePrompt, IsTheFixedText) {
    const auto prompt = lecture_summary_prompt();
    EXPECT_EQ(prompt.size(), 1798u);
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 43);
    EXPECT_TRUE(prompt.ends_with("- Do not output anything outside the two blocks."));
}

// One reply case: the markdown expected after trimming, and whether a study record is read from
// the json block.
struct SplitCase {
    std::string reply;
    std::string markdown;
    bool record;
};

// The two blocks may come in either order. Without a matched markdown pair, the whole trimmed
// reply is kept as markdown, but a well-formed json block still gives a record. Tags match only in
// exact lowercase with no spaces. A whitespace-only markdown block gives empty markdown and the
// trailing text is dropped. The first closing tag ends the markdown, so a json tag inside it stays
// text. A fenced json body, a missing or null required field, an incomplete key concept, a
// non-boolean optional flag or a duplicate key drops the record. An unknown key such as "summary"
// is ignored.
TEST(ParseLectureResponse, SplitsTheTaggedBlocks) {
    const std::vector<SplitCase> cases = {
        {"<markdown>\n# Waves\nText\n</markdown>\n\n<json>" + kJson + "</json>", "# Waves\nText", true},
        {"<json>" + kJson + "</json>\n<markdown>\n# Waves\nText\n</markdown>", "# Waves\nText", true},
        {"  just text  ", "just text", false},
        {"<markdown>\n# Open\n<json>" + kJson + "</json>", "<markdown>\n# Open\n<json>" + kJson + "</json>", true},
        {"Intro\n<json>" + kJson + "</json>", "Intro\n<json>" + kJson + "</json>", true},
        {"<markdown> \n </markdown> rest", "", false},
        {"<MARKDOWN>a</MARKDOWN>", "<MARKDOWN>a</MARKDOWN>", false},
        {"<markdown >a</markdown >", "<markdown >a</markdown >", false},
        {"<markdown>see <json>x</markdown><json>" + kJson + "</json>", "see <json>x", false},
        {"<markdown>m</markdown><json>\n```json\n" + kJson + "\n```\n</json>", "m", false},
        {"<markdown>m</markdown><json>" R"({"title":"T"})" "</json>", "m", false},
        {"<markdown>m</markdown><json>" R"({"title":null,"topic":"x"})" "</json>", "m", false},
        {"<markdown>m</markdown><json>" R"({"title":"T","topic":"x","key_concepts":[{"term":"a"}]})" "</json>", "m", false},
        {"<markdown>m</markdown><json>" R"({"title":"T","topic":"x","readings_assigned":[{"citation":"c","optional":"yes"}]})" "</json>", "m", false},
        {"<markdown>m</markdown><json>" R"({"title":"T","title":"U","topic":"x"})" "</json>", "m", false},
        {"<markdown>m</markdown><json>" R"({"title":"T","topic":"x","summary":"extra"})" "</json>", "m", true},
    };
    for (const auto& c : cases) {
        auto parsed = parse_lecture_response(c.reply);
        EXPECT_EQ(parsed.markdown, c.markdown) << c.reply;
        EXPECT_EQ(parsed.lecture_json.has_value(), c.record) << c.reply;
    }
}

// Lists that are absent come back empty, and absent item fields get defaults (a null
// due_date_hint, optional false). Writing emits every member in a fixed order. Reading the written
// value back reproduces the same text.
TEST(LectureSummaryJson, DefaultsAndWritesEveryMember) {
    auto record = read_lecture_json(std::string_view(
        R"({"title":"T","topic":"x","homework_assignments":[{"description":"d"}],"readings_assigned":[{"citation":"c"}]})"));
    ASSERT_TRUE(record) << record.error().message;
    EXPECT_EQ(core::to_compact_text(write_lecture_json(*record)),
              R"({"title":"T","topic":"x","key_concepts":[],"definitions":[],"examples_given":[],)"
              R"("homework_assignments":[{"description":"d","due_date_hint":null}],)"
              R"("readings_assigned":[{"citation":"c","optional":false}],"exam_topics_mentioned":[],"questions_to_review":[]})");
    auto again = read_lecture_json(write_lecture_json(*record));
    ASSERT_TRUE(again);
    EXPECT_EQ(core::to_compact_text(write_lecture_json(*again)), core::to_compact_text(write_lecture_json(*record)));
}

}  // namespace
}  // namespace velmaris::templates::lecture
