// Cutting texts to a token budget, excerpts, the recent conversation, the
// prompt layouts and the unwrapping of fenced replies.
#include "rag/ask_context.hpp"

#include <gtest/gtest.h>

namespace velmaris::rag {
namespace {

using records::ConversationMessage;

TEST(AskContext, TruncateToTokens) {
    const std::string hundred(100, 'x');
    const struct {
        std::string text;
        std::size_t tokens;
        std::string expected;
    } cases[] = {
        {hundred, 25, hundred},
        {hundred, 24, std::string(96, 'x') + "..."},
        {"First point. Second point. Third", 5, "First point...."},
        {"abcdefghij", 1, "abcd..."},
        {"a\u00e9\u00e9", 1, "a\u00e9..."},
        {"", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(truncate_to_tokens(c.text, c.tokens), c.expected) << c.text;
}

TEST(AskContext, HistoryKeepsTheNewestWithinTheBudget) {
    const std::vector<ConversationMessage> two{{"user", "hi"}, {"assistant", "hello"}};
    EXPECT_EQ(format_history(two, 500), "user: hi\nassistant: hello");
    auto long_newest = two;
    long_newest.push_back({"user", std::string(2100 - 6, 'y')});  // "user: " + content = 2100 bytes, cost 525
    EXPECT_EQ(format_history(long_newest, 500), "");
    EXPECT_EQ(format_history({}, 500), "");
}

TEST(AskContext, StripCodeFence) {
    const struct {
        std::string reply;
        std::string expected;
    } cases[] = {
        {"```markdown\n# Notes\n- a\n```", "# Notes\n- a"},
        {"  ```md\n# Notes\n- a\n```  ", "# Notes\n- a"},
        {"```text\n# Notes\n- a\n```", "text\n# Notes\n- a"},
        {"```markdown\n# Notes\n- a", "```markdown\n# Notes\n- a"},
        {"# Plain", "# Plain"},
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_code_fence(c.reply), c.expected) << c.reply;
}

SearchResult hit(std::string text) {
    SearchResult r;
    r.chunk.text_content = std::move(text);
    return r;
}

TEST(AskContext, PromptLayouts) {
    const std::vector<SearchResult> hits{hit("one"), hit("two"), hit("three")};
    EXPECT_EQ(format_excerpts(hits), "[Excerpt 1]: one\n\n[Excerpt 2]: two\n\n[Excerpt 3]: three");
    const std::vector<ConversationMessage> past{{"user", "hi"}};
    EXPECT_EQ(question_user_prompt(hits, {}, "Why?"),
              "Context from meeting transcript:\n[Excerpt 1]: one\n\n[Excerpt 2]: two\n\n[Excerpt 3]: three\n\nQuestion: Why?");
    EXPECT_EQ(question_user_prompt({}, past, " q "), "Previous conversation:\nuser: hi\n\nContext from meeting transcript:\n\n\nQuestion:  q ");
    EXPECT_EQ(task_user_prompt("N", {hit("x")}, past, "Draft"),
              "Previous conversation:\nuser: hi\n\nMeeting notes:\nN\n\nRelevant transcript excerpts:\n[Excerpt 1]: x\n\nTask: Draft");
    const std::string notes = notes_user_prompt("# N", "T", past, "shorter");
    EXPECT_TRUE(notes.starts_with("<conversation_context>\nuser: hi\n</conversation_context>\n\n<notes_to_edit>\n# N\n"
                                  "</notes_to_edit>\n\n<transcript>\nT\n</transcript>\n\n<request>\nshorter\n</request>"));
    const std::string closing =
        "\n\nReturn the COMPLETE modified notes in markdown. Do NOT wrap your response in code fences or backticks "
        "\u2014 output the markdown directly.";
    EXPECT_EQ(closing.size(), 137U);
    EXPECT_TRUE(notes.ends_with(closing));

    // A question's excerpts are cut at 12,000 bytes.
    std::vector<SearchResult> many;
    for (int i = 0; i < 13; ++i) many.push_back(hit(std::string(990, 'w') + ". End."));
    const auto long_prompt = question_user_prompt(many, {}, "q");
    EXPECT_TRUE(long_prompt.ends_with("w....\n\nQuestion: q")) << long_prompt.substr(long_prompt.size() - 40);
    EXPECT_LT(long_prompt.size(), 12000U + 100U);
    EXPECT_EQ(ask_search_config(context_budget(Intent::Question)).top_k, 13U);
    EXPECT_EQ(ask_search_config(context_budget(Intent::Task)).top_k, 6U);
}

}  // namespace
}  // namespace velmaris::rag
