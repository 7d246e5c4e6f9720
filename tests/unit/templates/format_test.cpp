// Reading, writing and checking meeting templates.
#include <gtest/gtest.h>

#include <regex>

#include "summary/templates/builtin.hpp"
#include "summary/templates/format.hpp"

namespace velmaris::templates {
namespace {

// One valid section, used as the passing template in the cases and as section 0 where section 1 is
// meant to fail.
const std::string kSection = R"({"title":"Overview","instruction":"Summarise.","format":"prose"})";

// Puts a comma-joined list of section objects inside a template with a name and a description, so
// only the section rules can fail.
std::string with_sections(const std::string& sections) {
    return R"({"name":"Weekly","description":"Notes","sections":[)" + sections + "]}";
}

// Turns a validation result into one string: the error message, or "<valid>" when the template
// passes, so each case compares a single value.
std::string error_of(const std::string& text) {
    auto result = validate_template(text);
    return result ? std::string("<valid>") : result.error().message;
}

// Each case fixes one more rule than the case before, and the message names the first rule still
// broken. For example, a name with an empty description reports the description and not the empty
// section list. A section with no title is named by its index, and a titled one by its quoted
// title. Format names are case-sensitive, so "Auto" is refused. A whitespace-only name and
// description pass, because whitespace is not treated as empty.
TEST(TemplateValidation, FirstFailingRuleWithItsExactText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"name":"","description":"","sections":[]})", "Template name cannot be empty"},
        {R"({"name":"N","description":"","sections":[]})", "Template description cannot be empty"},
        {R"({"name":"N","description":"D","sections":[]})", "Template must have at least one section"},
        {with_sections(R"({"title":"","instruction":"","format":"list"})"), "Section 0 has empty title"},
        {with_sections(kSection + R"(,{"title":"","instruction":"x","format":"list"})"), "Section 1 has empty title"},
        {with_sections(R"({"title":"T","instruction":"","format":"list"})"), "Section 'T' has empty instruction"},
        {with_sections(R"({"title":"T","instruction":"I","format":"Auto"})"),
         "Section 'T' has invalid format 'Auto'. Must be 'auto', 'prose', 'table', 'list', or 'string'"},
        {R"({"name":" ","description":" ","sections":[)" + kSection + "]}", "<valid>"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(error_of(text), expected) << text;
}

TEST(TemplateValidation, ReaderFaultsCarryTheirPosition) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"name\":\"N\",\n \"description\":\"D\"}",
         "Failed to parse template JSON: missing field `sections` at line 2 column 19"},
        {with_sections(R"({"title":"A","title":"B","instruction":"I","format":"list"})"),
         "Failed to parse template JSON: duplicate field `title` at line 1 column 71"},
        {with_sections(R"({"title":"A","instruction":"I"})"),
         "Failed to parse template JSON: missing field `format` at line 1 column 82"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(error_of(text), expected) << text;
    EXPECT_TRUE(error_of(with_sections(R"({"title":"A","instruction":"I","format":3})"))
                    .starts_with("Failed to parse template JSON: invalid type: integer `3`"));
    EXPECT_TRUE(error_of(with_sections(R"({"id":null,"title":"A","instruction":"I","format":"list"})"))
                    .starts_with("Failed to parse template JSON: invalid type: null"));
    EXPECT_TRUE(error_of("not json").starts_with("Failed to parse template JSON: "));
}

// Reading the same text twice checks that a missing section id is generated on each read, has the
// version-4 UUID layout, and differs between reads.
TEST(TemplateFormat, SectionsWithoutIdGetAFreshVersionFourId) {
    const std::string text = with_sections(kSection);
    const auto first = deserialize_text(text);
    const auto second = deserialize_text(text);
    ASSERT_TRUE(first && second);
    // Lowercase hex groups of 8-4-4-4-12 characters; the third group starts with 4 and the fourth
    // with 8, 9, a or b.
    const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(first->sections[0].id, v4)) << first->sections[0].id;
    EXPECT_NE(first->sections[0].id, second->sections[0].id);
}

// The template-level id and version and the unknown "color" key are not written back, and a null
// itemFormat is left out. An empty itemFormat is kept as present. Non-ASCII text comes back
// unescaped and the inner quotes stay escaped. Writing the reread template gives the same text
// again.
TEST(TemplateFormat, WritingDropsUnknownKeysAndAbsentPatternsAndReadsBackEqual) {
    const std::string text = R"({"id":"x","version":2,"name":"Ünïcode \"q\"","description":"D","sections":[)"
                             R"({"id":"s1","title":"T","instruction":"I","format":"table","color":"red","itemFormat":null},)"
                             R"({"id":"s2","title":"U","instruction":"J","format":"list","itemFormat":"","exampleItemFormat":"| a |"}]})";
    const auto tmpl = deserialize_text(text);
    ASSERT_TRUE(tmpl) << tmpl.error().message;
    const std::string written = serialize(*tmpl);
    EXPECT_EQ(written,
              R"({"name":"Ünïcode \"q\"","description":"D","sections":[{"id":"s1","title":"T","instruction":"I","format":"table"},)"
              R"({"id":"s2","title":"U","instruction":"J","format":"list","itemFormat":"","exampleItemFormat":"| a |"}]})");
    const auto again = deserialize_text(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(serialize(*again), written);
}

// Every shipped document must pass the same checks as a user template, so a shipped document that
// breaks a rule fails here, and the message names its id.
TEST(TemplateFormat, EveryBuiltInReadsAndValidates) {
    for (const auto& builtin : builtin_templates()) {
        auto tmpl = validate_template(builtin.json);
        EXPECT_TRUE(tmpl) << builtin.id << ": " << (tmpl ? "" : tmpl.error().message);
    }
}

}  // namespace
}  // namespace velmaris::templates
