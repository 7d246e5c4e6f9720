// The companion client and the profile commands against the fake companion.
#include "api/companion.hpp"
#include "api_fixture.hpp"
#include "fakes/fake_companion.hpp"
#include "support/log_capture.hpp"

namespace velmaris::api::testing {
namespace {
using core::Json;
using fakes::Reply;

// Drives the profile commands and the lower-level request, probe and health procedures against a
// local fake companion server, then checks both what the fake received and what the dispatcher
// answered. The fixture points the server URL at the fake for each test and restores the default
// on teardown, so each test has a fresh fake and its own request log. Many checks read log lines
// through LogCapture to show which facts are logged and that token values never are. The last test
// needs no fake: it feeds hand-written socket tables to the listener-owner parser and checks the
// default URL and status text helpers.
class Companion : public ApiTest {
protected:
    // The fake is a member, so it is already constructed and listening when the constructor body
    // redirects requests to its base URL.
    Companion() { override_server_url_for_tests(companion.base_url()); }
    // Runs before the member fake is destroyed, so no later test inherits a URL that points at a
    // closed port.
    ~Companion() override { override_server_url_for_tests(std::nullopt); }
    // Returns a copy of the newest request the fake recorded; each check calls it right after the
    // command it inspects.
    fakes::ReceivedRequest last() { return companion.requests().back(); }
    fakes::FakeCompanion companion;
};

TEST_F(Companion, RequestsCarryJsonAndTheTokenOnlyWhenGiven) {
    velmaris::testing::LogCapture logs;
    // No authToken is passed, so the request goes out without an Authorization header and the log
    // reports the token as absent.
    ok("api_save_profile", Json{{"id", "p1"}, {"email", "ana@example.com"}});
    auto request = last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/save-profile");
    EXPECT_EQ(request.body, R"({"id":"p1","email":"ana@example.com"})");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    EXPECT_TRUE(logs.contains("api_save_profile called for email: ana@example.com, auth_token: false"));
    EXPECT_TRUE(logs.contains("No auth token provided, making unauthenticated request"));

    // The authToken argument is taken out of the body: the sent JSON keeps empty fields such as
    // company but has no authToken key.
    EXPECT_EQ(ok("api_update_profile",
                 Json{{"email", "ana@example.com"}, {"company", ""}, {"position", "CTO"}, {"authToken", ""}}),
              (Json{{"status", "updated"}}));
    request = last();
    EXPECT_EQ(request.body, R"({"email":"ana@example.com","company":"","position":"CTO"})");
    // An empty token is still a token ("Bearer " on the wire; the server trims the blank).
    EXPECT_EQ(request.header("Authorization"), "Bearer");
    EXPECT_TRUE(logs.contains("Adding authorization header"));

    // The fake's stored profile already carries the fields set by the update above, and name comes
    // back as null.
    const auto profile = ok("api_get_profile", Json{{"email", "ana@example.com"}, {"authToken", "tok-123"}});
    EXPECT_EQ(profile, (Json{{"id", "p1"},
                             {"name", nullptr},
                             {"email", "ana@example.com"},
                             {"company", ""},
                             {"position", "CTO"},
                             {"created_at", "2026-01-01T00:00:00Z"},
                             {"updated_at", "2026-01-01T00:00:00Z"}}));
    EXPECT_EQ(last().header("Authorization"), "Bearer tok-123");
    // Only the presence of a token is logged, never its value.
    EXPECT_FALSE(logs.contains("tok-123"));
}

TEST_F(Companion, ProfilesAreReadStrictly) {
    // The stored profile lacks name, company and position and adds an unknown key; the answer
    // fills the three with null and drops extra.
    companion.put_profile("min@x.org", R"({"email":"min@x.org","id":"7","created_at":"c","updated_at":"u","extra":[1]})");
    EXPECT_EQ(ok("api_get_profile", Json{{"email", "min@x.org"}}),
              (Json{{"id", "7"}, {"name", nullptr}, {"email", "min@x.org"}, {"company", nullptr}, {"position", nullptr},
                    {"created_at", "c"}, {"updated_at", "u"}}));
    // Each body breaks one rule: updated_at missing, id as a number, id given twice, email null.
    // Each must fail with the JSON parse prefix rather than be accepted in part.
    for (const char* bad : {R"({"id":"7","email":"e","created_at":"c"})", R"({"id":7,"email":"e","created_at":"c","updated_at":"u"})",
                            R"({"id":"7","id":"8","email":"e","created_at":"c","updated_at":"u"})",
                            R"({"id":"7","email":null,"created_at":"c","updated_at":"u"})"}) {
        companion.put_profile("bad@x.org", bad);
        const auto text = error("api_get_profile", Json{{"email", "bad@x.org"}});
        EXPECT_EQ(text.rfind("Failed to parse JSON: ", 0), 0u) << bad << " -> " << text;
    }
    // A non-2xx reply becomes the status code, its reason phrase and the body text.
    EXPECT_EQ(error("api_get_profile", Json{{"email", "nobody@x.org"}}), "HTTP 404 Not Found: no such profile");
}

TEST_F(Companion, RepliesPassThroughAndBadBodiesFail) {
    // A scripted reply replaces the fake's default for that path; a literal null body answers
    // null.
    companion.script("/save-profile", Reply::json(200, "null"));
    EXPECT_EQ(ok("api_save_profile", Json{{"id", "p"}, {"email", "e"}}), nullptr);
    // A 201 status also passes the parsed body through unchanged, even one that reports failure in
    // its own words.
    companion.script("/save-profile", Reply::json(201, R"({"ok":false,"reason":"their words"})"));
    EXPECT_EQ(ok("api_save_profile", Json{{"id", "p"}, {"email", "e"}}), (Json{{"ok", false}, {"reason", "their words"}}));
    // An empty 200 body is not valid JSON, so the command fails instead of answering null.
    companion.script("/save-profile", Reply::json(200, ""));
    EXPECT_EQ(error("api_save_profile", Json{{"id", "p"}, {"email", "e"}}).rfind("Failed to parse JSON: ", 0), 0u);
    // The charset header is honoured: the Latin-1 bytes are turned into UTF-8 before they go into
    // the error text.
    companion.script("/get-profile", Reply{.status = 404,
                                           .headers = {{"Content-Type", "text/plain; charset=ISO-8859-1"}},
                                           .body = "r\xE9sum\xE9 absent"});
    EXPECT_EQ(error("api_get_profile", Json{{"email", "e"}}), "HTTP 404 Not Found: résumé absent");
    // Without a Latin-1 charset the stray byte cannot be decoded and becomes the Unicode
    // replacement character.
    companion.script("/get-profile", Reply::text(404, "bad \xFF byte"));
    EXPECT_EQ(error("api_get_profile", Json{{"email", "e"}}), "HTTP 404 Not Found: bad \xEF\xBF\xBD byte");
    companion.script("/update-profile", Reply::text(500, "boom"));
    EXPECT_EQ(error("api_update_profile", Json{{"email", "e"}, {"company", "c"}, {"position", "p"}}),
              "HTTP 500 Internal Server Error: boom");
}

TEST_F(Companion, TheRequestProcedureRules) {
    velmaris::testing::LogCapture logs;
    // The method is given in lower case and still goes out as POST; the extra header is kept and
    // Content-Type is added although there is no body.
    auto answered = local_backend_request(BackendRequest{"/docs", "post", std::nullopt, {{"X-Extra", "1"}}, std::nullopt});
    EXPECT_FALSE(answered);  // the docs page is not JSON
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().header("X-Extra"), "1");
    EXPECT_EQ(last().header("Content-Type"), "application/json");
    // The log echoes the method as it was passed, not upper-cased.
    EXPECT_TRUE(logs.contains("Making post request to: " + companion.base_url() + "/docs"));

