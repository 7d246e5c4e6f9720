// The translation layer: puts model-written text (Markdown, short texts,
// chat answers, string fields of JSON records) into a target language with
// one model call per text at temperature 0. It never decides on its own that
// translation is wanted: callers check the preference and the language first
// (same_base_language against "en", or target_language_if_different).
//
//   auto args = VEL_TRY(translation::translation_args_from_settings(row));
//   auto text = translation::translate_text(client, args.provider, args.model, args.api_key, answer, "de");
//
// The text operations block on the model call: run them on the blocking pool.
// An unsupported target code returns the input unchanged; a failed call
// returns the client's error text unchanged.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <optional>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/repositories/setting.hpp"
#include "net/http_client.hpp"
#include "summary/llm_client.hpp"

namespace velmaris::translation {

struct TranslationArgs {
    std::string model;
    summary::LlmProvider provider = summary::LlmProvider::StoneWisp;
    std::string api_key;
};

struct Mirror {
    std::string language;
};
struct Normalize {};
struct Passthrough {};
using TranslationDecision = std::variant<Mirror, Normalize, Passthrough>;

// Texts of at most 29 bytes come back unchanged without a model call.
core::Result<std::string> translate_text(const net::HttpClient& client, summary::LlmProvider provider,
                                         std::string_view model, std::string_view api_key, std::string_view text,
                                         std::string_view target);
core::Result<std::string> translate_chat_text(const net::HttpClient& client, summary::LlmProvider provider,
                                              std::string_view model, std::string_view api_key,
                                              std::string_view text, std::string_view target);
// A translation that changes the structure of the source is discarded and
// the source returned.
core::Result<std::string> translate_markdown(const net::HttpClient& client, summary::LlmProvider provider,
                                             std::string_view model, std::string_view api_key,
                                             std::string_view markdown, std::string_view target);
// Paths: "key", "key[]", "[].key", "key[].sub", "key[].sub[].leaf". Each
// string leaf is one model call, in order; a failed leaf abandons the rest of
// its path. Never fails.
core::Result<core::Json> translate_json_paths(core::Json value, const net::HttpClient& client,
                                              summary::LlmProvider provider, std::string_view model,
                                              std::string_view api_key, const std::vector<std::string>& paths,
                                              std::string_view target);

// Both codes at least two bytes, whole characters, same first two letters
// ignoring ASCII case.
bool same_base_language(std::string_view a, std::string_view b);

core::Result<TranslationArgs> translation_args_from_settings(const database::repositories::SettingsRecord& row);

TranslationDecision target_language_if_different(const std::optional<std::string>& message_language,
                                                 const std::optional<std::string>& reply_language,
                                                 std::string_view app_language);

// Fills the action-item jobs' translator slot with this layer.
void install_action_items_translator();

}  // namespace velmaris::translation
