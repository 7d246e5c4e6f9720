/*
 * Translates text, Markdown and selected string leaves of a JSON value with the configured model,
 * and decides whether a reply needs translating at all. Each translation goes through
 * model_translation, which puts the target's English name into an English prompt and cleans the
 * model output; an unsupported target returns the input unchanged as a success.
 * translate_json_paths walks each path in turn and edits the value in place, leaf by leaf, through
 * translate_chat_text. ActionItemsTranslator exposes translate_text and translate_json_paths to
 * the action-item jobs once install_action_items_translator registers it.
 */
#include "translation/translation.hpp"

#include <fmt/format.h>

#include "action_items/translation.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "prompts/catalogue.hpp"
#include "summary/text_functions.hpp"
#include "translation/language.hpp"

namespace velmaris::translation {
namespace {

constexpr std::string_view kLog = "translation";
// translate_text returns inputs of up to 29 bytes unchanged. The limit is in bytes, so nine CJK
// characters (27 bytes) stay as they are while ten (30 bytes) are sent.
constexpr std::size_t kShortTextBytes = 29;

// Holds a reference and views into the caller's arguments, so it must not outlive the call that
// built it.
struct Call {
    const net::HttpClient& client;
    summary::LlmProvider provider;
    std::string_view model;
    std::string_view api_key;
};

// Nothing when the code is unsupported (the caller keeps its input).
std::optional<core::Result<std::string>> model_translation(const Call& call, prompts::PromptKey key,
                                                           std::string_view text, std::string_view target,
                                                           std::string_view kind) {
    // There are three outcomes: nothing for an unsupported target, an error when generation fails,
    // or the cleaned reply.
    const auto name = language_name(target);
    if (!name) {
        core::log::warn(kLog, "[Translation] Unsupported target language code '{}'; returning original {}", target,
                        kind);
        return std::nullopt;
    }
    // The prompt is always fetched in English; only {{target_language}} is replaced, with a name
    // such as "German".
    const std::string system =
        prompts::replace_all(prompts::get_prompt(key, "en"), "{{target_language}}", *name);
    auto reply = summary::generate(call.client, call.provider, call.model, call.api_key, system, text, 0.0);
    if (!reply) return core::Result<std::string>(core::fail(reply.error()));
    return core::Result<std::string>(summary::clean_llm_output(*reply));
}

// UTF-8 continuation bytes have the form 10xxxxxx.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Translates one leaf in place; false (after the warning) when it failed.
bool translate_leaf(core::Json& leaf, const Call& call, const std::string& path, std::string_view target) {
    // Uses translate_chat_text rather than translate_text, so even short leaves are sent to the
    // model; the leaf must already hold a string.
    auto translated =
        translate_chat_text(call.client, call.provider, call.model, call.api_key, leaf.get<std::string>(), target);
    if (!translated) {
        core::log::warn(kLog, "[Translation] JSON-walk failed at path '{}': {} — leaving values unwalked at that path",
                        path, translated.error().message);
        return false;
    }
    leaf = std::move(*translated);
    return true;
}

// The member `key` of `holder` when it is a string (nullptr otherwise).
core::Json* string_member(core::Json& holder, const std::string& key) {
    if (!holder.is_object()) return nullptr;
    const auto found = holder.find(key);
    // A missing member, or one of another type, gives nullptr, which callers treat as nothing to
    // translate.
    return found != holder.end() && found->is_string() ? &*found : nullptr;
}

core::Json* array_member(core::Json& holder, const std::string& key) {
    if (!holder.is_object()) return nullptr;
    const auto found = holder.find(key);
    return found != holder.end() && found->is_array() ? &*found : nullptr;
}

// Splits on every separator and keeps empty pieces: "items[].steps[].title" gives items, steps and
// title, and "[].a" gives an empty first piece.
std::vector<std::string> split_all(const std::string& path, std::string_view separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at = path.find(separator); at != std::string::npos; at = path.find(separator, start)) {
        pieces.push_back(path.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.push_back(path.substr(start));
    return pieces;
}

// Walks one path; returns when done or when a leaf failed.
void walk_path(core::Json& root, const std::string& path, const Call& call, std::string_view target) {
    // Path shapes are tried in this order: "[].key" on a root array, "a[].b[].c" nested arrays,
    // "a[].b" members of an array, "a[]" a string array, and a plain top-level key. A failed leaf
    // ends this path and leaves the leaves before it translated.
    if (path.size() >= 3 && path.starts_with("[].")) {
        if (!root.is_array()) return;
        const std::string key = path.substr(3);
        for (auto& element : root) {
            if (auto* leaf = string_member(element, key); leaf && !translate_leaf(*leaf, call, path, target)) return;
        }
        return;
    }
    // Both array names must be non-empty; otherwise the path falls through to the single-level
    // shape below.
    if (const auto pieces = split_all(path, "[]."); pieces.size() == 3 && !pieces[0].empty() && !pieces[1].empty()) {
        auto* outer = array_member(root, pieces[0]);
        if (!outer) return;
        for (auto& element : *outer) {
            auto* inner = array_member(element, pieces[1]);
            // Elements without the inner array are skipped, not treated as failures.
            if (!inner) continue;
            for (auto& item : *inner) {
                if (auto* leaf = string_member(item, pieces[2]); leaf && !translate_leaf(*leaf, call, path, target))
                    return;
            }
        }
        return;
    }
    if (const std::size_t at = path.find("[]."); at != std::string::npos) {
        auto* array = array_member(root, path.substr(0, at));
        if (!array) return;
        const std::string sub = path.substr(at + 3);
        for (auto& element : *array) {
            if (auto* leaf = string_member(element, sub); leaf && !translate_leaf(*leaf, call, path, target)) return;
        }
        return;
    }
    if (path.ends_with("[]")) {
        auto* array = array_member(root, path.substr(0, path.size() - 2));
        if (!array) return;
        // All or nothing: the array changes only once every string translated.
        core::Json copies = core::Json::array();
        for (const auto& element : *array) {
            if (element.is_string()) copies.push_back(element);
        }
        for (auto& copy : copies) {
            if (!translate_leaf(copy, call, path, target)) return;
        }
        // Non-string elements were skipped when copying, so `next` walks the copies in the same
        // order as the strings they replace.
        std::size_t next = 0;
        for (auto& element : *array) {
            if (element.is_string()) element = std::move(copies[next++]);
        }
        return;
    }
    // Any other bracket or dot, such as "a.b", is refused with a warning instead of being guessed
    // at.
    if (path.find_first_of("[.") != std::string::npos) {
        core::log::warn(kLog, "[Translation] Unsupported JSON path shape: '{}'", path);
        return;
    }
    // A plain key is translated only when the root is an object holding a string under it.
    if (auto* leaf = string_member(root, path)) translate_leaf(*leaf, call, path, target);
}

// The layer behind the action-item jobs' narrow interface.
class ActionItemsTranslator final : public action_items::Translator {
public:
    core::Result<std::string> translate_text(std::string_view text, std::string_view target,
                                             const action_items::ModelConfig& config) override {
        // The provider id is passed as given, without lower-casing; an id that from_id rejects
        // fails before any request.
        auto provider = summary::LlmProvider::from_id(config.provider);
        if (!provider) return core::fail(provider.error());
        // This path goes through the 29-byte short-text rule.
        return translation::translate_text(client_, *provider, config.model, config.api_key, text, target);
    }
    core::Result<core::Json> translate_json_paths(core::Json value, const std::vector<std::string>& paths,
                                                  std::string_view target,
                                                  const action_items::ModelConfig& config) override {
        auto provider = summary::LlmProvider::from_id(config.provider);
        if (!provider) return core::fail(provider.error());
        return translation::translate_json_paths(std::move(value), client_, *provider, config.model,
                                                 config.api_key, paths, target);
    }

private:
    // Each translator owns its own default-constructed client.
    const net::HttpClient client_;
};

}  // namespace

core::Result<std::string> translate_chat_text(const net::HttpClient& client, summary::LlmProvider provider,
                                              std::string_view model, std::string_view api_key,
                                              std::string_view text, std::string_view target) {
    auto result = model_translation({client, provider, model, api_key}, prompts::PromptKey::TranslateChat, text,
                                    target, "text");
    // An unsupported target gives the input itself, as a success.
    if (!result) return std::string(text);
    return std::move(*result);
}

core::Result<std::string> translate_text(const net::HttpClient& client, summary::LlmProvider provider,
                                         std::string_view model, std::string_view api_key, std::string_view text,
                                         std::string_view target) {
    if (text.size() <= kShortTextBytes) return std::string(text);
    return translate_chat_text(client, provider, model, api_key, text, target);
}

core::Result<std::string> translate_markdown(const net::HttpClient& client, summary::LlmProvider provider,
                                             std::string_view model, std::string_view api_key,
                                             std::string_view markdown, std::string_view target) {
    auto result = model_translation({client, provider, model, api_key}, prompts::PromptKey::TranslateMarkdown,
                                    markdown, target, "markdown");
    if (!result) return std::string(markdown);
    // A generation error is passed on unchanged; only a successful reply is checked for structure.
    if (!*result) return std::move(*result);
    // A translation that changes any structural count is dropped in favour of the source, still as
    // a success.
    if (const auto difference = check_markdown_structure(markdown, **result)) {
        core::log::warn(kLog, "[Translation] Structural diff detected in translated markdown ({}); falling back to original",
                        *difference);
        return std::string(markdown);
    }
    return std::move(*result);
}

core::Result<core::Json> translate_json_paths(core::Json value, const net::HttpClient& client,
                                              summary::LlmProvider provider, std::string_view model,
                                              std::string_view api_key, const std::vector<std::string>& paths,
                                              std::string_view target) {
    const Call call{client, provider, model, api_key};
    // Paths run in order on the same value, so a failure in one path never stops the later ones,
    // and the value is returned even when some leaves failed.
    for (const auto& path : paths) walk_path(value, path, call, target);
    return value;
}

bool same_base_language(std::string_view a, std::string_view b) {
    // The two-byte prefix must end on a character boundary.
    const auto usable = [](std::string_view code) {
        // A third byte that is a UTF-8 continuation byte means the two-byte prefix splits a
        // character. Example: "en-US" and "EN" match, while "e" matches nothing.
        return code.size() >= 2 && (code.size() == 2 || !is_continuation(static_cast<unsigned char>(code[2])));
    };
    if (!usable(a) || !usable(b)) return false;
    return ascii_lower(a[0]) == ascii_lower(b[0]) && ascii_lower(a[1]) == ascii_lower(b[1]);
}

core::Result<TranslationArgs> translation_args_from_settings(const database::repositories::SettingsRecord& row) {
    // The stored provider id is lower-cased first, so its case does not matter.
    auto provider = summary::LlmProvider::from_id(core::unicode::to_lower(row.provider));
    if (!provider) return core::fail(provider.error());
    const auto key = [&](const std::optional<std::string>& column, std::string_view missing)
        -> core::Result<std::string> {
        // Only an absent column fails; a stored empty key is accepted.
        if (!column) return core::fail(std::string(missing));
        return *column;
    };
    core::Result<std::string> api_key = std::string();
    switch (provider->kind()) {
        case summary::LlmProvider::OpenAI: api_key = key(row.openai_api_key, "OpenAI API key missing"); break;
        case summary::LlmProvider::Claude: api_key = key(row.anthropic_api_key, "Anthropic API key missing"); break;
        case summary::LlmProvider::Groq: api_key = key(row.groq_api_key, "Groq API key missing"); break;
        case summary::LlmProvider::OpenRouter:
            api_key = key(row.open_router_api_key, "OpenRouter API key missing");
            break;
        // StoneWisp takes no key and keeps the empty one.
        case summary::LlmProvider::StoneWisp: break;
    }
    if (!api_key) return core::fail(api_key.error());
    return TranslationArgs{row.model, *provider, std::move(*api_key)};
}

TranslationDecision target_language_if_different(const std::optional<std::string>& message_language,
                                                 const std::optional<std::string>& reply_language,
                                                 std::string_view app_language) {
    // With app "en": message "en" and reply "en" give Passthrough; message "en" with any other or
    // unknown reply gives Normalize; message "fr" and reply "fr" give Passthrough; message "fr"
    // with any other or unknown reply gives Mirror{"fr"}. With no message language, reply "en"
    // gives Normalize and anything else gives Passthrough. Codes compare by their first two
    // letters only.
    if (message_language) {
        if (same_base_language(*message_language, app_language)) {
            if (reply_language && same_base_language(*reply_language, app_language)) return Passthrough{};
            return Normalize{};
        }
        if (reply_language && same_base_language(*reply_language, *message_language)) return Passthrough{};
        return Mirror{*message_language};
    }
    if (reply_language && same_base_language(*reply_language, app_language)) return Normalize{};
    return Passthrough{};
}

// Registers a single shared instance with the action-item module.
void install_action_items_translator() { action_items::install_translator(std::make_shared<ActionItemsTranslator>()); }

}  // namespace velmaris::translation
