/*
 * Tests fetching the OpenRouter model list against fake provider endpoints, both through the app
 * command and by calling fetch_openrouter_models directly. The fixture saves the process-wide
 * provider endpoints, points them at the fake for each test and restores them afterwards, because
 * the fetch reads those endpoints instead of taking a URL. Replies are reduced to id, name,
 * context length and two prices, and each failing stage yields its own message prefix.
 */
#include <gtest/gtest.h>

#include "fakes/llm_providers.hpp"
#include "llm/openrouter.hpp"
#include "support/headless_app.hpp"

namespace velmaris::llm {
namespace {

using core::Json;

class OpenRouterModels : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = summary::provider_endpoints();
        summary::set_provider_endpoints(fake.endpoints());
    }
    void TearDown() override { summary::set_provider_endpoints(saved_); }
    fakes::FakeLlmProviders fake;
    summary::ProviderEndpoints saved_;
};

TEST_F(OpenRouterModels, EntriesAreReducedToWhatThePickersShow) {
    // The fake serves this body to the next models request. Extra fields at either level are
    // ignored.
    fake.set_models_body(R"({"data":[
        {"id":"a/named","name":"Named","context_length":1000,"top_provider":{"context_length":2000,"x":1},
         "pricing":{"prompt":"0.0000015","completion":null,"image":"0"},"architecture":{"modality":"text"}},
        {"id":"b/bare","name":null,"context_length":4096,"top_provider":null},
        {"id":"c/own","context_length":8192,"top_provider":{"context_length":null},"pricing":{}},
        {"id":"d/none"}],"extra":true})");
    testing::HeadlessApp h;
    auto answer = h.invoke("get_openrouter_models");
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    // Context length prefers top_provider's value (2000 over 1000) and falls back to the entry's
    // own when that is null or missing. A null or absent name becomes 'Unknown'. Prices are kept
    // as the strings given, and null or missing ones stay null.
    EXPECT_EQ(core::to_compact_text(answer.value),
              R"([{"id":"a/named","name":"Named","context_length":2000,"prompt_price":"0.0000015","completion_price":null},)"
              R"({"id":"b/bare","name":"Unknown","context_length":4096,"prompt_price":null,"completion_price":null},)"
              R"({"id":"c/own","name":"Unknown","context_length":8192,"prompt_price":null,"completion_price":null},)"
              R"({"id":"d/none","name":"Unknown","context_length":null,"prompt_price":null,"completion_price":null}])");
    auto got = fake.requests().at(0);
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.target, "/api/v1/models");
    // The model list is requested without an Authorization header.
    EXPECT_FALSE(got.header("Authorization"));

    fake.set_models_body(R"({"data":[]})");
    // An empty data array gives an empty JSON array, not an error.
    EXPECT_EQ(h.invoke("get_openrouter_models").value, Json::array());
}

TEST_F(OpenRouterModels, FailuresNameTheirStage) {
    struct Case { fakes::Reply reply; std::string expected; bool prefix_only; };
    // Non-2xx statuses fail with the status line even when the body would parse. A 200 whose body
    // lacks data, has an entry without an id, or has a numeric price fails parsing, and only that
    // prefix is checked since parser detail follows it.
    const std::vector<Case> cases = {
        {fakes::Reply::json(500, R"({"data":[]})"), "HTTP request failed with status: 500 Internal Server Error", false},
        {fakes::Reply::json(404, "gone"), "HTTP request failed with status: 404 Not Found", false},
        {fakes::Reply::json(200, R"({"models":[]})"), "Failed to parse JSON response: ", true},
        {fakes::Reply::json(200, R"({"data":[{"name":"no id"}]})"), "Failed to parse JSON response: ", true},
        {fakes::Reply::json(200, R"({"data":[{"id":"x","pricing":{"prompt":0.1}}]})"), "Failed to parse JSON response: ", true},
    };
    for (const auto& c : cases) {
        fake.queue(c.reply);
        auto result = fetch_openrouter_models();
        ASSERT_FALSE(result);
        if (c.prefix_only) EXPECT_TRUE(result.error().message.starts_with(c.expected)) << result.error().message;
        else EXPECT_EQ(result.error().message, c.expected);
    }
    // Pointing the last endpoint at loopback port 1 gives a connect failure, wrapped under its own
    // prefix.
    summary::set_provider_endpoints({"", "", "", "http://127.0.0.1:1"});
    auto offline = fetch_openrouter_models();
    ASSERT_FALSE(offline);
    EXPECT_EQ(offline.error().message, "Failed to make HTTP request: request to 127.0.0.1:1 failed: could not connect");
}

}  // namespace
}  // namespace velmaris::llm
