// The cleaning batch: its user message, its prompt choice, the Korean skip,
// and the absent on-device engine leaving every segment raw.
#include "transcript_cleaning/batch.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace velmaris::transcript_cleaning {
namespace {

// The sections come in a fixed order: dictionary, then prior context, then segments, each of the
// first two followed by a blank line. Duplicate dictionary words are kept, and a newline inside a
// segment is written as is. An empty dictionary or empty context drops its section.
TEST(CleaningBatch, UserMessageListsDictionaryContextAndSegments) {
    EXPECT_EQ(build_context_prompt({{3, "helo world"}, {4, "two\nlines"}}, {"Velmaris", "Velmaris"},
                                   std::string("We spoke about sales.")),
              "Custom dictionary (use these exact spellings when relevant):\n- Velmaris\n- Velmaris\n\n"
              "Prior context (for disambiguation):\nWe spoke about sales.\n\n"
              "Transcript segments to clean:\n[3] helo world\n[4] two\nlines\n");
    EXPECT_EQ(build_context_prompt({{0, "x"}}, {}, std::string()), "Transcript segments to clean:\n[0] x\n");
}

// "en" and "ja" select their own prompts by exact code. Every choice, including an absent code,
// "EN" and "ja-JP", still tells the model not to translate. The English prompt has no trailing
// newline.
TEST(CleaningBatch, PromptFollowsTheExactLanguageCode) {
    EXPECT_TRUE(builtin_system_prompt(std::string("en")).find("in English speech-to-text") != std::string::npos);
    EXPECT_TRUE(builtin_system_prompt(std::string("ja")).starts_with("音声認識の文字起こしを修正してください。"));
    for (const auto& language :
         {std::optional<std::string>(), std::optional<std::string>("EN"), std::optional<std::string>("ja-JP")}) {
        EXPECT_TRUE(builtin_system_prompt(language).find("NEVER translate") != std::string::npos);
    }
    EXPECT_FALSE(builtin_system_prompt(std::string("en")).ends_with("\n"));
}

// Korean returns nothing before any engine call and logs the skip, not the batch line. With no
// engine installed, other languages log the batch size and language, log a failure, and return
// empty, so the raw text stays in place. An empty batch also returns empty.
TEST(CleaningBatch, KoreanIsSkippedAndTheAbsentEngineKeepsRawText) {
    velmaris::testing::LogCapture log;
    BatchInput korean{{{0, "안녕하세요"}}, "qwen2.5:3b", std::nullopt, std::nullopt, {}, std::string("ko")};
    EXPECT_TRUE(clean_batch(korean).empty());
    EXPECT_TRUE(log.contains("Skipping LLM cleaning for Korean — Korean Whisper output is already clean"));
    EXPECT_FALSE(log.contains("Cleaning batch of"));

    BatchInput english{{{0, "helo"}, {1, "wrld"}}, "qwen2.5:3b", std::nullopt, std::nullopt, {}, std::string("en")};
    EXPECT_TRUE(clean_batch(english).empty());
    EXPECT_TRUE(log.contains("Cleaning batch of 2 segments with StoneWisp LLM (language: Some(\"en\"))"));
    EXPECT_TRUE(log.contains("Transcript cleaning batch failed (raw text preserved): "));
    EXPECT_TRUE(clean_batch({}).empty());
}

}  // namespace
}  // namespace velmaris::transcript_cleaning
