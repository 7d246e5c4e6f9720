/*
 * Serves every fake provider through answer(), which holds the same mutex as the setters, so a
 * test can script replies while requests are arriving. Each request goes through three stages in
 * order. The control paths /fake/queue and /fake/reply-text come first, which lets the program
 * form be scripted over HTTP. Queued replies come next, one per request, oldest first. Default
 * replies are chosen last, by method and path. endpoints() points all four providers at the same
 * server, and the request paths tell their families apart.
 */
#include "fakes/llm_providers.hpp"

#include "core/json.hpp"

namespace velmaris::fakes {

// server_ is declared after every field that answer() reads. That state is therefore built before
// the server can call in, and it outlives the server, which is destroyed first.
FakeLlmProviders::FakeLlmProviders(std::uint16_t port)
    : server_([this](const ReceivedRequest& r) { return answer(r); }, port) {}

summary::ProviderEndpoints FakeLlmProviders::endpoints() const {
    const auto base = server_.base_url();
    // Each of the four providers gets the same base URL.
    return {base, base, base, base};
}

void FakeLlmProviders::set_reply_text(std::string text) {
    std::lock_guard lock(mutex_);
    reply_text_ = std::move(text);
}

void FakeLlmProviders::set_models_body(std::string body) {
    std::lock_guard lock(mutex_);
    models_body_ = std::move(body);
}

void FakeLlmProviders::queue(Reply reply) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(reply));
}

Reply FakeLlmProviders::chat_reply(std::string_view text) {
    // This is the chat-completions shape: the text sits in choices[0].message.content, with a
    // fixed id and a token total of 1.
    core::Json body{{"id", "chatcmpl-fake"},
                    {"choices", core::Json::array({core::Json{{"index", 0}, {"message", {{"role", "assistant"}, {"content", text}}}}})},
                    {"usage", {{"total_tokens", 1}}}};
    return Reply::json(200, core::to_compact_text(body));
}

Reply FakeLlmProviders::claude_reply(std::string_view text) {
    // This is the messages shape: the text sits in content[0].text as a block of type "text".
    core::Json body{{"id", "msg_fake"}, {"content", core::Json::array({core::Json{{"type", "text"}, {"text", text}}})}};
    return Reply::json(200, core::to_compact_text(body));
}

Reply FakeLlmProviders::answer(const ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    // The program form is scripted over HTTP: the body of POST /fake/queue is
    // {"status":…,"body":…,"delay_ms":…}.
    if (request.method == "POST" && request.path() == "/fake/queue") {
        // Anything that is not a JSON object is answered 400. Missing fields default to status
        // 200, an empty body and no delay.
        auto spec = core::Json::parse(request.body, nullptr, false);
        if (!spec.is_object()) return Reply::text(400, "expected a JSON object");
        // The body string is sent exactly as given, so broken JSON can be queued on purpose.
        Reply reply = Reply::json(spec.value("status", 200), spec.value("body", std::string()));
        reply.delay = std::chrono::milliseconds(spec.value("delay_ms", 0));
        queued_.push_back(std::move(reply));
        return Reply::text(200, "queued");
    }
    if (request.method == "POST" && request.path() == "/fake/reply-text") {
        reply_text_ = request.body;
        return Reply::text(200, "set");
    }
    // Queued replies win over the path routing below, so they also answer GET /api/v1/models and
    // unknown paths.
    if (!queued_.empty()) {
        Reply next = std::move(queued_.front());
        queued_.pop_front();
        return next;
    }
    const auto path = request.path();
    if (request.method == "GET" && path == "/api/v1/models") return Reply::json(200, models_body_);
    // Every method other than POST is refused here, except the models list above, so GET
    // /v1/messages gets 405 rather than 404.
    if (request.method != "POST") return Reply::json(405, R"({"error":{"message":"method not allowed"}})");
    if (path == "/v1/messages") return claude_reply(reply_text_);
    if (path == "/v1/chat/completions" || path == "/openai/v1/chat/completions" || path == "/api/v1/chat/completions")
        return chat_reply(reply_text_);
    return Reply::json(404, R"({"error":{"message":"unknown path"}})");
}

}  // namespace velmaris::fakes
