/*
 * Runs generate() against a local fake provider server and checks, for each provider, the request
 * that goes out and how each reply becomes a text or an error message. SetUp swaps the
 * process-wide provider endpoints for the fake's, and TearDown puts the saved ones back, so every
 * test in between talks only to the fake. A test that changes the endpoints again relies on
 * TearDown to undo it. The fake records requests in arrival order, so index i of a test's requests
 * is its i-th call. Queued replies are used one per request, and with nothing queued the fake
 * answers "fake reply".
 */
#include <gtest/gtest.h>

#include <thread>

#include "fakes/llm_providers.hpp"
#include "lib/language.hpp"
#include "summary/llm_client.hpp"
#include "support/log_capture.hpp"

namespace velmaris::summary {
namespace {

using namespace std::chrono_literals;
using fakes::FakeLlmProviders;
using fakes::Reply;

class LlmClient : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the swap so TearDown restores what the process had, even after a test such
        // as the transport one sets the endpoints itself.
        saved_ = provider_endpoints();
        set_provider_endpoints(fake.endpoints());
    }
    void TearDown() override { set_provider_endpoints(saved_); }

    // The model, the system prompt "be brief" and the user text "hello" are fixed, so the expected
    // bodies can be literal strings. When no temperature is passed, the body still carries 0.12,
    // as the first test shows.
    core::Result<std::string> ask(LlmProvider provider, std::string_view key = "sk-test",
                                  std::optional<double> temperature = std::nullopt) {
        return generate(client, provider, "model-x", key, "be brief", "hello", temperature);
    }

    // The headers the caller set: everything but what HTTP itself adds.
    static std::vector<std::pair<std::string, std::string>> own_headers(const fakes::ReceivedRequest& r) {
        // Keeps the order in which the fake received the headers, so comparing with the expected
        // vectors also checks header order.
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& h : r.headers)
            if (h.first != "Host" && h.first != "User-Agent" && h.first != "Content-Length") out.push_back(h);
        return out;
    }

    FakeLlmProviders fake;
    net::HttpClient client;
    ProviderEndpoints saved_;
};