    const auto before = companion.requests().size();
    // An unknown method is refused before any connection, so the fake's request count stays the
    // same.
    const auto patch = local_backend_request(BackendRequest{"/docs", "PATCH", std::nullopt, {}, std::nullopt});
    ASSERT_FALSE(patch);
    EXPECT_EQ(patch.error().message, "Unsupported HTTP method: PATCH");
    EXPECT_EQ(companion.requests().size(), before);

    // Without a leading slash the path is appended straight after the base URL, and the transport
    // failure surfaces with the Request failed prefix.
    const auto no_slash = local_backend_request(BackendRequest{"get-profile", "POST", "{}", {}, std::nullopt});
    ASSERT_FALSE(no_slash);
    EXPECT_EQ(no_slash.error().message.rfind("Request failed: ", 0), 0u) << no_slash.error().message;

    // The body is a JSON string of 300 'e' characters followed by é, far longer than the logged
    // excerpt.
    companion.script("/long", Reply::json(200, "\"" + std::string(300, 'e') + "é" + "\""));
    EXPECT_TRUE(local_backend_request(BackendRequest{"/long", "GET", std::nullopt, {}, std::nullopt}));
    // The logged body is cut to 200 characters: the opening quote plus 199 'e', so 200 'e' in a
    // row never appear.
    EXPECT_TRUE(logs.contains("Response body: \"" + std::string(199, 'e')));
    EXPECT_FALSE(logs.contains(std::string(200, 'e')));
}

TEST_F(Companion, ProbesReportAnyAnswerAndFailOnlyWithoutOne) {
    // An HTTP answer, even a 500, proves the backend is reachable; both probes report the status
    // instead of failing.
    companion.script("/docs", Reply::text(500, "down"));
    EXPECT_EQ(ok("debug_backend_connection"),
              "Backend connection successful! Status: 500 Internal Server Error, URL: " + companion.base_url());
    EXPECT_EQ(ok("test_backend_connection", Json{{"authToken", "t"}}), "Backend is reachable. Status: 500 Internal "
                                                                      "Server Error");
    // The probe forwards a given token as a bearer header and sends none when called without one.
    EXPECT_EQ(last().header("Authorization"), "Bearer t");
    ok("test_backend_connection");
    EXPECT_EQ(last().header("Authorization"), std::nullopt);

    // Nothing listens: refused at once, long before the time-out.
    std::string dead;
    {
        // The inner scope destroys this fake at once, closing its port so the saved URL points at
        // nothing that listens.
        fakes::FakeCompanion gone;
        dead = gone.base_url();
    }
    // The fixture destructor still resets this override after the test.
    override_server_url_for_tests(dead);
    const auto started = std::chrono::steady_clock::now();
    // Each command has its own failure prefix for a connection that never opens.
    EXPECT_EQ(error("test_backend_connection").rfind("Failed to connect to backend: ", 0), 0u);
    EXPECT_EQ(error("debug_backend_connection").rfind("Backend connection failed: ", 0), 0u);
    EXPECT_EQ(error("api_get_profile", Json{{"email", "e"}}).rfind("Request failed: ", 0), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(Companion, HealthOfAnyService) {
    // The health check calls /health under the URL it is given, not the configured server URL; the
    // fake's default reply carries version 1.0.0.
    EXPECT_EQ(ok("check_api_health", Json{{"url", companion.base_url()}}),
              (Json{{"ok", true}, {"version", "1.0.0"}, {"error", nullptr}}));
    // A version that is not a string answers null while ok stays true.
    companion.script("/health", Reply::json(200, R"({"version":3})"));
    EXPECT_EQ(ok("check_api_health", Json{{"url", companion.base_url()}}),
              (Json{{"ok", true}, {"version", nullptr}, {"error", nullptr}}));
    // A 200 body that is not JSON still counts as healthy.
    companion.script("/health", Reply::text(200, "not json"));
    EXPECT_EQ(ok("check_api_health", Json{{"url", companion.base_url()}})["ok"], true);
    // A non-2xx status sets ok false, and the error holds the status and reason only, without the
    // body.
    companion.script("/health", Reply::text(503, "busy"));
    EXPECT_EQ(ok("check_api_health", Json{{"url", companion.base_url()}}),
              (Json{{"ok", false}, {"version", nullptr}, {"error", "HTTP 503 Service Unavailable"}}));
    // The URL is joined to /health as given, so a trailing slash yields a doubled slash in the
    // target.
    ok("check_api_health", Json{{"url", companion.base_url() + "/"}});
    EXPECT_EQ(last().target, "//health");
}

// The tables follow the kernel's /proc/net/tcp text layout, with hexadecimal address:port fields
// and the owner in the uid column.
TEST(CompanionListener, OwnerIsReadFromProcNetTcp) {
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:142F 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 1 1\n"
        "   1: 0100007F:142F 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 2 1\n"
        "   2: 00000000:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 3 1\n";
    // Rows 0 and 1 share a local port and differ in the state column; the answer is row 0's uid
    // 1001, so row 1 does not count.
    EXPECT_EQ(loopback_listener_uid(table, 5167), 1001u);
    // Row 2 is bound to the all-zero address and still counts, giving uid 0 rather than nothing.
    EXPECT_EQ(loopback_listener_uid(table, 80), 0u);
    // A port with no row answers nullopt, which stays distinct from uid 0.
    EXPECT_EQ(loopback_listener_uid(table, 8080), std::nullopt);
    const std::string table6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
        "tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000000000000:142F 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000  1002        0 9 1\n";
    // The sixteen-byte address form of the tcp6 table is read the same way.
    EXPECT_EQ(loopback_listener_uid(table6, 5167), 1002u);
    // Without an override the URL is the fixed loopback default.
    EXPECT_EQ(get_server_url(), "http://127.0.0.1:5167");
    EXPECT_EQ(status_text(404), "404 Not Found");
    // A code with no known reason phrase comes back as the bare number.
    EXPECT_EQ(status_text(299), "299");
}

}  // namespace
}  // namespace velmaris::api::testing
