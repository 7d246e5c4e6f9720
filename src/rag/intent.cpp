/*
 * Sorts chat messages into intents with first-match keyword rules on lower-cased, trimmed text,
 * checked in a fixed order: undo, notes modification, task, question, and otherwise clarify. Each
 * classify result carries exactly one rule name. refine_with_context can then change the intent
 * and append a second rule name, using the previous answer's type given as the lower snake names
 * that intent_text produces. forced_classification skips the rules entirely. The other functions
 * only turn the enums into text.
 */
#include "rag/intent.hpp"

#include <algorithm>
#include <array>

#include "core/unicode.hpp"

namespace velmaris::rag {
namespace {

// Plain substring search with no word boundaries, so "did" also matches inside "candid" and "fix"
// inside "prefix".
template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& keywords) {
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](std::string_view k) { return text.find(k) != std::string_view::npos; });
}

// A prefix test only, so "whatever" counts as starting with "what".
template <std::size_t N>
bool starts_with_any(std::string_view text, const std::array<std::string_view, N>& keywords) {
    return std::any_of(keywords.begin(), keywords.end(), [&](std::string_view k) { return text.starts_with(k); });
}

// Only ASCII letters count, so digits, punctuation and any non-ASCII byte act as word boundaries
// in contains_whole_word.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Checked before every other list, so "restore the summary" is an Undo even though it names the
// notes.
constexpr std::array<std::string_view, 6> kUndo{"undo", "revert", "go back", "restore", "bring back", "previous version"};
constexpr std::array<std::string_view, 9> kNotesWords{"notes",    "summary",  "summaries", "recap", "overview",
                                                      "write-up", "writeup", "document",  "report"};
constexpr std::array<std::string_view, 17> kModifyVerbs{
    "make",     "change",   "modify",   "update",  "revise",  "rewrite", "expand",   "shorten",  "condense",
    "simplify", "restructure", "fix", "correct", "improve", "clarify", "clean up", "tighten"};
// These phrases decide anything only when the meeting already has notes.
constexpr std::array<std::string_view, 20> kModifyPhrases{
    "make it shorter",  "make this shorter", "make it longer",  "make this longer", "make it clearer",
    "make this clearer", "make it more",     "make this more",  "make it less",     "make this less",
    "clean this up",    "fix this",          "restructure this", "rewrite this",    "improve this",
    "simplify this",    "too long",          "too short",       "too verbose",      "too brief"};
// With existing notes these mean a medium-confidence notes modification. Without notes they lead
// to a low-confidence clarify.
constexpr std::array<std::string_view, 6> kFullRewrite{"summarize this",   "recap this",     "summarize the meeting",
                                                       "create a summary", "generate notes", "rewrite from scratch"};
constexpr std::array<std::string_view, 9> kTaskVerbs{"write", "draft", "create", "generate", "compose",
                                                     "prepare", "send", "email", "list"};
constexpr std::array<std::string_view, 10> kTaskNouns{"email",    "e-mail",    "letter", "action items", "action-items",
                                                      "todo",     "to-do",     "follow-up", "followup",   "message"};
constexpr std::array<std::string_view, 2> kFollowUp{"follow up", "followup"};
// classify uses these only as prefixes of the message. refine_with_context looks for them as whole
// words anywhere in it.
constexpr std::array<std::string_view, 18> kQuestionWords{"what",  "when",  "where", "who",    "why",   "how",
                                                          "which", "did",   "was",   "were",   "is",    "are",
                                                          "can",   "could", "would", "should", "does",  "do"};
constexpr std::array<std::string_view, 4> kImplicitQuestion{"tell me", "explain", "describe", "show me"};
// Together with the whole words "it", "that" and "this", these mark a message as pointing back at
// the previous answer.
constexpr std::array<std::string_view, 6> kBackReferences{"the email", "the draft", "the message",
                                                          "the letter", "the schedule", "the list"};