TEST_F(LlmClient, EachProviderGetsItsPathHeadersAndBody) {
    // Keys are in alphabetical order and the system prompt is the first message. With no
    // temperature given, the sampling values 0.12, 0.85 and 0.3 are filled in.
    const std::string chat_body =
        R"({"frequency_penalty":0.3,"messages":[{"content":"be brief","role":"system"},{"content":"hello","role":"user"}],)"
        R"("model":"model-x","temperature":0.12,"top_p":0.85})";
    const std::vector<std::pair<std::string, std::string>> bearer = {{"Authorization", "Bearer sk-test"},
                                                                     {"Content-Type", "application/json"}};
    struct Case { LlmProvider provider; std::string path; std::vector<std::pair<std::string, std::string>> headers; std::string body; };
    // The three bearer providers share headers and body and differ only in path. The Claude entry
    // moves the system prompt to a top-level field, adds max_tokens, drops frequency_penalty, and
    // authenticates with x-api-key plus a version header instead of Authorization.
    const std::vector<Case> cases = {
        {LlmProvider::OpenAI, "/v1/chat/completions", bearer, chat_body},
        {LlmProvider::Groq, "/openai/v1/chat/completions", bearer, chat_body},
        {LlmProvider::OpenRouter, "/api/v1/chat/completions", bearer, chat_body},
        {LlmProvider::Claude, "/v1/messages",
         {{"x-api-key", "sk-test"}, {"anthropic-version", "2023-06-01"}, {"Content-Type", "application/json"}},
         R"({"max_tokens":2048,"messages":[{"content":"hello","role":"user"}],"model":"model-x","system":"be brief",)"
         R"("temperature":0.12,"top_p":0.85})"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        auto reply = ask(c.provider);
        // Prints the error message when the call fails, so a broken case shows its reason.
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(*reply, "fake reply");
        // at() rather than [] so that a missing request fails the test instead of reading past the
        // end.
        auto got = fake.requests().at(i);
        EXPECT_EQ(got.method, "POST");
        EXPECT_EQ(got.target, c.path);
        EXPECT_EQ(own_headers(got), c.headers) << c.path;
        EXPECT_EQ(got.body, c.body) << c.path;
    }
}

TEST_F(LlmClient, TemperatureZeroIsSentAndAnEmptyKeyStillGoesOut) {
    // A temperature of 0.0 must be written out, not treated as absent and replaced by 0.12. The
    // pattern includes the trailing comma, which pins the exact formatting.
    ASSERT_TRUE(ask(LlmProvider::OpenAI, "", 0.0));
    auto got = fake.requests().at(0);
    EXPECT_NE(got.body.find(R"("temperature":0.0,)"), std::string::npos) << got.body;
    // HTTP drops blanks at the end of a header value, so the fake reads "Bearer".
    EXPECT_EQ(got.header("Authorization"), "Bearer");
    // A tab is a legal header byte.
    ASSERT_TRUE(ask(LlmProvider::Claude, "a\tb"));
    // This is the test's second request, hence index 1; the tab reaches the fake unchanged.
    EXPECT_EQ(fake.requests().at(1).header("x-api-key"), "a\tb");
}

// Every bad key is tried on all four providers. The two error texts show that the Claude path
// rejects the key itself, while the others reject the Authorization header built from it.
TEST_F(LlmClient, KeysThatCannotBeHeaderValuesAreRefusedBeforeSending) {
    // Newline, carriage return, DEL and a NUL. The NUL string is built with an explicit length of
    // 3, so it keeps the zero byte and the "b" after it.
    for (const std::string& key : std::vector<std::string>{"sk\n", "sk\r", std::string("a\0b", 3), "del\x7f"}) {
        auto claude = ask(LlmProvider::Claude, key);
        ASSERT_FALSE(claude);
        EXPECT_EQ(claude.error().message, "Invalid API key format");
        for (auto provider : {LlmProvider::OpenAI, LlmProvider::Groq, LlmProvider::OpenRouter}) {
            auto other = ask(provider, key);
            ASSERT_FALSE(other);
            EXPECT_EQ(other.error().message, "Invalid authorization header");
        }
    }
    // No request reached the fake, so each refusal happened before any connection.
    EXPECT_EQ(fake.request_count(), 0u);
    // Bytes at or above 0x80 pass, including lone 0x80 and 0xff, so non-ASCII text is not what the
    // check refuses.
    EXPECT_TRUE(is_valid_header_value("ключ\x80\xff"));
}

TEST_F(LlmClient, RepliesAndTheirFailures) {
    auto with_status = [](int status, std::string body) { return Reply::json(status, std::move(body)); };
    struct Case { LlmProvider provider; Reply reply; std::string outcome; bool ok; };
    // 300 fails and 299 succeeds, which marks both edges of the accepted 2xx range. A failure
    // message carries the raw body. Only the first choice or content block is read, trimmed at
    // both ends, with a no-break space and CR/LF counting as blanks. All-blank content is an empty
    // success, while an empty array is the "No content" error.
    const std::vector<Case> cases = {
        {LlmProvider::OpenAI, with_status(401, R"({"error":{"message":"bad key"}})"),
         R"(LLM API request failed: {"error":{"message":"bad key"}})", false},
        {LlmProvider::OpenAI, with_status(300, "moved"), "LLM API request failed: moved", false},
        {LlmProvider::OpenAI, with_status(299, R"({"choices":[{"message":{"content":"fine"}}]})"), "fine", true},
        {LlmProvider::OpenAI, with_status(200, R"({"choices":[]})"), "No content in LLM response", false},
        {LlmProvider::Claude, with_status(200, R"({"content":[]})"), "No content in LLM response", false},
        {LlmProvider::Groq, with_status(200, R"({"choices":[{"message":{"content":" \n first\t"}},{"message":{"content":"second"}}],"id":"x","usage":{}})"),
         "first", true},
        {LlmProvider::OpenRouter, with_status(200, R"({"choices":[{"message":{"content":"   "}}]})"), "", true},
        {LlmProvider::Claude, with_status(200, R"({"content":[{"text":"\u00a0word\r\n"},{"text":"later"}]})"), "word", true},
    };
    // All replies are queued first, and the fake hands them out in order, so case k meets reply k.
    for (const auto& c : cases) fake.queue(c.reply);
    for (const auto& c : cases) {
        auto reply = ask(c.provider);
        if (c.ok) {
            ASSERT_TRUE(reply) << reply.error().message;
            EXPECT_EQ(*reply, c.outcome);
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, c.outcome);
        }
    }
}

