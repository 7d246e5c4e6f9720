// Questions about a meeting and transcript cleaning, as the fake cloud API
// plays them (see cloud_api.hpp): a pushed meeting is indexed by chunking
// and embedding its pushed transcript, one chunk per segment; an answer
// quotes the segment sharing the most words with the question and cites it
// as its source; cleaning trims a segment, starts it with a capital and
// ends it with a full stop. Called with lock_ held.
#include <algorithm>
#include <cctype>
#include <set>

#include "fakes/cloud_api.hpp"
#include "fakes/cloud_api_replies.hpp"
#include "framework/page_files.hpp"

namespace velmaris::fakes {
namespace {

using Json = nlohmann::json;
using cloud_replies::json_reply;

// The prefix shared by meeting routes; its size marks where the meeting id starts.
constexpr std::string_view kMeetings = "/meetings/";
constexpr const char* kNothingFound = "No relevant information found in this meeting for your question.";

// Error body with a plain "detail" string, used for every failure in this file.
Reply detail_reply(int status, const std::string& detail) { return json_reply(status, {{"detail", detail}}); }

// Splits text into lowercase runs of characters that std::isalnum accepts and keeps only runs
// longer than two; the appended space flushes the last run. Example: "What's the plan?" gives
// {"plan", "the", "what"}, with "s" dropped.
std::set<std::string> words_of(const std::string& text) {
    std::set<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            continue;
        }
        if (word.size() > 2) words.insert(word);
        word.clear();
    }
    return words;
}

// Trims whitespace, uppercases the first byte and adds a full stop unless the text already ends in
// ".", "!" or "?". Example: "  hello there " becomes "Hello there."; whitespace-only text becomes
// "".
std::string tidied(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (std::string_view(".!?").find(text.back()) == std::string_view::npos) text.push_back('.');
    return text;
}

// The segment of the meeting that best matches the question, as a source chunk; null when none shares a word.
Json best_source(const Json& transcripts, const std::string& question) {
    const auto asked = words_of(question);
    Json best = nullptr;
    std::size_t best_overlap = 0;
    for (std::size_t i = 0; i < transcripts.size(); ++i) {
        const auto text = transcripts[i].value("transcript", "");
        const auto said = words_of(text);
        const auto overlap = static_cast<std::size_t>(
            std::count_if(asked.begin(), asked.end(), [&](const std::string& w) { return said.contains(w); }));
        if (overlap <= best_overlap) continue;
        best_overlap = overlap;
        // chunk_index is the segment's position in the sorted transcript list, matching one chunk
        // per segment.
        best = {{"chunk_id", transcripts[i].value("id", "") + "-chunk"},
                {"chunk_index", i},
                {"text_content", text},
                {"similarity_score", static_cast<double>(overlap) / static_cast<double>(asked.size())},
                {"metadata", nullptr}};
    }
    return best;
}

}  // namespace

// Returns copies of the meeting's rows ordered by sequence_id, with a missing id counting as 0.
// stable_sort keeps push order among equal ids.
Json CloudApi::transcripts_of(const std::string& meeting_id) const {
    Json rows = Json::array();
    for (const auto& row : transcripts_)
        if (row.value("meeting_id", "") == meeting_id) rows.push_back(row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Json& a, const Json& b) { return a.value("sequence_id", 0) < b.value("sequence_id", 0); });
    return rows;
}