// Builds a result holding a single rule name, in the struct's field order: rules, then confidence,
// then intent.
IntentClassification rule(std::string name, Intent intent, Confidence confidence) {
    return {{std::move(name)}, confidence, intent};
}

bool has_rule(const IntentClassification& c, std::string_view name) {
    return std::find(c.matched_rules.begin(), c.matched_rules.end(), name) != c.matched_rules.end();
}

bool refers_back(std::string_view text) {
    return contains_any(text, kBackReferences) || contains_whole_word(text, "it") ||
           contains_whole_word(text, "that") || contains_whole_word(text, "this");
}

}  // namespace

std::string_view intent_text(Intent intent) {
    switch (intent) {
        case Intent::Question: return "question";
        case Intent::NotesModification: return "notes_modification";
        case Intent::Task: return "task";
        case Intent::Undo: return "undo";
        case Intent::Clarify: return "clarify";
    }
    return "clarify";
}

std::string_view intent_name(Intent intent) {
    switch (intent) {
        case Intent::Question: return "Question";
        case Intent::NotesModification: return "NotesModification";
        case Intent::Task: return "Task";
        case Intent::Undo: return "Undo";
        case Intent::Clarify: return "Clarify";
    }
    return "Clarify";
}

std::string_view as_str(Confidence confidence) {
    switch (confidence) {
        case Confidence::High: return "high";
        case Confidence::Medium: return "medium";
        case Confidence::Low: return "low";
    }
    return "low";
}

std::string_view confidence_name(Confidence confidence) {
    switch (confidence) {
        case Confidence::High: return "High";
        case Confidence::Medium: return "Medium";
        case Confidence::Low: return "Low";
    }
    return "Low";
}

// Tries each occurrence in turn, advancing one byte past the last start. For "bit it" and "it",
// the hit at 1 follows "b" and is rejected, while the hit at 4 has a space before it and the end
// after it, so the result is true. An empty word is always false.
bool contains_whole_word(std::string_view text, std::string_view word) {
    if (word.empty()) return false;
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool before = at == 0 || !is_ascii_letter(text[at - 1]);
        const std::size_t end = at + word.size();
        const bool after = end >= text.size() || !is_ascii_letter(text[end]);
        if (before && after) return true;
    }
    return false;
}

// Order decides ties. "make the notes shorter" hits a notes word and "make", giving
// explicit_notes_modification with High confidence. "make it shorter" with existing notes hits the
// phrase "make it shorter", giving implicit_modification_with_existing_notes. Without notes, the
// same message matches no later list and ends as no_pattern_matched with Clarify and Low
// confidence.
IntentClassification classify(std::string_view message, bool has_existing_notes) {
    const std::string lowered = core::unicode::to_lower(message);
    const std::string_view text = core::unicode::trim(lowered);
    if (contains_any(text, kUndo)) return rule("undo_pattern_match", Intent::Undo, Confidence::High);

    const bool notes_word = contains_any(text, kNotesWords);
    const bool modify_verb = contains_any(text, kModifyVerbs);
    const bool modify_phrase = contains_any(text, kModifyPhrases);
    const bool full_rewrite = contains_any(text, kFullRewrite);
    if (notes_word && modify_verb)
        return rule("explicit_notes_modification", Intent::NotesModification, Confidence::High);
    if (has_existing_notes) {
        if (modify_phrase)
            return rule("implicit_modification_with_existing_notes", Intent::NotesModification, Confidence::High);
        if (modify_verb) return rule("modify_verb_with_existing_notes", Intent::NotesModification, Confidence::Medium);
        if (full_rewrite)
            return rule("full_rewrite_with_existing_notes", Intent::NotesModification, Confidence::Medium);
    }
    if (full_rewrite) return rule("full_rewrite_no_notes", Intent::Clarify, Confidence::Low);

    const bool task_verb = contains_any(text, kTaskVerbs);
    const bool task_noun = contains_any(text, kTaskNouns);
    if (task_verb && task_noun) return rule("explicit_task", Intent::Task, Confidence::High);
    if (contains_any(text, kFollowUp)) return rule("follow_up_pattern", Intent::Task, Confidence::Medium);
    // A task verb without a task noun, such as "write something", asks for clarification rather
    // than guessing a task.
    if (task_verb) return rule("task_verb_without_noun", Intent::Clarify, Confidence::Low);

    // "who spoke first" and "notes ready?" both give question_pattern. Only the first word or a
    // trailing question mark counts here.
    if (starts_with_any(text, kQuestionWords) || text.ends_with('?'))
        return rule("question_pattern", Intent::Question, Confidence::High);
    if (contains_any(text, kImplicitQuestion)) return rule("implicit_question", Intent::Question, Confidence::Medium);
    return rule("no_pattern_matched", Intent::Clarify, Confidence::Low);
}

