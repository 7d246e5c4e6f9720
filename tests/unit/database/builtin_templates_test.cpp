/*
 * Unit tests for the built-in meeting templates compiled in as embedded files. The first test
 * checks that each file is byte for byte the resource in the source tree: exact length, CRLF line
 * ends, fixed indentation at start and end, and ASCII only except in one file. The second parses
 * each file as JSON and checks its name, description and sections. The third checks that an item
 * format keeps its line break as an escape in the raw text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "core/embedded_file.hpp"
#include "core/json_reader.hpp"
#include "unit/database/database_fixture.hpp"

// Generated from resources/builtin_templates/ by cmake/resources.cmake.
namespace velmaris::templates {
// Six embedded files; the second test also checks this count against kBuiltins.
extern const std::array<core::EmbeddedFile, 6> kEmbeddedBuiltinTemplates;
}

namespace velmaris::templates {
namespace {

// Expected facts about one template; sections is the length of its sections array.
struct Expected {
    const char* id;
    const char* name;
    std::size_t length;
    std::size_t sections;
    bool wide;  // two-blank indentation with a final line end
};

// Each id is the file name without .json, spelled exactly as the file name spells it.
constexpr Expected kBuiltins[] = {
    {"daily_standup", "Daily Standup", 1116, 6, true},
    {"standard_meeting", "Standard Meeting Notes", 2649, 5, true},
    {"project_sync", "Project Sync / Status Update", 1894, 8, true},
    {"retrospective", "Retrospective (Agile)", 1519, 7, false},
    {"sales_marketing_client_call", "Client / Sales Meeting", 1614, 7, false},
    {"psychatric_session", "Psychiatric Session Note (SOAP + AI Hybrid)", 2617, 11, false},
};

// Linear search by file name; returns nullptr when no embedded file has that name, which the tests
// assert against.
const core::EmbeddedFile* embedded(std::string_view id) {
    const std::string name = std::string(id) + ".json";
    for (const auto& file : kEmbeddedBuiltinTemplates)
        if (file.name == name) return &file;
    return nullptr;
}

TEST(BuiltinTemplateDocuments, AreTheShippedBytes) {
    for (const auto& expected : kBuiltins) {
        SCOPED_TRACE(expected.id);
        const auto* file = embedded(expected.id);
        ASSERT_NE(file, nullptr);
        const std::string_view text = file->bytes;
        EXPECT_EQ(text.size(), expected.length);
        // Compares against the resource in the source tree, so changing one without the other
        // fails.
        EXPECT_EQ(text, database::testing::read_source_file(std::string("resources/builtin_templates/") + file->name.data()));
        // Every line feed must be preceded by a carriage return.
        for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
            ASSERT_EQ(text[at - 1], '\r') << "bare line feed at byte " << at;
        if (expected.wide) {
            EXPECT_TRUE(text.starts_with("{\r\n  \"name\": "));
            EXPECT_TRUE(text.ends_with("\r\n  ]\r\n}\r\n"));
        } else {
            // The psychiatric-session file begins with one blank before its brace.
            EXPECT_TRUE(text.starts_with(std::string_view(expected.id) == "psychatric_session" ? " {\r\n      \"name\": "
                                                                                               : "{\r\n      \"name\": "));
            EXPECT_TRUE(text.ends_with("\r\n      ]\r\n    }"));
        }
        // Counts bytes with the high bit set, that is, bytes belonging to multi-byte UTF-8
        // characters.
        const auto non_ascii = std::count_if(text.begin(), text.end(), [](char c) { return c & 0x80; });
        // Three em dashes (three bytes each) in the standard meeting notes only.
        EXPECT_EQ(non_ascii, std::string_view(expected.id) == "standard_meeting" ? 9 : 0);
    }
}

TEST(BuiltinTemplateDocuments, ReadAsTemplatesWithNameDescriptionAndSections) {
    for (const auto& expected : kBuiltins) {
        SCOPED_TRACE(expected.id);
        const auto* file = embedded(expected.id);
        ASSERT_NE(file, nullptr);
        auto document = core::parse_json(file->bytes);
        ASSERT_TRUE(document.has_value()) << document.error().message;
        EXPECT_EQ(document->at("name"), expected.name);
        EXPECT_TRUE(document->at("description").is_string());
        const auto& sections = document->at("sections");
        ASSERT_EQ(sections.size(), expected.sections);
        for (const auto& section : sections) {
            EXPECT_TRUE(section.at("title").is_string());
            EXPECT_TRUE(section.at("instruction").is_string());
            EXPECT_TRUE(section.at("format").is_string());
            // Sections in the files carry no id of their own.
            EXPECT_FALSE(section.contains("id"));
        }
    }
    EXPECT_EQ(kEmbeddedBuiltinTemplates.size(), std::size(kBuiltins));
}

TEST(BuiltinTemplateDocuments, ItemFormatsHoldTheEscapedLineBreak) {
    auto document = core::parse_json(embedded("daily_standup")->bytes);
    ASSERT_TRUE(document.has_value());
    // After parsing, the escape is a real line break inside the string.
    EXPECT_EQ(document->at("sections").at(4).at("itemFormat"), "| **Owner** | **Blocker** | Impact |\n| --- | --- | --- |");
    // In the raw bytes it is still a backslash followed by n.
    EXPECT_NE(embedded("daily_standup")->bytes.find(R"(Impact |\n| --- |)"), std::string_view::npos);
}

}  // namespace
}  // namespace velmaris::templates
