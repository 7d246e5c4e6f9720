// What the ask command puts before the model: the context budget of each
// intent, texts cut to a number of tokens (4 bytes each), search hits as
// numbered excerpts, the recent conversation, the three prompt layouts, and
// the unwrapping of a reply fenced as Markdown. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rag/intent.hpp"
#include "rag/search.hpp"
#include "records/command_args.hpp"

namespace velmaris::rag {

struct ContextBudget {
    std::size_t notes_tokens = 0;
    std::size_t transcript_tokens = 0;
    std::size_t history_tokens = 0;
};

ContextBudget context_budget(Intent intent);
// top_k = transcript_tokens / 225, at least 3; the rest the search defaults.
SearchConfig ask_search_config(const ContextBudget& budget);

// Transcripts shorter than this go into a notes prompt whole.
inline constexpr std::size_t kWholeTranscriptBytes = 4800;

// The text itself, or its start cut on a character boundary, back to the
// last ". " when there is one, followed by "...".
std::string truncate_to_tokens(std::string_view text, std::size_t tokens);
// "[Excerpt 1]: …" blocks separated by a blank line.
std::string format_excerpts(const std::vector<SearchResult>& hits);
// Newest messages first until the budget is spent, written oldest first.
std::string format_history(const std::vector<records::ConversationMessage>& messages, std::size_t tokens);
// A reply wrapped in ``` (optionally tagged markdown or md) without the fence.
std::string strip_code_fence(std::string_view reply);

std::string question_user_prompt(const std::vector<SearchResult>& hits,
                                 const std::vector<records::ConversationMessage>& history, std::string_view message);
// `transcript_context` is already chosen and cut (whole transcript or excerpts).
std::string notes_user_prompt(std::string_view notes, std::string_view transcript_context,
                              const std::vector<records::ConversationMessage>& history, std::string_view message);
std::string task_user_prompt(std::string_view notes, const std::vector<SearchResult>& hits,
                             const std::vector<records::ConversationMessage>& history, std::string_view message);

}  // namespace velmaris::rag
