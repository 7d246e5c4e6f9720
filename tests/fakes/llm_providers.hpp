// A fake of the language-model providers on one loopback server: the chat
// endpoints of OpenAI, Anthropic, Groq and OpenRouter, and OpenRouter's model
// list. Chat requests are answered in the family's own reply shape; tests
// queue replies of their own (errors, slow or streamed bodies, broken JSON),
// which are used first, one per request, in order.
//
//   fakes::FakeLlmProviders fake;
//   summary::set_provider_endpoints(fake.endpoints());
//   fake.queue(fakes::FakeLlmProviders::chat_reply("hello"));
//   ... fake.requests()[0].body
#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "fakes/http_server.hpp"
#include "summary/llm_client.hpp"

namespace velmaris::fakes {

class FakeLlmProviders {
public:
    explicit FakeLlmProviders(std::uint16_t port = 0);

    summary::ProviderEndpoints endpoints() const;
    std::string base_url() const { return server_.base_url(); }
    std::uint16_t port() const { return server_.port(); }
    std::vector<ReceivedRequest> requests() const { return server_.requests(); }
    std::size_t request_count() const { return server_.request_count(); }

    // The text of the default chat replies ("fake reply" at first).
    void set_reply_text(std::string text);
    // The body answered to GET /api/v1/models (a JSON text).
    void set_models_body(std::string body);
    void queue(Reply reply);

    // Reply bodies of both families.
    static Reply chat_reply(std::string_view text);
    static Reply claude_reply(std::string_view text);

private:
    Reply answer(const ReceivedRequest& request);

    mutable std::mutex mutex_;
    std::deque<Reply> queued_;
    std::string reply_text_ = "fake reply";
    std::string models_body_ = R"({"data":[]})";
    HttpServer server_;
};

}  // namespace velmaris::fakes