TEST_F(LlmClient, UndecodableRepliesNameTheReader) {
    // Null, missing and numeric content, a duplicated key, non-JSON text and an empty body all
    // count as parse failures, not as "No content". A duplicate key is refused rather than one
    // value being picked.
    for (std::string body : {R"({"choices":[{"message":{"content":null}}]})", R"({"choices":[{"message":{}}]})",
                             R"({"choices":[{"message":{"content":1}}]})",
                             R"({"choices":[{"message":{"content":"a","content":"b"}}]})", "not json", ""}) {
        fake.queue(Reply::json(200, body));
        auto reply = ask(LlmProvider::OpenAI);
        ASSERT_FALSE(reply) << body;
        EXPECT_TRUE(reply.error().message.starts_with("Failed to parse LLM response: ")) << reply.error().message;
        // The prefix must be followed by the reader's own reason, so an empty reason fails here.
        EXPECT_GT(reply.error().message.size(), std::string("Failed to parse LLM response: ").size());
    }
    // Later content blocks are not searched.
    fake.queue(Reply::json(200, R"({"content":[{"type":"image"},{"text":"later"}]})"));
    // The first block has no text field, so decoding fails even though the second block has text.
    auto claude = ask(LlmProvider::Claude);
    ASSERT_FALSE(claude);
    EXPECT_TRUE(claude.error().message.starts_with("Failed to parse LLM response: "));
}

TEST_F(LlmClient, LogsTheRequestAndTheReplyEvenWhenItIsEmpty) {
    testing::LogCapture logs;
    fake.queue(Reply::json(200, R"({"choices":[]})"));
    // This call fails with "No content" yet still logs both its lines. The Claude call that
    // follows gets the fake's default reply, since nothing more is queued.
    ASSERT_FALSE(ask(LlmProvider::OpenRouter));
    ASSERT_TRUE(ask(LlmProvider::Claude));
    // Keeps only this logger target's lines, in the order they were emitted.
    auto lines = logs.messages_of("app_lib::summary::llm_client");
    EXPECT_EQ(lines, (std::vector<std::string>{"🐞 LLM Request to OpenRouter: model=model-x",
                                               "🐞 LLM Response received from OpenRouter",
                                               "🐞 LLM Request to Claude: model=model-x",
                                               "🐞 LLM Response received from Claude"}));
}