std::optional<Reply> CloudApi::meeting_text_answer(const ReceivedRequest& request, const std::string& route,
                                                   const Json& body) {
    const auto& method = request.method;
    // The cleaning config is created with defaults on first access, whatever the method; PUT then
    // merges the sent keys over it.
    if (route == "/transcript-cleaning/config") {
        if (cleaning_config_.is_null())
            cleaning_config_ = {{"enabled", true},  {"model_provider", "claude"}, {"model_name", "claude-3-5-haiku"},
                                {"batch_size", 5},  {"batch_timeout_seconds", 15}, {"dictionary", Json::array()},
                                {"context_prompt", ""}};
        if (method == "PUT") cleaning_config_.update(body);
        return json_reply(200, cleaning_config_);
    }
    if (!route.starts_with(kMeetings)) return std::nullopt;
    const auto slash = route.find('/', kMeetings.size());
    if (slash == std::string::npos) return std::nullopt;
    // Example: "/meetings/a%20b/rag/ask" gives encoded "a%20b", decoded to "a b" when
    // percent_decode succeeds or kept raw otherwise, and rest "/rag/ask".
    const auto encoded = std::string_view(route).substr(kMeetings.size(), slash - kMeetings.size());
    const auto meeting_id = framework::percent_decode(encoded).value_or(std::string(encoded));
    const auto rest = route.substr(slash);
    const bool rag = rest.starts_with("/rag/") || rest == "/ask";
    const bool cleaning = rest.starts_with("/transcript/");
    // Routes outside RAG and cleaning return nullopt, so api_answer keeps dispatching them.
    if (!rag && !cleaning) return std::nullopt;

    // Only meetings stored by a sync push can be queried; anything else gives 404 even when
    // transcripts exist for it.
    const bool known = std::any_of(cloud_meetings_.begin(), cloud_meetings_.end(),
                                   [&](const Json& m) { return m.value("id", "") == meeting_id; });
    if (!known) return detail_reply(404, "Meeting not found");
    const auto transcripts = transcripts_of(meeting_id);
    const auto count = transcripts.size();
    // Embedding counts only while the meeting is chunked, so a stale entry in embedded_ is
    // ignored.
    const bool is_chunked = chunked_.contains(meeting_id);
    const bool is_embedded = is_chunked && embedded_.contains(meeting_id);

    // A meeting with no transcripts reports nothing indexed even after chunking and embedding,
    // although chunk_count is still the segment count.
    if (method == "GET" && rest == "/rag/status")
        return json_reply(200, {{"is_indexed", is_embedded && count > 0},
                                {"has_chunks", is_chunked && count > 0},
                                {"has_embeddings", is_embedded && count > 0},
                                {"chunk_count", is_chunked ? count : 0}});
    // Rechunking drops the embedding, so /rag/embed must follow before questions work again.
    if (method == "POST" && rest == "/rag/chunk") {
        chunked_.insert(meeting_id);
        embedded_.erase(meeting_id);
        return json_reply(200, {{"chunks_created", count}, {"meeting_id", meeting_id}});
    }
    if (method == "POST" && rest == "/rag/embed") {
        if (!is_chunked) return detail_reply(400, "Meeting hasn't been chunked yet. Please chunk it first.");
        embedded_.insert(meeting_id);
        return json_reply(200, {{"meeting_id", meeting_id}, {"success_count", count}, {"failure_count", 0}});
    }
    // Reindexing marks both steps done at once, with no chunk-first check.
    if (method == "POST" && rest == "/rag/reindex") {
        chunked_.insert(meeting_id);
        embedded_.insert(meeting_id);
        return json_reply(200, {{"chunks_created", count}, {"embeddings_created", count}, {"meeting_id", meeting_id}});
    }
    // Both question routes share the matching; /ask reads "message" and /rag/ask reads "question",
    // and they differ only in reply shape. A question with no overlapping word gets the fixed
    // nothing-found text and no sources.
    if (method == "POST" && (rest == "/rag/ask" || rest == "/ask")) {
        if (!is_embedded || count == 0) return detail_reply(409, "Meeting is not indexed yet");
        const auto question = rest == "/ask" ? body.value("message", "") : body.value("question", "");
        const auto source = best_source(transcripts, question);
        const std::string text =
            source.is_null() ? kNothingFound : "From the meeting: " + source.value("text_content", "");
        const Json sources = source.is_null() ? Json::array() : Json::array({source});
        if (rest == "/rag/ask") return json_reply(200, {{"text", text}, {"source_chunks", sources}});
        return json_reply(200, {{"content", text},
                                {"response_type", "question"},
                                {"confidence", source.is_null() ? "low" : "high"},
                                {"modified_notes", nullptr},
                                {"is_full_rewrite", false},
                                {"clarify_options", nullptr},
                                {"source_chunks", sources},
                                {"matched_rules", Json::array()}});
    }
    // Stateless: each sent segment is tidied and echoed with its index, which defaults to 0;
    // nothing is stored.
    if (method == "POST" && rest == "/transcript/clean") {
        Json cleaned = Json::array();
        for (const auto& segment : body.value("segments", Json::array()))
            cleaned.push_back({{"index", segment.value("index", 0)}, {"cleaned_text", tidied(segment.value("text", ""))}});
        return json_reply(200, {{"cleaned_segments", cleaned}});
    }
    // Rewrites cleaned_text on the stored rows themselves, not on the sorted copies, and reports
    // how many rows it touched.
    if (method == "POST" && rest == "/transcript/reclean") {
        int updated = 0;
        for (auto& row : transcripts_)
            if (row.value("meeting_id", "") == meeting_id) {
                row["cleaned_text"] = tidied(row.value("transcript", ""));
                ++updated;
            }
        return json_reply(200, {{"segments_updated", updated}});
    }
    constexpr std::string_view kSegments = "/transcript/segments/";
    // The path suffix is compared with the dumped sequence_id, so a numeric 3 matches
    // ".../segments/3" but a string "3" dumps with quotes and does not. Only the first matching
    // row is updated.
    if (method == "PATCH" && rest.starts_with(kSegments)) {
        const auto sequence = rest.substr(kSegments.size());
        for (auto& row : transcripts_)
            if (row.value("meeting_id", "") == meeting_id && row.contains("sequence_id") &&
                row["sequence_id"].dump() == sequence) {
                row["cleaned_text"] = body.value("cleaned_text", "");
                return json_reply(200, {{"success", true}});
            }
        return detail_reply(404, "Segment not found");
    }
    // Known meeting and a RAG or cleaning prefix, but no method and route pair matched.
    return detail_reply(404, "Not found");
}

}  // namespace velmaris::fakes
