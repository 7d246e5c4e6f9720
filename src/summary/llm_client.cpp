/*
 * Turns one system prompt and one user prompt into one reply text, either through the in-process
 * engine or by posting a JSON body to a provider's chat endpoint over HTTP. LlmProvider::from_id
 * maps a settings id to a provider kind. generate then reads a copy of the shared endpoint set,
 * builds the provider's auth headers and body shape, sends once, and takes the first reply out of
 * the decoded response. The endpoint set is a process-wide value behind a mutex, so it may be
 * replaced while other threads build requests.
 */
#include "summary/llm_client.hpp"

#include <mutex>

#include "core/deployment.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "lib/language.hpp"
#include "llm/llm.hpp"

namespace velmaris::summary {
namespace {

constexpr std::string_view kTarget = "app_lib::summary::llm_client";
constexpr double kDefaultTemperature = 0.12;
constexpr double kTopP = 0.85;
constexpr double kFrequencyPenalty = 0.3;
constexpr int kMaxTokens = 2048;
constexpr std::string_view kAnthropicVersion = "2023-06-01";

// Guards the function-local static below. Every read and write goes through provider_endpoints or
// set_provider_endpoints. Until a set call, the static holds the ProviderEndpoints defaults.
std::mutex endpoints_lock;
ProviderEndpoints& endpoints_cell() {
    static ProviderEndpoints endpoints;
    return endpoints;
}

core::SortedJson message(std::string_view role, std::string_view content) {
    return core::SortedJson{{"role", role}, {"content", content}};
}

// Members come out in ascending key order (SortedJson).
std::string chat_completions_body(std::string_view model, double temperature, std::string_view system,
                                  std::string_view user) {
    // Chat-completions shape: the system prompt travels as the first message. Unlike the Claude
    // body, no max_tokens is sent.
    core::SortedJson body{{"model", model},
                          {"temperature", temperature},
                          {"top_p", kTopP},
                          {"frequency_penalty", kFrequencyPenalty},
                          {"messages", core::SortedJson::array({message("system", system), message("user", user)})}};
    return core::to_compact_text(body);
}

// Messages-API shape: the system prompt is a top-level member, only the user turn is in messages,
// and max_tokens is required here (2048). Since SortedJson orders keys, listing order has no
// effect on the text.
std::string messages_body(std::string_view model, double temperature, std::string_view system, std::string_view user) {
    core::SortedJson body{{"system", system},
                          {"model", model},
                          {"max_tokens", kMaxTokens},
                          {"temperature", temperature},
                          {"top_p", kTopP},
                          {"messages", core::SortedJson::array({message("user", user)})}};
    return core::to_compact_text(body);
}

core::Result<std::string> generate_in_process(std::string_view system, std::string_view user,
                                              std::optional<double> temperature) {
    core::log::info(kTarget, "StoneWisp LLM: generating summary in-process");
    std::string language = shell::current_language();
    // An empty current language falls back to "en" for the engine.
    if (language.empty()) language = "en";
    auto reply = llm::engine_generate(system, user, temperature, kMaxTokens, language);
    if (!reply) return core::fail("StoneWisp LLM error: " + reply.error().message);
    // The engine's reply is returned as is, without the trimming that HTTP replies get.
    return reply;
}

// The reply text of a 2xx body: the first element only, trimmed.
template <class Reply, class First>
core::Result<std::string> first_reply_text(LlmProvider provider, const std::string& body, First first) {
    // A body that does not decode fails with "Failed to parse LLM response: …". An empty list or
    // absent text from `first` fails with "No content in LLM response".
    auto decoded = core::record::from_text<Reply>(body);
    if (!decoded) return core::fail("Failed to parse LLM response: " + decoded.error().message);
    if (provider == LlmProvider::Claude) core::log::info(kTarget, "🐞 LLM Response received from Claude");
    else core::log::info(kTarget, "🐞 LLM Response received from {}", provider.display_name());
    auto text = first(*decoded);
    if (!text) return core::fail("No content in LLM response");
    return std::string(core::unicode::trim(*text));
}

}  // namespace

core::Result<LlmProvider> LlmProvider::from_id(std::string_view id) {
    // Only case is folded. "OpenAI" becomes "openai" and matches, but " openai" with a leading
    // space fails.
    const std::string lowered = core::unicode::to_lower(id);
    if (lowered == "openai") return LlmProvider(OpenAI);
    if (lowered == "claude") return LlmProvider(Claude);
    if (lowered == "groq") return LlmProvider(Groq);
    if (lowered == "openrouter") return LlmProvider(OpenRouter);
    if (lowered == "ollama" || lowered == "stonewisp") return LlmProvider(StoneWisp);
    return core::fail("Unsupported LLM provider: " + std::string(id), core::ErrorKind::InvalidInput);
}

std::string_view LlmProvider::display_name() const {
    switch (kind_) {
        case OpenAI: return "OpenAI";
        case Claude: return "Claude";
        case Groq: return "Groq";
        case OpenRouter: return "OpenRouter";
        case StoneWisp: return "StoneWisp LLM";
    }
    // Reached only if kind_ holds a value outside the enum.
    return "";
}

ProviderEndpoints provider_endpoints() {
    std::lock_guard lock(endpoints_lock);
    // Returns a copy taken under the lock, so a later set never alters a request already being
    // built.
    return endpoints_cell();
}

void set_provider_endpoints(ProviderEndpoints endpoints) {
    std::lock_guard lock(endpoints_lock);
    endpoints_cell() = std::move(endpoints);
}

void use_deployment_endpoints(const core::DeploymentSettings& deployment) {
    set_provider_endpoints({deployment.openai_api_base, deployment.anthropic_api_base, deployment.groq_api_base,
                            deployment.openrouter_api_base});
}

std::optional<std::string> endpoint_url(LlmProvider provider, const ProviderEndpoints& endpoints) {
    switch (provider.kind()) {
        case LlmProvider::OpenAI: return endpoints.openai + "/v1/chat/completions";
        case LlmProvider::Claude: return endpoints.anthropic + "/v1/messages";
        case LlmProvider::Groq: return endpoints.groq + "/openai/v1/chat/completions";
        case LlmProvider::OpenRouter: return endpoints.openrouter + "/api/v1/chat/completions";
        case LlmProvider::StoneWisp: return std::nullopt;
    }
    return std::nullopt;
}

bool is_valid_header_value(std::string_view value) {
    // Bytes are read as unsigned, so UTF-8 bytes at 0x80 and above pass. A value ending in "\n"
    // fails at 0x0A.
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

core::Result<std::string> generate(const net::HttpClient& client, LlmProvider provider, std::string_view model,
                                   std::string_view api_key, std::string_view system_prompt,
                                   std::string_view user_prompt, std::optional<double> temperature,
                                   std::stop_token stop) {
    // Must come first: endpoint_url returns nullopt for the engine, and the next line dereferences
    // it.
    if (provider == LlmProvider::StoneWisp) return generate_in_process(system_prompt, user_prompt, temperature);

    net::Request request{.method = net::Method::Post, .url = *endpoint_url(provider, provider_endpoints())};
    if (provider == LlmProvider::Claude) {
        // The key goes into x-api-key unchanged, so it is checked on its own. A CR or LF in it
        // would otherwise split the header.
        if (!is_valid_header_value(api_key)) return core::fail("Invalid API key format", core::ErrorKind::InvalidInput);
        if (!is_valid_header_value(kAnthropicVersion)) return core::fail("Invalid anthropic version");
        request.headers.push_back({"x-api-key", std::string(api_key)});
        request.headers.push_back({"anthropic-version", std::string(kAnthropicVersion)});
    } else {
        // Checked after the "Bearer " prefix is added. An empty key gives "Bearer ", which passes.
        std::string authorization = "Bearer " + std::string(api_key);
        if (!is_valid_header_value(authorization))
            return core::fail("Invalid authorization header", core::ErrorKind::InvalidInput);
        request.headers.push_back({"Authorization", std::move(authorization)});
    }
    request.headers.push_back({"Content-Type", "application/json"});
    // No temperature means 0.12 for either body shape.
    const double t = temperature.value_or(kDefaultTemperature);
    request.body = provider == LlmProvider::Claude ? messages_body(model, t, system_prompt, user_prompt)
                                                   : chat_completions_body(model, t, system_prompt, user_prompt);
    request.stop = std::move(stop);
    // A reply that breaks off mid-body is a reading failure, not a sending one.
    request.keep_broken_reply = true;

    core::log::info(kTarget, "🐞 LLM Request to {}: model={}", provider.display_name(), model);
    auto response = client.send(request);
    if (!response) return core::fail(response.error().prefixed("Failed to send request to LLM: "));
    // Error order: a transport failure first. Then a non-2xx status, reported with its body, or
    // "Unknown error" when that body broke off. Last, a 2xx whose body broke off is a parse
    // failure.
    if (!response->ok()) {
        return core::fail("LLM API request failed: " + (response->broken_off ? std::string("Unknown error") : response->body));
    }
    if (response->broken_off) return core::fail(response->broken_off->prefixed("Failed to parse LLM response: "));

    if (provider == LlmProvider::Claude) {
        // Only the first content block is used. Later blocks are ignored.
        return first_reply_text<ClaudeChatResponse>(provider, response->body, [](const ClaudeChatResponse& r) {
            return r.content.empty() ? std::optional<std::string>() : r.content.front().text;
        });
    }
    return first_reply_text<ChatResponse>(provider, response->body, [](const ChatResponse& r) {
        return r.choices.empty() ? std::optional<std::string>() : r.choices.front().message.content;
    });
}

}  // namespace velmaris::summary
