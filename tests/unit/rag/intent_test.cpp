// The keyword classifier and its refinement by the previous answer's type,
// forced intents, and the clarify answers with their labels.
#include "rag/intent.hpp"

#include <gtest/gtest.h>

#include "rag/ask_velm.hpp"
#include "support/log_capture.hpp"
#include "translation/clarify_labels.hpp"

namespace velmaris::rag {
namespace {

using Rules = std::vector<std::string>;

TEST(IntentClassifier, ClassifiesAndRefinesByKeywords) {
    const std::optional<std::string> none;
    const struct {
        std::string_view message;
        bool notes;
        std::optional<std::string> last;
        Rules rules;
        Intent intent;
        Confidence confidence;
    } cases[] = {
        {"Can you update the summary?", false, none, {"explicit_notes_modification"}, Intent::NotesModification, Confidence::High},
        {"What did they say about the restore plan?", true, none, {"undo_pattern_match"}, Intent::Undo, Confidence::High},
        {"document this", false, none, {"question_pattern"}, Intent::Question, Confidence::High},
        {"make it shorter", true, none, {"implicit_modification_with_existing_notes"}, Intent::NotesModification, Confidence::High},
        {"make it shorter", false, none, {"no_pattern_matched"}, Intent::Clarify, Confidence::Low},
        {"summarize the meeting", true, none, {"full_rewrite_with_existing_notes"}, Intent::NotesModification, Confidence::Medium},
        {"summarize the meeting", false, none, {"full_rewrite_no_notes"}, Intent::Clarify, Confidence::Low},
        {"email everyone about the budget", false, none, {"explicit_task"}, Intent::Task, Confidence::High},
        {"send it", false, none, {"task_verb_without_noun"}, Intent::Clarify, Confidence::Low},
        {"send it", false, "task", {"task_verb_without_noun", "context_continuation_same_intent"}, Intent::Task, Confidence::Medium},
        {"ok", false, "notes_modification", {"no_pattern_matched", "context_continuation_same_intent"}, Intent::NotesModification, Confidence::Medium},
        {"ok", false, "question", {"no_pattern_matched", "context_continuation_same_intent"}, Intent::Question, Confidence::Medium},
        {"hmm? ok", false, "undo", {"no_pattern_matched", "context_continuation_question"}, Intent::Question, Confidence::Medium},
        {"shorten it", true, "task", {"modify_verb_with_existing_notes", "context_refinement_task_from_notes_mod"}, Intent::Task, Confidence::Medium},
        {"shorten item 2", true, "task", {"modify_verb_with_existing_notes"}, Intent::NotesModification, Confidence::Medium},
        {"send a follow up", false, "notes_modification", {"follow_up_pattern"}, Intent::Task, Confidence::Medium},
        {"send a follow up about this", false, "notes_modification", {"follow_up_pattern", "context_refinement_notes_mod_from_task"}, Intent::NotesModification, Confidence::Medium},
        {"update the notes with it", true, "task", {"explicit_notes_modification"}, Intent::NotesModification, Confidence::High},
        {"tell me the plan", false, none, {"implicit_question"}, Intent::Question, Confidence::Medium},
        {"", false, none, {"no_pattern_matched"}, Intent::Clarify, Confidence::Low},
        {"  WHO decided  ", false, none, {"question_pattern"}, Intent::Question, Confidence::High},
    };
    for (const auto& c : cases) {
        const auto result = refine_with_context(classify(c.message, c.notes), c.message, c.last);
        EXPECT_EQ(result.matched_rules, c.rules) << c.message;
        EXPECT_EQ(result.intent, c.intent) << c.message;
        EXPECT_EQ(result.confidence, c.confidence) << c.message;
    }
}

TEST(IntentClassifier, WholeWordsAndForcedIntents) {
    EXPECT_TRUE(contains_whole_word("fix it.", "it"));
    EXPECT_TRUE(contains_whole_word("it2", "it"));
    EXPECT_FALSE(contains_whole_word("item edit", "it"));
    EXPECT_TRUE(contains_whole_word("édit it", "it"));
    for (const auto& [name, intent] : std::vector<std::pair<std::string, Intent>>{
             {"question", Intent::Question}, {"notes_modification", Intent::NotesModification}, {"task", Intent::Task},
             {"undo", Intent::Undo}, {"Question", Intent::Clarify}, {"summarize", Intent::Clarify}, {"", Intent::Clarify}}) {
        const auto forced = forced_classification(name);
        EXPECT_EQ(forced.intent, intent) << name;
        EXPECT_EQ(forced.confidence, Confidence::High);
        EXPECT_EQ(forced.matched_rules, Rules{"forced_intent"});
    }
}

TEST(ClarifyOptions, LabelsInTheAppLanguageWithAnEnglishFallback) {
    const auto answer = clarify_response("de", forced_classification("summarize"));
    EXPECT_EQ(answer.content, "Could you be more specific about what you'd like me to do?");
    EXPECT_EQ(answer.response_type, "clarify");
    EXPECT_EQ(answer.confidence, "high");
    ASSERT_TRUE(answer.clarify_options);
    const std::vector<records::ClarifyOption>& options = *answer.clarify_options;
    ASSERT_EQ(options.size(), 3U);
    EXPECT_EQ(options[0].label, "Eine Frage beantworten");
    EXPECT_EQ(options[0].intent, "question");
    EXPECT_EQ(options[1].intent, "notes_modification");
    EXPECT_EQ(options[2].label, "E-Mail oder Aufgabe entwerfen");

    velmaris::testing::LogCapture logs;
    EXPECT_EQ(translation::clarify_label("es-MX", "task"), "Draft an email or task");
    EXPECT_EQ(translation::clarify_label("zh-Hant", "question"), "回答問題");
    EXPECT_TRUE(logs.messages().empty());
    EXPECT_EQ(translation::clarify_label("fr", "undo"), "");
    EXPECT_TRUE(logs.contains(
        "[Translation] CLARIFY_LABELS unknown intent 'undo' (en fallback also missing); returning empty string"));
}

}  // namespace
}  // namespace velmaris::rag
