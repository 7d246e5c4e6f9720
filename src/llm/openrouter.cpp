/*
 * Fetches OpenRouter's model list with one blocking GET and maps each service record onto
 * OpenRouterModel. Transport failures, non-2xx statuses, bodies cut off mid-transfer and
 * undecodable JSON each become a failure with their own prefix.
 */
#include "llm/openrouter.hpp"

#include "net/http_client.hpp"
#include "net/http_status.hpp"
#include "summary/llm_client.hpp"

namespace velmaris::llm {

core::Result<std::vector<OpenRouterModel>> fetch_openrouter_models() {
    const net::HttpClient client({.total_timeout = std::chrono::seconds(30)});
    net::Request request{.url = summary::provider_endpoints().openrouter + "/api/v1/models"};
    // With a broken reply kept, a transfer that fails after the final headers still arrives as a
    // response. The status check below can then report a non-2xx code, and a cut 2xx body is
    // reported as a parse failure.
    request.keep_broken_reply = true;
    auto response = client.send(request);
    if (!response) return core::fail(response.error().prefixed("Failed to make HTTP request: "));
    if (!response->ok()) return core::fail("HTTP request failed with status: " + net::status_text(response->status));
    if (response->broken_off) return core::fail(response->broken_off->prefixed("Failed to parse JSON response: "));
    auto decoded = core::record::from_text<OpenRouterResponse>(response->body);
    if (!decoded) return core::fail("Failed to parse JSON response: " + decoded.error().message);

    std::vector<OpenRouterModel> models;
    models.reserve(decoded->data.size());
    for (auto& entry : decoded->data) {
        OpenRouterModel model;
        model.id = std::move(entry.id);
        // A model without a name is listed as "Unknown".
        model.name = entry.name.value_or("Unknown");
        // The top provider's context length wins when it is set; otherwise the entry's own value
        // is used, which may itself be empty.
        model.context_length = entry.top_provider && entry.top_provider->context_length ? entry.top_provider->context_length
                                                                                          : entry.context_length;
        // Without a pricing record both prices stay empty.
        if (entry.pricing) {
            model.prompt_price = std::move(entry.pricing->prompt);
            model.completion_price = std::move(entry.pricing->completion);
        }
        models.push_back(std::move(model));
    }
    return models;
}

}  // namespace velmaris::llm
