// The crash-report client against the fake crash-report endpoint: the
// envelope, the breadcrumbs, the filter's limits and the anonymous user.
#include <gtest/gtest.h>

#include <thread>

#include "fakes/capture_endpoints.hpp"
#include "telemetry/crash_report_client.hpp"
#include "telemetry/sentry_integration.hpp"

namespace velmaris::telemetry {
namespace {

// The envelope URL is built from the scheme, host and numeric project id; the refused forms lack a
// scheme, key or project, use another scheme, or give a project that is not a number.
TEST(CrashReportDsn, ParsedOrRefused) {
    auto dsn = parse_dsn("https://0123456789abcdef0123456789abcdef@o1.ingest.example/4501");
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->envelope_url(), "https://o1.ingest.example/api/4501/envelope/");
    for (const char* bad : {"", "nonsense", "https://o1.example/1", "https://key@o1.example/", "ftp://k@h/1",
                            "https://k@h/x1"})
        EXPECT_FALSE(parse_dsn(bad)) << bad;
}

// Five identical events pass the filter only three times, and every envelope sent carries just the
// installation id as its user.
TEST(CrashReportClient, SendsFilteredEnvelopesWithTheInstallationIdOnly) {
    fakes::CrashEndpoint endpoint;
    auto state = std::make_shared<sentry_integration::EventFilterState>();
    CrashClientOptions options{endpoint.dsn(), "velmaris@1.5.19", "production", std::chrono::milliseconds(2000),
                               [state](CrashEvent event) {
                                   return sentry_integration::before_send_filter(std::move(event), *state, "inst-1");
                               }};
    auto client = make_crash_report_client(options);
    ASSERT_TRUE(client) << client.error().message;
    (*client)->add_breadcrumb({"default", "sync.failed", "warned", {{"k", "v"}}, "warning", "t"});
    for (int i = 0; i < 5; ++i) {
        CrashEvent event;
        event.level = "fatal";
        event.message = "boom: trace";
        event.tags = {{"event_type", "error.generic"}, {"platform", "linux"}};
        event.user = CrashUser{"someone", "a@b.c", std::nullopt, std::nullopt};
        (*client)->capture(std::move(event));
    }
    (*client)->close();
    const auto envelopes = endpoint.envelopes();
    ASSERT_EQ(envelopes.size(), 3u);  // three with the same text
    const auto& e = envelopes[0];
    EXPECT_EQ(e.item["type"], "event");
    // The item header's length is the byte size of the serialized event that follows it.
    EXPECT_EQ(e.item["length"], e.event.dump().size());
    // The envelope header repeats the event's own id.
    EXPECT_EQ(e.header["event_id"], e.event["event_id"]);
    EXPECT_EQ(e.event["level"], "fatal");
    EXPECT_EQ(e.event["message"]["formatted"], "boom: trace");
    EXPECT_EQ(e.event["release"], "velmaris@1.5.19");
    EXPECT_EQ(e.event["user"], (nlohmann::ordered_json{{"id", "inst-1"}}));
    EXPECT_EQ(e.event["tags"]["platform"], "linux");
    EXPECT_EQ(e.event["breadcrumbs"]["values"][0]["message"], "warned");
    // The auth header carries the key from the DSN.
    EXPECT_NE(e.auth.find("sentry_key=0123456789abcdef0123456789abcdef"), std::string::npos);
}

// The sender sleeps for 2 s, yet close with a 200 ms timeout returns well under 1.5 s, so close
// does not wait for the slow send to finish.
TEST(CrashReportClient, CloseWaitsAtMostItsTimeOut) {
    auto client = make_crash_report_client(
        CrashClientOptions{"https://k@h.example/1", "r", "e", std::chrono::milliseconds(200), nullptr},
        [](const EnvelopePost&) -> core::Status {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            return core::ok();
        });
    ASSERT_TRUE(client);
    CrashEvent event;
    event.level = "error";
    event.message = "x";
    (*client)->capture(std::move(event));
    const auto started = std::chrono::steady_clock::now();
    (*client)->close();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace velmaris::telemetry
