// What a chat message about a meeting asks for, decided by fixed keyword
// rules on the lower-cased message (no model call): an answer, a change to
// the notes, a drafted task, an undo, or a clarifying question. The names of
// the rules that decided travel to the page.
//
//   auto c = rag::refine_with_context(rag::classify(message, has_notes), message, last_type);
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaris::rag {

enum class Intent { Question, NotesModification, Task, Undo, Clarify };
enum class Confidence { High, Medium, Low };

// "question", "notes_modification", "task", "undo", "clarify".
std::string_view intent_text(Intent intent);
// "Question", "NotesModification", … as log lines show them.
std::string_view intent_name(Intent intent);
// "high", "medium", "low".
std::string_view as_str(Confidence confidence);
std::string_view confidence_name(Confidence confidence);

struct IntentClassification {
    std::vector<std::string> matched_rules;
    Confidence confidence = Confidence::Low;
    Intent intent = Intent::Clarify;
    friend bool operator==(const IntentClassification&, const IntentClassification&) = default;
};

IntentClassification classify(std::string_view message, bool has_existing_notes);

// Takes the type of the previous assistant answer into account; unchanged
// without one.
IntentClassification refine_with_context(IntentClassification classification, std::string_view message,
                                         const std::optional<std::string>& last_response_type);

// The forced intent of a request: one of the four names, anything else clarify.
IntentClassification forced_classification(std::string_view forced_intent);

// Some occurrence of `word` has no ASCII letter right before or after it.
bool contains_whole_word(std::string_view text, std::string_view word);

}  // namespace velmaris::rag