TEST_F(LlmClient, TransportFailuresBeforeAndDuringTheBody) {
    Reply slow = FakeLlmProviders::chat_reply("late");
    slow.delay = 2s;
    fake.queue(slow);
    // A 300 ms total budget against a reply held back 2 s, so the time-out fires before any
    // response arrives.
    net::HttpClient bounded({.total_timeout = 300ms});
    auto timed_out = generate(bounded, LlmProvider::OpenAI, "m", "k", "s", "u", std::nullopt);
    ASSERT_FALSE(timed_out);
    // A failure before the response arrives is a send failure, and its message names the fake's
    // loopback port.
    EXPECT_EQ(timed_out.error().message,
              "Failed to send request to LLM: request to 127.0.0.1:" + std::to_string(fake.port()) + " failed: timed out");

    Reply cut = Reply::json(200, R"({"choices":[{"mess)");
    // The header promises 200 bytes, but the body is shorter and the connection closes. Because
    // the response had already begun, the failure surfaces under the parse prefix, not the send
    // prefix.
    cut.content_length = 200;
    cut.close_after = true;
    fake.queue(cut);
    auto broken = ask(LlmProvider::OpenAI);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message.starts_with("Failed to parse LLM response: request to 127.0.0.1:"))
        << broken.error().message;

    // The body stalls partway through its promised 200 bytes for longer than the bounded client's
    // 300 ms. Like the cut body, this is reported under the parse prefix.
    Reply stalled = FakeLlmProviders::chat_reply("x");
    stalled.pieces = {"never"};
    stalled.pause = 3s;
    stalled.body = R"({"choices":)";
    stalled.content_length = 200;
    fake.queue(stalled);
    auto mid_body = generate(bounded, LlmProvider::Claude, "m", "k", "s", "u", std::nullopt);
    ASSERT_FALSE(mid_body);
    EXPECT_TRUE(mid_body.error().message.starts_with("Failed to parse LLM response: ")) << mid_body.error().message;

    // A caller that gives up (its own time-out) stops the request.
    Reply held = FakeLlmProviders::chat_reply("late");
    held.delay = 5s;
    fake.queue(held);
    std::stop_source abandon;
    // Stops the token after 100 ms, well inside the 5 s hold. The jthread joins when it leaves
    // scope.
    std::jthread giving_up([&] {
        std::this_thread::sleep_for(100ms);
        abandon.request_stop();
    });
    auto abandoned = generate(client, LlmProvider::OpenAI, "m", "k", "s", "u", std::nullopt, abandon.get_token());
    ASSERT_FALSE(abandoned);
    // Cancellation is recognised by its error kind, not by message text.
    EXPECT_EQ(abandoned.error().kind, core::ErrorKind::Cancelled);

    // Loopback port 1 for all four providers; the test expects "could not connect", and TearDown
    // restores the endpoints afterwards.
    set_provider_endpoints({"http://127.0.0.1:1", "http://127.0.0.1:1", "http://127.0.0.1:1", "http://127.0.0.1:1"});
    auto refused = ask(LlmProvider::Groq);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Failed to send request to LLM: request to 127.0.0.1:1 failed: could not connect");
}

TEST_F(LlmClient, TheInProcessEngineIsAbsentAndOpensNoConnection) {
    testing::LogCapture logs;
    // StoneWisp is served in-process. It logs its line and then fails because this build lacks the
    // engine, and the fake sees no request.
    auto reply = generate(client, LlmProvider::StoneWisp, "any", "key", "s", "u", 0.0);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message,
              "StoneWisp LLM error: StoneWisp LLM not available: build with --features stonewisp-llm");
    EXPECT_TRUE(logs.contains("StoneWisp LLM: generating summary in-process"));
    EXPECT_EQ(fake.request_count(), 0u);
}

TEST(LlmProviderIds, ParseIgnoringCaseAndKeepTheIdInTheError) {
    struct Case { std::string id; std::optional<LlmProvider> provider; };
    // Matching ignores case but not surrounding spaces. Both "Ollama" and "stonewisp" give
    // StoneWisp, and an unknown or empty id is echoed verbatim in the error.
    for (const auto& c : std::vector<Case>{{"openai", LlmProvider::OpenAI},
                                           {"OpenRouter", LlmProvider::OpenRouter},
                                           {"GROQ", LlmProvider::Groq},
                                           {"Claude", LlmProvider::Claude},
                                           {"Ollama", LlmProvider::StoneWisp},
                                           {"stonewisp", LlmProvider::StoneWisp},
                                           {"anthropic", std::nullopt},
                                           {" openai", std::nullopt},
                                           {"", std::nullopt}}) {
        auto parsed = LlmProvider::from_id(c.id);
        if (c.provider) {
            ASSERT_TRUE(parsed) << c.id;
            EXPECT_EQ(*parsed, *c.provider);
        } else {
            ASSERT_FALSE(parsed) << c.id;
            EXPECT_EQ(parsed.error().message, "Unsupported LLM provider: " + c.id);
        }
    }
    EXPECT_EQ(LlmProvider(LlmProvider::StoneWisp).display_name(), "StoneWisp LLM");
}

}  // namespace
}  // namespace velmaris::summary
