// The release, milestone and known-issue feed against the fake dashboard proxy.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/json_reader.hpp"
#include "fakes/dashboard_proxy.hpp"
#include "github/commands.hpp"
#include "support/headless_app.hpp"

namespace velmaris::github {
namespace {
using velmaris::testing::FakeDashboardProxy;

// Sets the proxy URL variable for one object's lifetime and always unsets it on destruction,
// rather than restoring any earlier value. A null argument means unset, which the code under test
// treats differently from an empty string.
class ProxyVariable {
public:
    explicit ProxyVariable(const char* value) {
        if (value) setenv(kProxyUrlVariable, value, 1);
        else unsetenv(kProxyUrlVariable);
    }
    ~ProxyVariable() { unsetenv(kProxyUrlVariable); }
};

// Member order matters: the proxy starts first, the variable then points at its base URL, and only
// then is the headless app built. This way the variable is in place before the app exists.
class Feed : public ::testing::Test {
protected:
    // Runs a command, checks its success flag against ok, and returns a string reply as is or any
    // other value as compact JSON, so error objects can be compared as text.
    std::string answer(const std::string& command, bool ok = true) {
        auto reply = h.invoke(command);
        EXPECT_EQ(reply.ok, ok) << command << ": " << core::to_compact_text(reply.value);
        return reply.value.is_string() ? reply.value.get<std::string>() : core::to_compact_text(reply.value);
    }
    FakeDashboardProxy proxy;
    ProxyVariable variable{proxy.base_url().c_str()};
    velmaris::testing::HeadlessApp h;
};

// The reply keeps exactly six release fields in order and keeps nulls as null. The request goes to
// the releases path with five per page, a JSON Accept header, a fixed User-Agent and no
// Authorization header.
TEST_F(Feed, ReleasesComeBackWithExactlyTheirFields) {
    EXPECT_EQ(answer("github_get_releases"),
              R"([{"id":201,"tag_name":"v1.5.19","name":"Velmaris 1.5.19",)"
              R"("body":"## Fixes\n\n- Faster start <details><summary>More</summary>Longer notes</details>",)"
              R"("published_at":"2026-11-30T10:00:00Z","html_url":"https://github.com/velmaris/desktop/releases/tag/v1.5.19"},)"
              R"({"id":200,"tag_name":"v1.5.18","name":null,"body":null,"published_at":null,)"
              R"("html_url":"https://github.com/velmaris/desktop/releases/tag/v1.5.18"}])");
    const auto request = proxy.requests().back();
    EXPECT_EQ(request.target, "/github/releases?per_page=5");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "Velmaris-Desktop");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
}

// A missing due date is written as null, and members beyond the declared fields, such as number,
// are dropped from the reply.
TEST_F(Feed, MilestonesWithoutDueDateGetNull) {
    const auto text = answer("github_get_milestones");
    EXPECT_NE(text.find(R"("title":"1.5","description":null,"state":"closed","open_issues":0,"closed_issues":21,"due_on":null,)"),
              std::string::npos);
    EXPECT_EQ(text.find("\"number\""), std::string::npos);  // extra members are not written back
}

// The open issues are requested first and the closed ones second, and the results are joined in
// that order. With the open list empty, only the closed issue remains. A 502 on the closed request
// fails the whole command even though the open request succeeded.
TEST_F(Feed, KnownIssuesAreOpenOnesThenClosedOnes) {
    auto issues = core::parse_json(answer("github_get_known_issues"));
    ASSERT_TRUE(issues);
    ASSERT_EQ(issues->size(), 3u);
    EXPECT_EQ((*issues)[0]["number"], 97);
    EXPECT_EQ((*issues)[1]["labels"], core::Json::array());
    EXPECT_EQ((*issues)[2]["state"], "closed");
    EXPECT_EQ((*issues)[2]["labels"][0], (core::Json{{"name", "known-issue"}, {"color", "d73a4a"}}));
    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/github/issues?state=open&per_page=30&labels=known-issue");
    EXPECT_EQ(requests[1].target, "/github/issues?state=closed&per_page=30&labels=known-issue");

    proxy.set_reply("/github/issues?state=open&per_page=30&labels=known-issue", fakes::Reply::json(200, "[]"));
    issues = core::parse_json(answer("github_get_known_issues"));
    ASSERT_EQ(issues->size(), 1u);  // only the closed one

    proxy.set_reply("/github/issues?state=closed&per_page=30&labels=known-issue", fakes::Reply::text(502, "bad gateway"));
    EXPECT_EQ(answer("github_get_known_issues", false),
              R"({"code":"NETWORK_ERROR","message":"Failed to reach dashboard service: HTTP 502 Bad Gateway: bad gateway"})");
}

// A missing required field, a key given twice, a string for an integer, or an object where an
// array is expected each reject the whole answer rather than skipping the bad element.
TEST_F(Feed, UndecodableAnswersFailWhole) {
    struct Case {
        std::string body;
        const char* what;
    };
    for (const auto& c : {
             Case{R"([{"id":1,"name":"x","html_url":"u"}])", "a release without tag_name"},
             Case{R"([{"id":1,"tag_name":"v1","tag_name":"v2","html_url":"u"}])", "a field given twice"},
             Case{R"([{"id":"1","tag_name":"v1","html_url":"u"}])", "a text for an integer"},
             Case{R"({"message":"rate limited"})", "an object for an array"},
         }) {
        proxy.set_reply("/github/releases?per_page=5", fakes::Reply::json(200, c.body));
        EXPECT_TRUE(answer("github_get_releases", false)
                        .starts_with(R"({"code":"NETWORK_ERROR","message":"Failed to reach dashboard service: Failed to parse response: )"))
            << c.what;
    }
    // A parse failure on the open-issues answer ends the command before the closed-issues request
    // is ever sent.
    proxy.set_reply("/github/issues?state=open&per_page=30&labels=known-issue",
                    fakes::Reply::json(200, R"([{"id":1,"number":2,"title":"t","state":"open","created_at":"c","html_url":"u"}])"));
    EXPECT_TRUE(answer("github_get_known_issues", false).find("Failed to parse response: ") != std::string::npos);
    EXPECT_EQ(proxy.requests().back().target, "/github/issues?state=open&per_page=30&labels=known-issue");  // no second request
}

// The message holds the status code, its reason phrase and the body. An unknown code such as 599
// gets "<unknown status code>" as its reason. A 204 with an empty body is a parse failure, not an
// empty list.
TEST_F(Feed, StatusErrorsCarryTheReasonPhraseAndTheBody) {
    proxy.set_reply("/github/milestones", fakes::Reply::text(404, "not found"));
    EXPECT_EQ(answer("github_get_milestones", false),
              R"({"code":"NETWORK_ERROR","message":"Failed to reach dashboard service: HTTP 404 Not Found: not found"})");
    proxy.set_reply("/github/milestones", fakes::Reply::text(599, "odd"));
    EXPECT_EQ(answer("github_get_milestones", false),
              R"({"code":"NETWORK_ERROR","message":"Failed to reach dashboard service: HTTP 599 <unknown status code>: odd"})");
    proxy.set_reply("/github/milestones", fakes::Reply::text(204, ""));
    EXPECT_TRUE(answer("github_get_milestones", false)
                    .starts_with(R"({"code":"NETWORK_ERROR","message":"Failed to reach dashboard service: Failed to parse response: )"));
}

TEST(ProxyBase, ComesFromTheVariableWithTrailingSlashesStripped) {
    struct Case {
        const char* value;
        std::optional<std::string> base;
    };
    for (const auto& c : {Case{nullptr, std::string(kBuiltInProxyBase)}, Case{"http://127.0.0.1:9///", "http://127.0.0.1:9"},
                          Case{"http://h/x ", "http://h/x "}, Case{"///", ""}, Case{"", std::nullopt}}) {
        ProxyVariable variable(c.value);
        const auto base = dashboard_proxy_base_url();
        if (c.base) {
            EXPECT_EQ(base.value, c.base) << (c.value ? c.value : "unset");
        } else {
            ASSERT_TRUE(base.error);
            EXPECT_EQ(base.error->text(), R"({"code":"PROXY_NOT_CONFIGURED","message":"Dashboard proxy is not configured."})");
        }
    }
}

// An empty variable fails with PROXY_NOT_CONFIGURED. A single slash strips to an empty base, which
// counts as configured but fails as a network error. The proxy records no request in either case.
TEST(ProxyBase, UnconfiguredOrEmptyProxiesFailWithoutAConnection) {
    FakeDashboardProxy proxy;
    {
        ProxyVariable variable("");
        EXPECT_TRUE(fetch_releases(5).error);
        EXPECT_EQ(fetch_releases(5).error->code, "PROXY_NOT_CONFIGURED");
    }
    {
        ProxyVariable variable("/");
        const auto fetched = fetch_milestones();
        ASSERT_TRUE(fetched.error);
        EXPECT_EQ(fetched.error->code, "NETWORK_ERROR");
        EXPECT_TRUE(fetched.error->message.starts_with("Failed to reach dashboard service: "));
    }
    EXPECT_EQ(proxy.requests().size(), 0u);
}

// A 300 ms timeout against a reply delayed by 1500 ms must end as a NETWORK_ERROR whose text
// parses to exactly two members, with code first.
TEST(ProxyBase, ASlowAnswerTimesOut) {
    FakeDashboardProxy proxy;
    ProxyVariable variable(proxy.base_url().c_str());
    auto slow = fakes::Reply::json(200, "[]");
    slow.delay = std::chrono::milliseconds(1500);
    proxy.set_reply("/github/milestones", slow);
    const auto fetched = fetch_milestones({.timeout = std::chrono::milliseconds(300)});
    ASSERT_TRUE(fetched.error);
    EXPECT_EQ(fetched.error->code, "NETWORK_ERROR");
    const auto parsed = core::parse_json(fetched.error->text());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 2u);
    EXPECT_EQ(parsed->begin().key(), "code");
}

}  // namespace
}  // namespace velmaris::github
