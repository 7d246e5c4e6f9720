// A template rendered into the skeleton and the section instructions.
#include <gtest/gtest.h>

#include "prompts/catalogue.hpp"
#include "summary/templates/prompt_rendering.hpp"

namespace velmaris::templates {
namespace {

// Two sections: a table with an item pattern and an auto section without one. Together they cover
// both format hints and the pattern line.
Template sample() {
    Template t{"N", "D", {}};
    t.sections.push_back({"a", "Action Items", "List every task.", "table", std::string("| Task | Owner |"), std::nullopt});
    t.sections.push_back({"b", "Overview", "Summarise the meeting.", "auto", std::nullopt, std::nullopt});
    return t;
}

// The opening of every instruction block, present even when the template has no sections.
const std::string kHead = "**SECTIONS:**\n- **Title (`# ...`):** Create a concise, descriptive title from the transcript.\n";
// The heading rule, added only when the second argument is false.
const std::string kRule =
    "- **IMPORTANT:** Use the exact section headings from the template. Do NOT rename, reorder, merge, split, or omit "
    "any section.\n";

// Without the flag, each section becomes a "##" heading followed by an HTML comment naming its
// format. With the flag, each becomes a bold line with no hint. An empty template gives only the
// title line.
TEST(PromptRendering, Skeletons) {
    EXPECT_EQ(markdown_skeleton(sample(), false),
              "# <Add Title here>\n\n## Action Items\n<!-- Write as a Markdown table. -->\n\n## Overview\n<!-- Choose "
              "the best format for this content. -->\n\n");
    EXPECT_EQ(markdown_skeleton(sample(), true), "# <Add Title here>\n\n**Action Items**\n\n**Overview**\n\n");
    EXPECT_EQ(markdown_skeleton(Template{"N", "D", {}}, false), "# <Add Title here>\n\n");
}

// Each section line joins the title, the instruction and the catalogue's English format text. A
// present item pattern adds an indented line. The flag removes only the heading rule, which is
// kept even when there are no sections.
TEST(PromptRendering, SectionInstructions) {
    const std::string body = "- **'Action Items':** List every task. " + prompts::format_instruction("table", "en") +
                             "\n  - Items in this section should follow the format: `| Task | Owner |`.\n" +
                             "- **'Overview':** Summarise the meeting. " + prompts::format_instruction("auto", "en") + "\n";
    EXPECT_EQ(section_instructions(sample(), false), kHead + kRule + body);
    EXPECT_EQ(section_instructions(sample(), true), kHead + body);
    EXPECT_EQ(section_instructions(Template{"N", "D", {}}, false), kHead + kRule);
    EXPECT_EQ(section_instructions(Template{"N", "D", {}}, true), kHead);
}

// Format names match exactly, so "Table" gets the auto hint in the skeleton and a generic sentence
// in the instructions. The example pattern is used only when itemFormat is absent. A present
// itemFormat, even an empty one, wins and can give empty backticks.
TEST(PromptRendering, UnknownFormatsAndItemPatterns) {
    Template t{"N", "D", {}};
    t.sections.push_back({"a", "T", "I", "Table", std::nullopt, std::string("| ex |")});
    t.sections.push_back({"b", "U", "J", "list", std::string("| item |"), std::string("| ex |")});
    t.sections.push_back({"c", "V", "K", "list", std::string(""), std::nullopt});
    EXPECT_NE(markdown_skeleton(t, false).find("## T\n<!-- Choose the best format for this content. -->"), std::string::npos);
    const auto text = section_instructions(t, true);
    EXPECT_NE(text.find("- **'T':** I Format appropriately based on the section instructions without adding or "
                        "inferring details.\n  - Items in this section should follow the format: `| ex |`.\n"),
              std::string::npos);
    EXPECT_NE(text.find("follow the format: `| item |`.\n- **'V'"), std::string::npos);
    EXPECT_TRUE(text.ends_with("follow the format: ``.\n"));
}

}  // namespace
}  // namespace velmaris::templates
