// The cloud request proxy against the fake cloud API: what it sends, every
// status as an answer, and the refusals that keep the page's credentials on
// the cloud API's origin.
#include <gtest/gtest.h>

#include "cloud_proxy.hpp"
#include "core/deployment.hpp"
#include "fakes/cloud_api.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"

namespace velmaris::cloud_proxy {
namespace {

class CloudProxy : public ::testing::Test {
protected:
    // Points the deployment's cloud API base at the fake, so only the fake's origin counts as the
    // cloud API.
    CloudProxy() {
        core::DeploymentSettings deployment;
        deployment.cloud_api_base = api.base_url();
        core::set_process_deployment_settings(deployment);
    }
    // Adds the token "tok" and key "key" unless a case gives its own, and waits up to 30 seconds
    // for the reply.
    velmaris::testing::HeadlessApp::Reply call(core::Json args) {
        if (!args.contains("authToken")) args["authToken"] = "tok";
        if (!args.contains("apiKey")) args["apiKey"] = "key";
        return host.invoke("cloud_request", std::move(args), std::chrono::seconds(30));
    }

    fakes::CloudApi api;
    velmaris::testing::HeadlessApp host;
};

TEST_F(CloudProxy, PassesMethodHeadersAndBody) {
    // The method is upper-cased whatever its case. An empty token still sends the "Bearer "
    // scheme, and JSON is the declared content type.
    for (const auto& [given, sent] : std::vector<std::pair<std::string, std::string>>{{"get", "GET"}, {"Patch", "PATCH"}}) {
        auto reply = call({{"url", api.url("/echo/x?q=1")}, {"method", given}, {"body", R"({"a":1})"}, {"authToken", ""}});
        ASSERT_TRUE(reply.ok) << reply.value;
        EXPECT_EQ(reply.value["status"], 200);
        const auto echo = core::Json::parse(reply.value["body"].get<std::string>());
        EXPECT_EQ(echo["method"], sent);
        EXPECT_EQ(echo["path"], "/echo/x?q=1");
        EXPECT_EQ(echo["body"], R"({"a":1})");
        // "Bearer " goes out; the server's reading drops the trailing blank.
        EXPECT_EQ(echo["headers"]["authorization"], "Bearer");
        EXPECT_EQ(echo["headers"]["x-api-key"], "key");
        EXPECT_EQ(echo["headers"]["content-type"], "application/json");
    }
    // The reply object has exactly status and body, in that order.
    std::vector<std::string> keys;
    const auto deleted = call({{"url", api.url("/echo")}, {"method", "DELETE"}});
    for (const auto& [key, value] : deleted.value.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "body"}));
}

// Error and empty statuses are still successful replies. A 404 passes the server's body through,
// and a 204 gives an empty string.
TEST_F(CloudProxy, EveryStatusIsAnAnswer) {
    auto missing = call({{"url", api.url("/status/404")}, {"method", "GET"}});
    ASSERT_TRUE(missing.ok);
    EXPECT_EQ(missing.value, (core::Json{{"status", 404}, {"body", R"({"error":"status 404")" "}"}}));
    auto empty = call({{"url", api.url("/status/204")}, {"method", "POST"}});
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.value, (core::Json{{"status", 204}, {"body", ""}}));
}

TEST_F(CloudProxy, RefusesBeforeAnythingIsSent) {
    // The same host on the next port is a different origin.
    const std::string other = "http://127.0.0.1:" + std::to_string(api.server().port() + 1) + "/echo";
    struct Case {
        core::Json args;
        const char* error;
    };
    // "localhost" is refused although it reaches the same port, so the origin is compared by the
    // host as written. The refused method appears upper-cased, and a CR or LF in a header value is
    // refused.
    const std::vector<Case> cases = {
        {{{"url", api.url("/echo")}, {"method", "HEAD"}}, "Unsupported HTTP method: HEAD"},
        {{{"url", api.url("/echo")}, {"method", "options"}}, "Unsupported HTTP method: OPTIONS"},
        {{{"url", other}, {"method", "GET"}}, "Cloud request failed: the address is not the cloud API"},
        {{{"url", "http://localhost:" + std::to_string(api.server().port()) + "/echo"}, {"method", "GET"}},
         "Cloud request failed: the address is not the cloud API"},
        {{{"url", "ftp://127.0.0.1/echo"}, {"method", "GET"}}, "Cloud request failed: only http and https addresses are allowed"},
        {{{"url", "/echo"}, {"method", "GET"}}, "Cloud request failed: the address is not a valid URL"},
        {{{"url", api.url("/echo")}, {"method", "GET"}, {"authToken", "t\r\nX-Evil: 1"}}, "Cloud request failed: invalid header value"},
        {{{"url", api.url("/echo")}, {"method", "GET"}, {"apiKey", "k\n"}}, "Cloud request failed: invalid header value"},
    };
    velmaris::testing::LogCapture logs;
    for (const auto& c : cases) {
        auto reply = call(c.args);
        EXPECT_FALSE(reply.ok) << c.args;
        EXPECT_EQ(reply.value, c.error) << c.args;
    }
    // No case reaches the server. The refusal is logged without the token.
    EXPECT_TRUE(api.requests().empty());
    EXPECT_TRUE(logs.contains("[cloud_request] Cloud request failed: invalid header value"));
    EXPECT_FALSE(logs.contains("tok"));
}

// A redirect to another origin fails and the other server is never contacted. A same-origin
// redirect isn't followed either: its 302 comes back as the answer.
TEST_F(CloudProxy, RedirectToAnotherOriginIsNotFollowed) {
    fakes::CloudApi elsewhere;
    auto reply = call({{"url", api.url("/redirect?to=" + elsewhere.url("/echo"))}, {"method", "GET"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "Cloud request failed: redirect to another origin refused");
    EXPECT_TRUE(elsewhere.requests().empty());
    auto same = call({{"url", api.url("/redirect?to=/echo")}, {"method", "GET"}});
    ASSERT_TRUE(same.ok);
    EXPECT_EQ(same.value["status"], 302);
}

// timeoutSecs of 1 ends a request that never answers. The error says it timed out, well inside
// five seconds.
TEST_F(CloudProxy, HangEndsAtTheTimeOut) {
    const auto started = std::chrono::steady_clock::now();
    auto reply = call({{"url", api.url("/hang")}, {"method", "GET"}, {"timeoutSecs", 1}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value.get<std::string>().rfind("Cloud request failed: ", 0), 0u) << reply.value;
    EXPECT_NE(reply.value.get<std::string>().find("timed out"), std::string::npos) << reply.value;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// Without a content type the body is kept as UTF-8, and an ISO-8859-1 charset is converted to
// UTF-8. An invalid byte under a JSON type becomes the UTF-8 replacement character.
TEST(CloudBodyText, DecodedByItsCharset) {
    EXPECT_EQ(decode_body("caf\xc3\xa9", std::nullopt), "caf\xc3\xa9");
    EXPECT_EQ(decode_body("caf\xe9", std::string("text/plain; charset=ISO-8859-1")), "caf\xc3\xa9");
    EXPECT_EQ(decode_body("a\xff" "b", std::string("application/json")), "a\xef\xbf\xbd" "b");
}

}  // namespace
}  // namespace velmaris::cloud_proxy
