/*
 * Tests the prompt catalogue: the built-in texts, lookup by key and language, the checks
 * save_cache applies, lazy reading of a cache file, and the page commands. The cache is
 * process-wide state, so the fixture resets it before and after every test. A record held through
 * save_cache takes precedence over the file given to set_cache_path until clear_cache drops it. A
 * lookup tries the requested language, then English, then the built-in text.
 */
#include <gtest/gtest.h>

#include "prompts/catalogue.hpp"
#include "prompts/prompt_cache.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::prompts {
namespace {

using core::Json;

// A version-2 record with the given prompts member (JSON text).
std::string record(std::string_view prompts, int version = 2, std::string_view label = "7") {
    // Builds a record with fixed timestamps. The label becomes the latestVersion string that
    // cached_version returns and that logs show as "v" plus the label, while cacheVersion stays
    // numeric.
    return fmt::format(R"({{"cacheVersion":{},"latestVersion":"{}","fetchedAt":"2026-01-01T00:00:00Z",)"
                       R"("latestUpdatedAt":"2026-01-01T00:00:00Z","prompts":{}}})",
                       version, label, prompts);
}

class Prompts : public ::testing::Test {
protected:
    // The cache is global, so every test starts and ends with nothing held and no file path.
    void SetUp() override { reset_for_tests(); }
    void TearDown() override { reset_for_tests(); }
    testing::TempDir dir;
};

TEST_F(Prompts, BuiltInTextsUseCrLfAndTheShortOnesAreExact) {
    // With nothing cached, a built-in text is served whatever language is asked, here French as
    // well as English.
    EXPECT_EQ(get_prompt(PromptKey::FormatString, "en"), "Format as a single concise line. Only include facts from the source.");
    EXPECT_EQ(get_prompt(PromptKey::ChunkUserTemplate, "fr"),
              "Extract all key facts, decisions, action items, and mentioned individuals from the following transcript "
              "chunk. Only include information explicitly stated — do not infer or add details.\r\n\r\n"
              "<transcript_chunk>\r\n{{transcript_chunk}}\r\n</transcript_chunk>");
    for (std::size_t i = 0; i < kPromptKeyCount; ++i) {
        const auto key = static_cast<PromptKey>(i);
        const auto& text = builtin_text(key);
        // Only these three built-in texts end with a line break.
        const bool ends_with_break = key == PromptKey::FinalSystemTemplate || key == PromptKey::TranslateMarkdown ||
                                     key == PromptKey::TranslateChat;
        EXPECT_EQ(text.ends_with("\r\n"), ends_with_break) << key_name(key);
        // Every '\n' must follow a '\r'. The at > 0 check also rejects a newline in the first
        // position.
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << key_name(key);
    }
    EXPECT_EQ(key_name(PromptKey::TranslateChat), "translate_chat");
}

// A cached entry is served verbatim, surrounding spaces included. Whitespace-only entries count as
// absent. Language codes such as "EN" or "en-US" match nothing and fall back to the "en" entry. An
// unknown key in the record does not stop the save.
TEST_F(Prompts, LookupFallsBackFromLanguageToEnglishToBuiltIn) {
    ASSERT_TRUE(save_cache(record(R"({
        "chunk_system": {"en": "  cached english  ", "de": "deutsch"},
        "combine_system": {"fr": "seulement français"},
        "rag_system": {"en": " \n\t "},
        "format_list": {"fr": "  ", "en": "list en"},
        "not_a_key": {"en": "never served"}})")));
    struct Case { PromptKey key; std::string language; std::string expected; };
    for (const auto& c : std::vector<Case>{
             {PromptKey::ChunkSystem, "en", "  cached english  "},
             {PromptKey::ChunkSystem, "de", "deutsch"},
             {PromptKey::ChunkSystem, "fr", "  cached english  "},
             {PromptKey::ChunkSystem, "EN", "  cached english  "},
             {PromptKey::ChunkSystem, "en-US", "  cached english  "},
             {PromptKey::CombineSystem, "fr", "seulement français"},
             {PromptKey::CombineSystem, "en", builtin_text(PromptKey::CombineSystem)},
             {PromptKey::CombineSystem, "de", builtin_text(PromptKey::CombineSystem)},
             {PromptKey::RagSystem, "en", builtin_text(PromptKey::RagSystem)},
             {PromptKey::FormatList, "fr", "list en"},
             {PromptKey::FormatTable, "en", builtin_text(PromptKey::FormatTable)},
         }) {
        EXPECT_EQ(get_prompt(c.key, c.language), c.expected) << key_name(c.key) << " " << c.language;
    }
}

// Only the exact lowercase names "table" and "prose" are shown resolving to their keys. Other
// case, trailing spaces, empty text and unknown names all get the fixed fallback sentence.
TEST_F(Prompts, FormatInstructionsAndTheFinalPrompt) {
    ASSERT_TRUE(save_cache(record(R"({"format_table": {"en": "cached table"}})")));
    EXPECT_EQ(format_instruction("table", "en"), "cached table");
    EXPECT_EQ(format_instruction("prose", "en"), builtin_text(PromptKey::FormatProse));
    const std::string fallback = "Format appropriately based on the section instructions without adding or inferring details.";
    for (std::string format : {"Table", "list ", "", "bullets"}) EXPECT_EQ(format_instruction(format, "en"), fallback);

    // The instruction's {{template_markdown}} is replaced by the template, which is also wrapped
    // in a <template> block. Placeholders inside the inserted template are not expanded a second
    // time.
    auto filled = fill_template_prompt("do {{template_markdown}}", "# T {{section_instructions}}", "en");
    EXPECT_NE(filled.find("do # T {{section_instructions}}\r\n\r\n<template>\r\n# T {{section_instructions}}\r\n</template>\r\n"),
              std::string::npos);
    // Empty instructions leave an empty slot between the built-in text's line breaks.
    auto empty = fill_template_prompt("", "# T", "en");
    EXPECT_NE(empty.find("Markdown template.\r\n\r\n\r\n\r\n<template>"), std::string::npos);

    // A cached final template without placeholders is returned as it is, so both arguments are
    // dropped.
    ASSERT_TRUE(save_cache(record(R"({"final_system_template": {"en": "no placeholders"}})")));
    EXPECT_EQ(fill_template_prompt("a", "b", "en"), "no placeholders");
}

// Versions other than 2 get their own message. A float or negative version, a missing field, a
// non-string text and trailing text are all parse errors. None of these failures leaves a record
// held.
TEST_F(Prompts, SaveRefusesOtherVersionsAndInvalidRecords) {
    struct Case { std::string json; std::string prefix; };
    for (const auto& c : std::vector<Case>{
             {record("{}", 1), "Unsupported prompts cache version: got 1, expected 2"},
             {record("{}", 3), "Unsupported prompts cache version: got 3, expected 2"},
             {R"({"cacheVersion":2.0,"latestVersion":"x","fetchedAt":"","latestUpdatedAt":"","prompts":{}})",
              "Failed to parse prompts JSON: "},
             {R"({"cacheVersion":2,"latestVersion":"x","latestUpdatedAt":"","prompts":{}})", "Failed to parse prompts JSON: "},
             {R"({"cacheVersion":-2,"latestVersion":"x","fetchedAt":"","latestUpdatedAt":"","prompts":{}})",
              "Failed to parse prompts JSON: "},
             {record(R"({"chunk_system":{"en":1}})"), "Failed to parse prompts JSON: "},
             {record("{}") + " x", "Failed to parse prompts JSON: "},
         }) {
        auto saved = save_cache(c.json);
        ASSERT_FALSE(saved) << c.json;
        EXPECT_TRUE(saved.error().message.starts_with(c.prefix)) << saved.error().message;
    }
    EXPECT_FALSE(cached_version());

    testing::LogCapture logs;
    auto extra = record(R"({})");
    // Adds an unknown top-level key just after the opening brace. The save still succeeds, and the
    // log counts the prompt keys and shows the label.
    extra.insert(1, R"("extra":true,)");
    ASSERT_TRUE(save_cache(extra));
    EXPECT_TRUE(logs.contains("[Prompts] Updating cache: 0 keys (v7)"));
    EXPECT_EQ(get_prompt(PromptKey::ChunkSystem, "en"), builtin_text(PromptKey::ChunkSystem));
}

// With no record held, every lookup goes back to the file, so one get_prompt and one
// cached_version give two log lines.
TEST_F(Prompts, TheFileIsReadLazilyUntilARecordIsHeld) {
    const auto file = dir / "prompts-cache.json";
    set_cache_path(file);
    {
        testing::LogCapture logs;
        EXPECT_EQ(get_prompt(PromptKey::ChunkSystem, "en"), builtin_text(PromptKey::ChunkSystem));
        EXPECT_FALSE(cached_version());
        EXPECT_EQ(logs.messages_of("app_lib::prompts").size(), 2u);  // checked again at every lookup
        EXPECT_TRUE(logs.contains("[Prompts] Cache file does not exist, using built-in prompts"));
    }
    struct Case { std::string content; std::optional<std::string> version; std::string log; };
    // The file may hold the record wrapped under "cachedPrompts", with sibling keys ignored, or
    // bare. Invalid UTF-8 inside a text is reported as a read failure rather than a parse failure.
    for (const auto& c : std::vector<Case>{
             {R"({"cachedPrompts":)" + record(R"({"chunk_system":{"en":"from file"}})", 2, "w") + R"(,"other":1})", "w",
              "[Prompts] Loaded 1 keys from cache (vw)"},
             {record("{}", 2, "bare"), "bare", "[Prompts] Loaded 0 keys from cache (vbare)"},
             {R"({"cachedPrompts":{"cacheVersion":2}})", std::nullopt, "[Prompts] Failed to parse cached prompts: "},
             {"not json", std::nullopt, "[Prompts] Failed to parse cache file: "},
             {record("{}", 3), std::nullopt, "[Prompts] Cache file has version 3, expected 2 — discarding"},
             {record(std::string(R"({"chunk_system":{"en":")") + "\xff" + R"("}})"), std::nullopt, "[Prompts] Failed to read cache file: "},
         }) {
        // Clearing before each case makes the next lookup read the newly written file.
        clear_cache();
        testing::write_file(file, c.content);
        testing::LogCapture logs;
        EXPECT_EQ(cached_version(), c.version) << c.content;
        EXPECT_TRUE(logs.contains(c.log)) << c.content;
    }
    // An invalid wrapped record is not retried as a bare one.
    clear_cache();
    testing::write_file(file, R"({"cachedPrompts":{"cacheVersion":2},"cacheVersion":2,"latestVersion":"x","fetchedAt":"","latestUpdatedAt":"","prompts":{}})");
    // The wrapped record is invalid, so nothing loads even though the outer keys would form a
    // valid bare record.
    EXPECT_FALSE(cached_version());

    // A saved record wins, and the file is no longer read.
    ASSERT_TRUE(save_cache(record("{}", 2, "saved")));
    // The file is deleted, yet the held record still answers without touching the disk.
    std::filesystem::remove(file);
    testing::LogCapture logs;
    EXPECT_EQ(cached_version(), "saved");
    EXPECT_FALSE(logs.contains("does not exist"));

    // After a clear the file comes back.
    testing::write_file(file, record(R"({"chunk_system":{"en":"again"}})", 2, "file"));
    clear_cache();
    EXPECT_EQ(get_prompt(PromptKey::ChunkSystem, "en"), "again");
}

// Through the commands, "no version" comes back as null and a failed save as its message with ok
// false. A missing argument is reported by name, and a successful save returns null.
TEST_F(Prompts, TheCommandsAnswerThePage) {
    testing::HeadlessApp h;
    reset_for_tests();
    EXPECT_TRUE(h.invoke("prompts_get_version").value.is_null());
    auto bad = h.invoke("prompts_save_cache", Json{{"promptsJson", record("{}", 1)}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.value, "Unsupported prompts cache version: got 1, expected 2");
    auto missing = h.invoke("prompts_save_cache");
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.value.get<std::string>().starts_with("invalid args `promptsJson` for command `prompts_save_cache`"));
    auto saved = h.invoke("prompts_save_cache", Json{{"promptsJson", record("{}", 2, "v9")}});
    ASSERT_TRUE(saved.ok) << saved.value.dump();
    EXPECT_TRUE(saved.value.is_null());
    EXPECT_EQ(h.invoke("prompts_get_version").value, "v9");
    EXPECT_TRUE(h.invoke("prompts_clear_cache").value.is_null());
    EXPECT_TRUE(h.invoke("prompts_get_version").value.is_null());
}

}  // namespace
}  // namespace velmaris::prompts