IntentClassification refine_with_context(IntentClassification c, std::string_view message,
                                         const std::optional<std::string>& last_response_type) {
    if (!last_response_type) return c;
    const std::string text = core::unicode::to_lower(message);
    const std::string& last = *last_response_type;

    // Any Low clarify is raised to Medium once a previous type exists. It becomes a question if it
    // has a '?' or any question word as a whole word. Otherwise it follows the previous type, and
    // a previous type other than task or notes_modification maps to Question.
    if (c.intent == Intent::Clarify && c.confidence == Confidence::Low) {
        const bool question = text.find('?') != std::string::npos ||
                              std::any_of(kQuestionWords.begin(), kQuestionWords.end(),
                                          [&](std::string_view w) { return contains_whole_word(text, w); });
        c.confidence = Confidence::Medium;
        if (question) {
            c.matched_rules.emplace_back("context_continuation_question");
            c.intent = Intent::Question;
        } else {
            c.matched_rules.emplace_back("context_continuation_same_intent");
            c.intent = last == "task" ? Intent::Task
                       : last == "notes_modification" ? Intent::NotesModification
                                                      : Intent::Question;
        }
        return c;
    }

    // Past this point only a previous task or notes modification can change the result, and only
    // by swapping between those two.
    if (last != "task" && last != "notes_modification") return c;
    if (has_rule(c, "explicit_notes_modification") || has_rule(c, "explicit_task")) return c;
    // High confidence stands unless it came from one of the two rules that rest on existing notes
    // alone.
    if (c.confidence == Confidence::High && !has_rule(c, "implicit_modification_with_existing_notes") &&
        !has_rule(c, "modify_verb_with_existing_notes"))
        return c;
    if (!refers_back(text)) return c;
    // Suppose the previous type is "task" and the message is "make it shorter" with notes.
    // Classify gives implicit_modification with High confidence, "it" refers back, and the result
    // becomes Task with Medium confidence and two rule names.
    if (last == "task" && c.intent == Intent::NotesModification) {
        c.matched_rules.emplace_back("context_refinement_task_from_notes_mod");
        c.intent = Intent::Task;
        c.confidence = Confidence::Medium;
    } else if (last == "notes_modification" && c.intent == Intent::Task) {
        c.matched_rules.emplace_back("context_refinement_notes_mod_from_task");
        c.intent = Intent::NotesModification;
        c.confidence = Confidence::Medium;
    }
    return c;
}

// An unknown name still yields High confidence with the rule forced_intent; only the intent falls
// back to Clarify.
IntentClassification forced_classification(std::string_view forced) {
    Intent intent = Intent::Clarify;
    if (forced == "question") intent = Intent::Question;
    else if (forced == "notes_modification") intent = Intent::NotesModification;
    else if (forced == "task") intent = Intent::Task;
    else if (forced == "undo") intent = Intent::Undo;
    return {{"forced_intent"}, Confidence::High, intent};
}

}  // namespace velmaris::rag
