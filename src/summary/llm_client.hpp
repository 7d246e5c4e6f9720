// The language-model client: one system prompt and one user prompt in, one
// reply text out, from the provider the caller names.
//
//   auto provider = VEL_TRY(summary::LlmProvider::from_id(settings.provider));
//   auto reply = summary::generate(client, provider, model, key, system, user, 0.3);
//
// generate() makes at most one request and never retries; it adds no
// time-out of its own (a caller that needs a bound passes a client with one,
// or stops the call through `stop`). It blocks the calling thread: run it on
// the runtime's blocking pool. The provider hosts come from the deployment
// settings (provider_endpoints()); only the paths are fixed here.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "net/http_client.hpp"
#include "records/provider_records.hpp"

namespace velmaris::core {
struct DeploymentSettings;
}

namespace velmaris::summary {

class LlmProvider {
public:
    enum Kind { OpenAI, Claude, Groq, OpenRouter, StoneWisp };

    constexpr LlmProvider(Kind kind) : kind_(kind) {}  // NOLINT: a plain value

    // Ignores case (full Unicode lower-casing, no trimming); "ollama" is the
    // in-process engine too. Error: "Unsupported LLM provider: {id as passed}".
    static core::Result<LlmProvider> from_id(std::string_view id);

    Kind kind() const { return kind_; }
    std::string_view display_name() const;
    friend bool operator==(LlmProvider, LlmProvider) = default;

private:
    Kind kind_;
};

// Base addresses (scheme and host, no trailing slash) of the providers' APIs.
struct ProviderEndpoints {
    std::string openai = "https://api.openai.com";
    std::string anthropic = "https://api.anthropic.com";
    std::string groq = "https://api.groq.com";
    std::string openrouter = "https://openrouter.ai";
};

ProviderEndpoints provider_endpoints();
void set_provider_endpoints(ProviderEndpoints endpoints);
// The four bases of the deployment settings.
void use_deployment_endpoints(const core::DeploymentSettings& deployment);

// The full address of a provider's chat endpoint (none for the engine).
std::optional<std::string> endpoint_url(LlmProvider provider, const ProviderEndpoints& endpoints);

// False when a byte is below 0x20 (tab excepted) or is 0x7F.
bool is_valid_header_value(std::string_view value);

core::Result<std::string> generate(const net::HttpClient& client, LlmProvider provider, std::string_view model,
                                   std::string_view api_key, std::string_view system_prompt,
                                   std::string_view user_prompt, std::optional<double> temperature,
                                   std::stop_token stop = {});

// The reply records (records/provider_records.hpp): ChatResponse and
// ClaudeChatResponse serve generate(); OpenAIResponse and AnthropicResponse
// the retrieval pipeline's own model call.
using records::ChatResponse;
using records::ClaudeChatResponse;
using records::OpenAIResponse;
using records::AnthropicResponse;

}  // namespace velmaris::summary

