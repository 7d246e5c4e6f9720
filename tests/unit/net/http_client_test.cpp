/*
 * Tests HttpClient end to end against local fake HTTP and TLS servers: what goes on the wire, how
 * statuses, bodies and streamed pieces come back, and how failures are classified. Each send takes
 * a request value holding method, URL, headers, body, an optional stop token and an optional body
 * sink. Download writes a 2xx body to a file and reports progress. Errors carry a kind (invalid
 * input, retryable or cancelled), and the messages checked here name host and port but not the
 * path or query. ScopedEnv sets proxy variables for one test and restores them on destruction.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "fakes/http_server.hpp"
#include "fakes/tls_server.hpp"
#include "net/http_client.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::net {
namespace {

using namespace std::chrono_literals;
using core::ErrorKind;
using fakes::HttpServer;
using fakes::ReceivedRequest;
using fakes::Reply;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Any previous value is remembered before being overwritten, so the destructor can restore it.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was unset before is removed again rather than left set to an empty string.
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the caller's pointer is held, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(HttpClient, SendsExactlyTheCallersRequestAndReadsTheReply) {
    HttpServer server([](const ReceivedRequest&) {
        // The fake replies 201 with a custom header so that status and header passthrough can both
        // be checked.
        Reply r = Reply::json(201, R"({"made":true})");
        r.headers.push_back({"X-Trace", "abc"});
        return r;
    });
    HttpClient client;
    auto response = client.send({.method = Method::Post,
                                 .url = server.url("/v1/things?x=1"),
                                 .headers = {{"Authorization", "Bearer k"}, {"Content-Type", "application/json"}},
                                 .body = R"({"a":1})"});
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 201);
    EXPECT_TRUE(response->ok());
    EXPECT_EQ(response->body, R"({"made":true})");
    // Header lookup ignores case, so 'x-trace' finds 'X-Trace'.
    EXPECT_EQ(response->header("x-trace"), "abc");
    EXPECT_FALSE(response->header("X-Missing"));

    auto got = server.requests().at(0);
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/v1/things?x=1");
    EXPECT_EQ(got.path(), "/v1/things");
    EXPECT_EQ(got.body, R"({"a":1})");
    std::vector<std::string> names;
    for (const auto& [name, value] : got.headers) names.push_back(name);
    // The client adds Host, User-Agent and Content-Length around the caller's headers, keeps their
    // order and adds nothing else.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent", "Authorization", "Content-Type", "Content-Length"}));
}

TEST(HttpClient, MethodsAndStatusesPassThrough) {
    HttpServer server([](const ReceivedRequest& r) {
        // The status comes from the path, so '/404' answers 404 and echoes the method and body.
        int status = std::stoi(r.path().substr(1));
        return Reply::text(status, r.method + " " + r.body);
    });
    HttpClient client;
    struct Case { Method method; int status; std::string body; std::string answer; };
    for (const auto& c : std::vector<Case>{{Method::Get, 200, "", "GET "},
                                           {Method::Put, 404, "p", "PUT p"},
                                           {Method::Patch, 299, "q", "PATCH q"},
                                           {Method::Delete, 500, "", "DELETE "},
                                           {Method::Post, 300, "", "POST "}}) {
        auto response = client.send({.method = c.method, .url = server.url("/" + std::to_string(c.status)), .body = c.body});
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->status, c.status);
        // ok() is true only for 200 through 299, so 299 counts and 300 does not.
        EXPECT_EQ(response->ok(), c.status >= 200 && c.status < 300);
        EXPECT_EQ(response->body, c.answer);
    }
}

TEST(HttpClient, RefusesAddressesBeforeConnectingAndNeverNamesThePath) {
    HttpClient client;
    struct Case { std::string url; std::string host_port; };
    // A public host, a private address and a non-HTTP scheme are all refused as InvalidInput. Each
    // message names host and port, with ftp defaulting to 21, and never includes the path, query
    // or header values.
    for (const auto& c : std::vector<Case>{{"http://example.com/v1/secret?key=SECRET", "example.com:80"},
                                           {"http://10.0.0.1:8080/x?token=SECRET", "10.0.0.1:8080"},
                                           {"ftp://127.0.0.1/SECRET", "127.0.0.1:21"}}) {
        auto response = client.send({.url = c.url, .headers = {{"Authorization", "Bearer SECRET"}}});
        ASSERT_FALSE(response) << c.url;
        EXPECT_EQ(response.error().kind, ErrorKind::InvalidInput);
        EXPECT_NE(response.error().message.find(c.host_port), std::string::npos) << response.error().message;
        EXPECT_EQ(response.error().message.find("SECRET"), std::string::npos) << response.error().message;
    }
    // Text that does not parse as a URL is also InvalidInput.
    auto malformed = client.send({.url = "not a url"});
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().kind, ErrorKind::InvalidInput);

    EXPECT_TRUE(is_loopback_host("127.3.4.5"));
    EXPECT_TRUE(is_loopback_host("[::1]"));
    EXPECT_TRUE(is_loopback_host("LocalHost"));
    EXPECT_FALSE(is_loopback_host("128.0.0.1"));
    EXPECT_FALSE(is_loopback_host("localhost.example.com"));
    // https with no port defaults to 443.
    EXPECT_EQ(host_and_port("https://api.example.com/v1?x=1"), "api.example.com:443");
}

TEST(HttpClient, FailuresAreRetryableAndNameOnlyHostAndPort) {
    std::uint16_t closed_port;
    {
        // The server is destroyed at the end of this block, so connecting to its port afterwards
        // fails.
        HttpServer gone([](const ReceivedRequest&) { return Reply::text(200, ""); });
        closed_port = gone.port();
    }
    HttpServer slow([](const ReceivedRequest&) {
        Reply r = Reply::text(200, "late");
        r.delay = 3s;
        return r;
    });
    HttpServer dropping([](const ReceivedRequest&) {
        Reply r;
        r.drop = true;
        return r;
    });
    // A 300 ms total timeout turns the 3-second delay into a time-out.
    HttpClient quick({.total_timeout = 300ms});
    struct Case { std::string url; std::string reason; };
    for (const auto& c : std::vector<Case>{
             {fmt::format("http://127.0.0.1:{}/p?key=SECRET", closed_port), "could not connect"},
             {slow.url("/p?key=SECRET"), "timed out"},
             {dropping.url("/p?key=SECRET"), "the server closed the connection without replying"}}) {
        auto started = std::chrono::steady_clock::now();
        auto response = quick.send({.url = c.url});
        ASSERT_FALSE(response) << c.url;
        // Each failure returns within 2 seconds, so none waits out the slow server's 3-second
        // delay.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
        // Connect failure, time-out and a dropped connection are all Retryable, and the message
        // keeps only host and port.
        EXPECT_EQ(response.error().kind, ErrorKind::Retryable);
        EXPECT_EQ(response.error().message, fmt::format("request to {} failed: {}", host_and_port(c.url), c.reason));
    }
}

TEST(HttpClient, StalledTransferEndsAsATimeOut) {
    HttpServer server([](const ReceivedRequest&) {
        Reply r = Reply::text(200, "first");
        r.pieces = {"second"};
        r.pause = 4s;
        return r;
    });
    // The transfer counts as stalled if it stays below 1000 bytes per second for 1 second. The
    // 4-second pause before the second piece trips this inside the 3.5-second bound.
    HttpClient client({.stall_time = 1s, .stall_bytes_per_second = 1000});
    auto started = std::chrono::steady_clock::now();
    auto response = client.send({.url = server.url("/")});
    ASSERT_FALSE(response);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3500ms);
    EXPECT_NE(response.error().message.find("timed out"), std::string::npos);
}

TEST(HttpClient, StopEndsTheExchangeAtOnce) {
    HttpServer server([](const ReceivedRequest&) {
        Reply r = Reply::text(200, "late");
        r.delay = 10s;
        return r;
    });
    HttpClient client;
    std::stop_source stop;
    // A jthread joins on destruction, so the stopper has finished before the test returns.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(150ms);
        stop.request_stop();
    });
    auto started = std::chrono::steady_clock::now();
    auto response = client.send({.url = server.url("/"), .stop = stop.get_token()});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, ErrorKind::Cancelled);
    // The 10-second delay is cut off within 1 second of the stop.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);

    // Already stopped: nothing is sent.
    auto again = client.send({.url = server.url("/"), .stop = stop.get_token()});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, ErrorKind::Cancelled);
    // The token is already stopped, so the second send fails without a new request and the server
    // count stays at one.
    EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClient, StreamsA2xxBodyToTheSinkAndTheSinkCanStop) {
    HttpServer server([](const ReceivedRequest& r) {
        Reply r2 = Reply::text(r.path() == "/bad" ? 503 : 200, "");
        r2.pieces = {"one,", "two,", "three"};
        r2.pause = 30ms;
        return r2;
    });
    HttpClient client;
    std::string streamed;
    int pieces = 0;
    // A 2xx body goes to the sink piece by piece instead of into response.body, which stays empty.
    auto response = client.send({.url = server.url("/"), .on_body = [&](std::string_view part) {
                                     streamed.append(part);
                                     ++pieces;
                                     return true;
                                 }});
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(streamed, "one,two,three");
    // The 30 ms pauses make the pieces arrive in at least two reads.
    EXPECT_GE(pieces, 2);
    EXPECT_TRUE(response->body.empty());

    // A sink that returns false ends the exchange as Cancelled.
    auto stopped = client.send({.url = server.url("/"), .on_body = [](std::string_view) { return false; }});
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, ErrorKind::Cancelled);

    // An error body is collected for the caller, not streamed.
    streamed.clear();
    auto refused = client.send({.url = server.url("/bad"), .on_body = [&](std::string_view part) {
                                    streamed.append(part);
                                    return true;
                                }});
    // A non-2xx reply is still a successful send. Its body is collected into response.body and the
    // sink is never called.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->body, "one,two,three");
    EXPECT_TRUE(streamed.empty());
}

TEST(HttpClient, AReplyCutShortFailsOrIsKeptWithItsError) {
    HttpServer server([](const ReceivedRequest&) {
        Reply r = Reply::text(200, "12345");
        // Content-Length announces 10 bytes, but only 5 are sent before the connection closes.
        r.content_length = 10;
        r.close_after = true;
        return r;
    });
    HttpClient client;
    auto failed = client.send({.url = server.url("/")});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ErrorKind::Retryable);
    EXPECT_NE(failed.error().message.find("before the whole body arrived"), std::string::npos) << failed.error().message;

    // With keep_broken_reply, the partial body comes back with broken_off, which holds the same
    // message the failing call reported.
    auto kept = client.send({.url = server.url("/"), .keep_broken_reply = true});
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(kept->status, 200);
    EXPECT_EQ(kept->body, "12345");
    ASSERT_TRUE(kept->broken_off);
    EXPECT_EQ(kept->broken_off->message, failed.error().message);
}

TEST(HttpClient, BodiesAboveTheCapFail) {
    HttpServer server([](const ReceivedRequest&) { return Reply::text(200, std::string(5000, 'x')); });
    // A 5000-byte body is over the 1000-byte cap.
    HttpClient client({.max_body_bytes = 1000});
    auto response = client.send({.url = server.url("/")});
    ASSERT_FALSE(response);
    EXPECT_NE(response.error().message.find("too large"), std::string::npos);
}

TEST(HttpClient, DownloadStreamsToAFileWithProgress) {
    const std::string content(300 * 1024, 'm');
    HttpServer server([&](const ReceivedRequest& r) {
        if (r.path() == "/missing") return Reply::text(404, "no such object");
        Reply reply;
        // Three 100 KiB pieces with 150 ms pauses give the progress callback several updates.
        reply.pieces = {content.substr(0, 100 * 1024), content.substr(100 * 1024, 100 * 1024), content.substr(200 * 1024)};
        reply.content_length = content.size();
        reply.pause = 150ms;
        return reply;
    });
    testing::TempDir dir;
    HttpClient client;
    std::vector<Progress> seen;
    auto file = dir / "model.bin";
    auto response = client.download({.url = server.url("/m"), .on_progress = [&](const Progress& p) { seen.push_back(p); }}, file);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(testing::read_file(file), content);
    // The downloaded file can be read and written only by its owner.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_GE(seen.size(), 2u);
    // received never decreases, and the last report matches both the body size and the announced
    // length.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].received, seen[i - 1].received);
    EXPECT_EQ(seen.back().received, content.size());
    EXPECT_EQ(seen.back().expected, content.size());

    // A non-2xx download returns the reply with its body and creates no file.
    auto missing = client.download({.url = server.url("/missing")}, dir / "other.bin");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "no such object");
    EXPECT_FALSE(std::filesystem::exists(dir / "other.bin"));

    std::stop_source stop;
    auto cancelled = client.download({.url = server.url("/m"), .stop = stop.get_token(),
                                      .on_progress = [&](const Progress& p) {
                                          // Stopping from the first progress report cancels the
                                          // download, and the partly written file is removed.
                                          if (p.received > 0) stop.request_stop();
                                      }},
                                     dir / "cut.bin");
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, ErrorKind::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(dir / "cut.bin"));
}

TEST(HttpClient, ProxyFromTheEnvironmentExceptForLoopback) {
    HttpServer proxy([](const ReceivedRequest&) { return Reply::text(403, "no"); });
    HttpServer direct([](const ReceivedRequest&) { return Reply::text(200, "direct"); });
    // Both proxy variables point at a fake that refuses everything. no_proxy is emptied so that it
    // exempts no host.
    ScopedEnv https_proxy("https_proxy", proxy.base_url());
    ScopedEnv http_proxy("http_proxy", proxy.base_url());
    ScopedEnv no_proxy("no_proxy", "");
    HttpClient client({.total_timeout = 5s});

    // An https URL is tunnelled, so the proxy receives a CONNECT naming only host and port and the
    // send fails.
    auto tunnelled = client.send({.url = "https://api.provider.invalid/v1/x?key=SECRET"});
    ASSERT_FALSE(tunnelled);
    ASSERT_EQ(proxy.request_count(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
    EXPECT_EQ(proxy.requests()[0].target, "api.provider.invalid:443");

    // A loopback URL bypasses the proxy, whose request count stays at one.
    auto local = client.send({.url = direct.url("/")});
    ASSERT_TRUE(local) << local.error().message;
    EXPECT_EQ(local->body, "direct");
    EXPECT_EQ(proxy.request_count(), 1u);
}

}  // namespace
}  // namespace velmaris::net

namespace velmaris::net {
namespace {

TEST(HttpClientTls, PeersAreVerifiedAgainstTheStoreWithTheHostName) {
    // The fake TLS server presents a self-signed certificate issued for 'localhost'.
    fakes::TlsServer peer("localhost");
    const auto url = [&](const char* host) { return fmt::format("https://{}:{}/v1?key=SECRET", host, peer.port()); };

    // A self-signed peer is not in the system store.
    auto untrusted = HttpClient().send({.url = url("localhost")});
    ASSERT_FALSE(untrusted);
    // A verification failure is Retryable, and its message leaves out the path and the key.
    EXPECT_EQ(untrusted.error().kind, core::ErrorKind::Retryable);
    EXPECT_EQ(untrusted.error().message,
              fmt::format("request to localhost:{} failed: the server's TLS certificate could not be verified", peer.port()));

    // Adding the peer's certificate file as an extra CA makes the same request succeed.
    HttpClient trusting({.extra_ca_file = peer.certificate_file()});
    auto trusted = trusting.send({.url = url("localhost")});
    ASSERT_TRUE(trusted) << trusted.error().message;
    EXPECT_EQ(trusted->body, "tls ok");

    // Trusted certificate, other name: refused.
    auto wrong_name = trusting.send({.url = url("127.0.0.1")});
    ASSERT_FALSE(wrong_name);
    EXPECT_NE(wrong_name.error().message.find("failed: the server's TLS certificate could not be verified"), std::string::npos)
        << wrong_name.error().message;
}

}  // namespace
}  // namespace velmaris::net
