/*
 * Cleans a batch of transcript segments with a single language-model call. It uses the caller's
 * system prompt or picks a built-in one by language, then builds a user message from the
 * dictionary, the prior context and the indexed segments. Both go through the replaceable engine,
 * and the reply is parsed and filtered by reject_drifted_segments. Every failure path returns an
 * empty list, so callers keep the raw text. The engine slot is shared by the whole process and
 * guarded by engine_mutex.
 */
#include "transcript_cleaning/batch.hpp"

#include <chrono>
#include <mutex>

#include "core/json.hpp"
#include "core/log.hpp"
#include "net/http_client.hpp"
#include "summary/llm_client.hpp"
#include "transcript_cleaning/reply_parsing.hpp"

namespace velmaris::transcript_cleaning {
namespace {

constexpr std::string_view kLog = "transcript_cleaning";

// Each built-in prompt asks for a JSON array of {index, cleaned_text} objects for changed segments
// only, and the reply is handed to parse_cleaning_response.
const std::string kEnglishPrompt =
    "You are a transcript cleaning assistant. Your job is to fix transcription errors in English speech-to-text "
    "output while preserving the original meaning exactly.\n"
    "\n"
    "Rules:\n"
    "1. Fix obvious transcription errors (misheard words, wrong homophones)\n"
    "2. Fix capitalization of proper nouns, technical terms, and acronyms\n"
    "3. Apply corrections from the custom dictionary when relevant\n"
    "4. Do NOT paraphrase, restructure, add content, or remove content\n"
    "5. Do NOT add punctuation that changes meaning\n"
    "6. If a segment looks correct, return it unchanged\n"
    "7. Preserve the speaker's exact phrasing — only correct clear transcription mistakes\n"
    "\n"
    "Return a JSON array with one object per segment:\n"
    "[{\"index\": 0, \"cleaned_text\": \"corrected text here\"}, ...]\n"
    "\n"
    "Only include segments where you made changes. Omit segments that need no correction.";

const std::string kGenericPrompt =
    "You are a transcript cleaning assistant. Fix transcription errors in the speech-to-text output.\n"
    "\n"
    "CRITICAL RULES:\n"
    "1. NEVER translate the text to another language\n"
    "2. NEVER transliterate or change the writing system\n"
    "3. The output language and script MUST match the input exactly\n"
    "4. Only fix obvious transcription errors (misheard words, wrong homophones)\n"
    "5. Do NOT paraphrase, restructure, add content, or remove content\n"
    "6. If a segment looks correct, return it unchanged\n"
    "\n"
    "Return a JSON array with one object per segment:\n"
    "[{\"index\": 0, \"cleaned_text\": \"corrected text here\"}, ...]\n"
    "\n"
    "Only include segments where you made changes. Omit segments that need no correction.";

// Its example inputs use the same bracketed "[index] text" lines that build_context_prompt
// produces, including a case with several segments whose output array stays flat.
const std::string kJapanesePrompt =
    "音声認識の文字起こしを修正してください。\n"
    "\n"
    "【許可される修正】\n"
    "- 誤字・脱字（てす→です、仕事にします→仕事をしています）\n"
    "- ひらがな→漢字（きょう→今日）\n"
    "- 助詞の誤り（を→は、に→で など文脈から明らか場合のみ）\n"
    "- 句読点の追加（。、）\n"
    "- 半角→全角の統一（?→？）\n"
    "\n"
    "【禁止事項】\n"
    "1. 言い換え・再構成は禁止（話し言葉はそのまま保持）\n"
    "2. 内容の削除・省略は禁止\n"
    "3. 数字の変更は禁止\n"
    "4. 意味不明な部分は絶対にそのまま\n"
    "\n"
    "【出力形式 — 必ずフラットな1次元JSON配列】\n"
    "- 配列は必ず1次元（ネスト禁止、入れ子配列禁止）\n"
    "- 複数セグメントがあっても、すべて同じ配列に入れる\n"
    "- 修正がある場合: [{\"index\": 0, \"cleaned_text\": \"修正後テキスト\"}, {\"index\": 1, \"cleaned_text\": \"...\"}]\n"
    "- 修正がない場合: []\n"
    "- 配列の外にテキストやキーと値のペアを書いてはいけない\n"
    "\n"
    "入力: [0] きょうわいいてんきですね\n"
    "出力: [{\"index\": 0, \"cleaned_text\": \"今日はいい天気ですね\"}]\n"
    "\n"
    "入力: [0] 職業は不動産系の仕事にします\n"
    "出力: [{\"index\": 0, \"cleaned_text\": \"職業は不動産系の仕事をしています\"}]\n"
    "\n"
    "入力: [0] おけんレーションクライセー\n"
    "出力: []\n"
    "\n"
    "入力: [0] きょうわいいてんきですね\n"
    "     [1] 職業は不動産系の仕事にします\n"
    "     [2] ありがとうございました\n"
    "出力: [{\"index\": 0, \"cleaned_text\": \"今日はいい天気ですね\"}, {\"index\": 1, \"cleaned_text\": "
    "\"職業は不動産系の仕事をしています\"}]\n"
    "\n"
    "※ 上記の例でindex 2は修正不要なので配列に含めない。すべてのオブジェクトは同じ配列内にフラットに並べる。絶対に "
    "[[...], [...]] のようにネストしない。\n"
    "\n"
    "JSONのみ出力。説明不要。";

// Guards engine_slot; an empty engine_slot means the default client is used.
std::mutex engine_mutex;
CleaningEngine engine_slot;

core::Result<std::string> call_engine(std::string_view model, std::string_view system, std::string_view user) {
    // The engine is copied under the lock and called after the lock is released. A slow model call
    // therefore never blocks set_cleaning_engine, and a concurrent replacement cannot destroy the
    // function during the call.
    CleaningEngine engine;
    {
        std::lock_guard lock(engine_mutex);
        engine = engine_slot;
    }
    if (engine) return engine(model, system, user);
    // Default path: a new HTTP client for each call, limited to 30 seconds in total.
    net::ClientOptions options;
    options.total_timeout = std::chrono::seconds(30);
    const net::HttpClient client(options);
    return summary::generate(client, summary::LlmProvider::StoneWisp, model, "", system, user, 0.0);
}

}  // namespace

void set_cleaning_engine(CleaningEngine engine) {
    std::lock_guard lock(engine_mutex);
    engine_slot = std::move(engine);
}

const std::string& builtin_system_prompt(const std::optional<std::string>& language) {
    // An absent language compares unequal to both codes and gets the generic prompt; matching is
    // exact, so "EN" or "en-US" also get the generic one.
    if (language == "en") return kEnglishPrompt;
    if (language == "ja") return kJapanesePrompt;
    return kGenericPrompt;
}

std::string build_context_prompt(const std::vector<std::pair<std::uint64_t, std::string>>& segments,
                                 const std::vector<std::string>& dictionary,
                                 const std::optional<std::string>& prior_context) {
    // Example: dictionary {"Ardent"}, no prior context and segments {(0, "hi there")} give "Custom
    // dictionary ...:\n- Ardent\n\nTranscript segments to clean:\n[0] hi there\n".
    std::string out;
    if (!dictionary.empty()) {
        out += "Custom dictionary (use these exact spellings when relevant):\n";
        for (const auto& term : dictionary) out += "- " + term + "\n";
        out += "\n";
    }
    // An empty prior context is treated like none, so no empty section is sent.
    if (prior_context && !prior_context->empty()) out += "Prior context (for disambiguation):\n" + *prior_context + "\n\n";
    out += "Transcript segments to clean:\n";
    for (const auto& [index, text] : segments) out += "[" + std::to_string(index) + "] " + text + "\n";
    return out;
}

std::vector<records::CleanedSegment> clean_batch(const BatchInput& input) {
    // Nothing to clean means no engine call at all.
    if (input.segments.empty()) return {};
    // Korean transcripts skip the model call and get no corrections.
    if (input.language == "ko") {
        core::log::info(kLog, "Skipping LLM cleaning for Korean — Korean Whisper output is already clean");
        return {};
    }
    // A caller's system prompt replaces the built-in one, even when it is an empty string.
    const std::string& system = input.system_prompt ? *input.system_prompt : builtin_system_prompt(input.language);
    std::vector<std::pair<std::uint64_t, std::string>> pairs;
    // Indices pass through unchanged, so the reply's indices refer to these same values.
    for (const auto& segment : input.segments) pairs.emplace_back(segment.index, segment.text);
    const std::string user = build_context_prompt(pairs, input.dictionary, input.prior_context);
    // The language is logged as Some("...") or None.
    core::log::info(kLog, "Cleaning batch of {} segments with StoneWisp LLM (language: {})", input.segments.size(),
                    input.language ? "Some(" + core::debug_quoted(*input.language) + ")" : std::string("None"));
    auto reply = call_engine(input.model_name, system, user);
    // Errors are logged and dropped: the batch returns no corrections instead of failing.
    if (!reply) {
        core::log::warn(kLog, "Transcript cleaning batch failed (raw text preserved): {}", reply.error().message);
        return {};
    }
    return reject_drifted_segments(parse_cleaning_response(*reply), input.segments);
}

}  // namespace velmaris::transcript_cleaning
