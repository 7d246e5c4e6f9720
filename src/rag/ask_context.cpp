/*
 * Builds the user prompts for the question, notes and task intents, keeping each part within that
 * intent's token budget. Sizes are estimated in bytes through kBytesPerToken; excerpts and notes
 * are cut at a sentence end where one exists, and history keeps the newest messages that fit, in
 * chronological order. strip_code_fence unwraps a reply that the model wrapped in a markdown code
 * fence.
 */
#include "rag/ask_context.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/unicode.hpp"
#include "rag/chunking.hpp"

namespace velmaris::rag {
namespace {

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string with_history(std::string_view history, std::string prompt) {
    if (history.empty()) return prompt;
    return fmt::format("Previous conversation:\n{}\n\n{}", history, prompt);
}

}  // namespace

ContextBudget context_budget(Intent intent) {
    switch (intent) {
        case Intent::Question: return {0, 3000, 1500};
        case Intent::NotesModification: return {2500, 1500, 500};
        case Intent::Task: return {1500, 1500, 1500};
        case Intent::Undo:
        case Intent::Clarify: break;
    }
    // Undo and Clarify get a default-constructed budget.
    return {};
}

SearchConfig ask_search_config(const ContextBudget& budget) {
    // At least 3 excerpts are requested, even when the transcript budget is smaller than one
    // chunk.
    return SearchConfig{.top_k = std::max<std::size_t>(budget.transcript_tokens / ChunkConfig{}.chunk_size, 3)};
}

std::string truncate_to_tokens(std::string_view text, std::size_t tokens) {
    std::size_t limit = tokens * kBytesPerToken;
    if (text.size() <= limit) return std::string(text);
    while (limit > 0 && is_continuation(text[limit])) --limit;
    std::string_view kept = text.substr(0, limit);
    // Cuts after the last ". " in the kept part, e.g. "One. Two. Thr" becomes "One. Two.", then
    // "..." is appended.
    if (const auto stop = kept.rfind(". "); stop != std::string_view::npos) kept = kept.substr(0, stop + 1);
    return std::string(kept) + "...";
}

std::string format_excerpts(const std::vector<SearchResult>& hits) {
    std::string out;
    for (std::size_t i = 0; i < hits.size(); ++i)
        out += fmt::format("{}[Excerpt {}]: {}", i ? "\n\n" : "", i + 1, hits[i].chunk.text_content);
    return out;
}

std::string format_history(const std::vector<records::ConversationMessage>& messages, std::size_t tokens) {
    std::vector<std::string> kept;
    std::size_t total = 0;
    // Walks from newest to oldest and stops at the first message that overflows, so older messages
    // are dropped even if they would fit; integer division counts lines shorter than
    // kBytesPerToken as zero tokens.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        std::string line = it->role + ": " + it->content;
        total += line.size() / kBytesPerToken;
        if (total > tokens) break;
        kept.push_back(std::move(line));
    }
    std::string out;
    // The kept lines were collected newest first, so they are joined in reverse to restore
    // chronological order.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (!out.empty()) out += '\n';
        out += *it;
    }
    return out;
}

std::string strip_code_fence(std::string_view reply) {
    const std::string_view trimmed = core::unicode::trim(reply);
    if (!trimmed.starts_with("```")) return std::string(trimmed);
    std::string_view rest = trimmed.substr(3);
    // The optional language tag after the opening fence is removed before the newline and closing
    // fence are checked.
    if (rest.starts_with("markdown")) rest.remove_prefix(8);
    else if (rest.starts_with("md")) rest.remove_prefix(2);
    if (rest.starts_with('\n')) rest.remove_prefix(1);
    if (rest.size() >= 3 && rest.ends_with("```")) return std::string(core::unicode::trim(rest.substr(0, rest.size() - 3)));
    // Without a closing fence the trimmed reply is returned unchanged, opening fence included.
    return std::string(trimmed);
}

std::string question_user_prompt(const std::vector<SearchResult>& hits,
                                 const std::vector<records::ConversationMessage>& history, std::string_view message) {
    const auto budget = context_budget(Intent::Question);
    const std::string context = truncate_to_tokens(format_excerpts(hits), budget.transcript_tokens);
    const std::string past = format_history(history, budget.history_tokens);
    return with_history(past, fmt::format("Context from meeting transcript:\n{}\n\nQuestion: {}", context, message));
}

std::string notes_user_prompt(std::string_view notes, std::string_view transcript_context,
                              const std::vector<records::ConversationMessage>& history, std::string_view message) {
    const auto budget = context_budget(Intent::NotesModification);
    std::string prompt = fmt::format(
        "<notes_to_edit>\n{}\n</notes_to_edit>\n\n<transcript>\n{}\n</transcript>\n\n<request>\n{}\n</request>",
        truncate_to_tokens(notes, budget.notes_tokens), transcript_context, message);
    const std::string past = format_history(history, budget.history_tokens);
    // The conversation context is placed before the notes, and only when some history fits the
    // budget.
    if (!past.empty()) prompt = fmt::format("<conversation_context>\n{}\n</conversation_context>\n\n{}", past, prompt);
    prompt +=
        "\n\nReturn the COMPLETE modified notes in markdown. Do NOT wrap your response in code fences or backticks "
        "\u2014 output the markdown directly.";
    return prompt;
}

std::string task_user_prompt(std::string_view notes, const std::vector<SearchResult>& hits,
                             const std::vector<records::ConversationMessage>& history, std::string_view message) {
    const auto budget = context_budget(Intent::Task);
    const std::string excerpts = truncate_to_tokens(format_excerpts(hits), budget.transcript_tokens);
    const std::string past = format_history(history, budget.history_tokens);
    // Notes and excerpts are truncated separately to their own budgets, and the history is
    // prepended as in the question prompt.
    return with_history(past, fmt::format("Meeting notes:\n{}\n\nRelevant transcript excerpts:\n{}\n\nTask: {}",
                                          truncate_to_tokens(notes, budget.notes_tokens), excerpts, message));
}

}  // namespace velmaris::rag
