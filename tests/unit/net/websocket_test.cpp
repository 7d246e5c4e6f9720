/*
 * Tests the WebSocket address parser and client against a fake streaming service that plays a
 * script for each connection it accepts. Each client test connects, optionally starts a receiver
 * that feeds an Inbox, and sends frames. It then compares what the client received with what the
 * fake recorded. Every failure path also passes its error text to expect_no_secret, so messages
 * may name host and port but must never repeat the target or its query. The TLS tests change
 * OpenSSL's default trust file through an environment variable for the lifetime of one scoped
 * object.
 */
#include "net/websocket.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "fakes/streaming_service.hpp"
#include "fakes/test_certificate.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::net {
namespace {
using testing::FakeStreamingService;
using testing::StreamingScript;
using Kind = WebSocketMessage::Kind;
using namespace std::chrono_literals;

// Every test that puts this query on a URL later checks the error text for it. Both parameter
// values contain the marker "SECRET" that expect_no_secret searches for.
constexpr const char* kSecretQuery = "?x-api-key=SECRETKEY&authorization=Bearer%20SECRETTOKEN";

// Fails the current test if the text contains the marker or the path "/stream". This catches an
// error that echoes any part of the request target, not only the query values.
void expect_no_secret(const std::string& text) {
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_EQ(text.find("/stream"), std::string::npos) << text;
}

// Collects what the receiver got, for checks from the test thread.
class Inbox {
public:
    // The callback captures this Inbox by pointer, so the Inbox must outlive every call the socket
    // makes to it. Each message is appended under the mutex and then all waiters are woken,
    // whichever thread the call comes from.
    WebSocket::Receiver receiver() {
        return [this](WebSocketMessage message) {
            std::lock_guard lock(mutex_);
            messages_.push_back(std::move(message));
            arrived_.notify_all();
        };
    }
    // The predicate form also counts messages that arrived before the wait began. On timeout the
    // returned copy is shorter than count, so callers assert the size instead of assuming the wait
    // succeeded.
    std::vector<WebSocketMessage> wait_for(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
        return messages_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    // Guarded by mutex_ and kept in arrival order, which the tests rely on when they index
    // messages[0] and messages[1].
    std::vector<WebSocketMessage> messages_;
};

// The cases cover the defaults and the stripping. A URL without a port gets 443 for wss and 80 for
// ws. Scheme letters match in any case while the host keeps its case. An empty path becomes "/".
// IPv6 brackets are dropped from the host. The fragment is removed while the query stays in the
// target.
TEST(WebSocketAddress, SplitsSchemeHostPortAndTarget) {
    struct Case {
        const char* url;
        bool secure;
        const char* host;
        std::uint16_t port;
        const char* target;
    };
    const Case cases[] = {
        {"wss://api.example.com/v3/ws?a=1", true, "api.example.com", 443, "/v3/ws?a=1"},
        {"ws://127.0.0.1:8080/stream", false, "127.0.0.1", 8080, "/stream"},
        {"WSS://Host.Example:9443", true, "Host.Example", 9443, "/"},
        {"ws://[::1]:7000?x=1#frag", false, "::1", 7000, "/?x=1"},
        {"ws://localhost/a#b", false, "localhost", 80, "/a"},
    };
    for (const auto& c : cases) {
        auto address = parse_websocket_address(c.url);
        // ASSERT stops at the first case that fails to parse, because the checks below dereference
        // the result.
        ASSERT_TRUE(address) << c.url << ": " << address.error().message;
        EXPECT_EQ(address->secure, c.secure) << c.url;
        EXPECT_EQ(address->host, c.host) << c.url;
        EXPECT_EQ(address->port, c.port) << c.url;
        EXPECT_EQ(address->target, c.target) << c.url;
    }
}

// Each input fails for a different reason: wrong scheme, empty host, user info, a port above
// 65535, a space in the target, and an unclosed IPv6 bracket. Every one carries the marker, and
// none may echo it in its error message.
TEST(WebSocketAddress, RefusesBadAddressesWithoutRepeatingThem) {
    for (const char* url : {"https://host/stream?x-api-key=SECRETKEY", "ws:///stream?SECRETKEY",
                            "ws://user:SECRETKEY@host/stream", "ws://host:99999/stream?SECRETKEY",
                            "ws://host/stream?token=SECRET TOKEN", "ws://[::1/stream?SECRETKEY"}) {
        auto address = parse_websocket_address(url);
        ASSERT_FALSE(address) << url;
        expect_no_secret(address.error().message);
    }
}

TEST(WebSocketAddress, LoopbackHosts) {
    EXPECT_TRUE(is_loopback_host("127.0.0.1"));
    EXPECT_TRUE(is_loopback_host("127.8.9.10"));
    EXPECT_TRUE(is_loopback_host("::1"));
    EXPECT_TRUE(is_loopback_host("localhost"));
    EXPECT_FALSE(is_loopback_host("192.0.2.1"));
    EXPECT_FALSE(is_loopback_host("example.com"));
}

TEST(WebSocketClient, ExchangesFramesAndReportsTheServersClose) {
    // The script makes the fake send "hello" and later close with code 4401. These are the two
    // messages the Inbox must see, in that order.
    FakeStreamingService fake({StreamingScript::accept().send_after(0, "hello").close_after(2, 4401)});
    // The full marked query goes on the wire here, so the fake's record can prove that the target
    // is sent unchanged.
    auto socket = WebSocket::connect(fake.url(std::string("/stream") + kSecretQuery));
    ASSERT_TRUE(socket) << socket.error().message;
    // 101 is the HTTP status for a completed protocol upgrade.
    EXPECT_EQ((*socket)->handshake_status(), 101u);
    EXPECT_EQ((*socket)->handshake_reason(), "Switching Protocols");
    Inbox inbox;
    (*socket)->start_receiving(inbox.receiver());

    // 3200 bytes of value 7. The fake records binary frames as strings, hence the comparison with
    // '\x07' below.
    const std::vector<std::uint8_t> frame(3200, 7);
    ASSERT_TRUE((*socket)->send_text("{\"type\":\"x\"}"));
    ASSERT_TRUE((*socket)->send_binary(frame));
    ASSERT_TRUE((*socket)->send_binary(frame));

    const auto messages = inbox.wait_for(2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].kind, Kind::Text);
    EXPECT_EQ(messages[0].data, "hello");
    EXPECT_EQ(messages[1].kind, Kind::Close);
    EXPECT_EQ(messages[1].close_code, std::optional<std::uint16_t>(4401));

    // Waits until the fake holds exactly one connection record and that record is marked ended, so
    // the copy read next is complete.
    ASSERT_TRUE(fake.wait_until([](const auto& records) { return records.size() == 1 && records[0].ended; }));
    const auto record = fake.connections().at(0);
    EXPECT_EQ(record.target, std::string("/stream") + kSecretQuery);
    ASSERT_EQ(record.frames.size(), 2u);
    EXPECT_EQ(record.frames[0], std::string(3200, '\x07'));
    EXPECT_EQ(record.texts, std::vector<std::string>{"{\"type\":\"x\"}"});
    // Once the server has closed, the socket refuses further sends.
    EXPECT_FALSE((*socket)->send_binary(frame));
}

// The loop relies on the fake handing out its scripts in order. The first connection gets a close
// frame without a code, reported as Close. The second is simply dropped, reported as End. Neither
// carries a close code.
TEST(WebSocketClient, TellsACloseWithoutCodeFromAStreamThatJustEnds) {
    FakeStreamingService fake({StreamingScript::accept().close_after(0, std::nullopt), StreamingScript::accept().drop_after(0)});
    for (const Kind expected : {Kind::Close, Kind::End}) {
        auto socket = WebSocket::connect(fake.url());
        ASSERT_TRUE(socket) << socket.error().message;
        Inbox inbox;
        (*socket)->start_receiving(inbox.receiver());
        const auto messages = inbox.wait_for(1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, expected);
        EXPECT_FALSE(messages[0].close_code.has_value());
    }
}

// With no scripts given, the fake still accepts the connection. The client's code 1000, a normal
// closure, must reach the fake's record.
TEST(WebSocketClient, ClosesFromTheClientSide) {
    FakeStreamingService fake;
    auto socket = WebSocket::connect(fake.url());
    ASSERT_TRUE(socket);
    (*socket)->start_receiving([](WebSocketMessage) {});
    EXPECT_TRUE((*socket)->close(1000));
    ASSERT_TRUE(fake.wait_until([](const auto& r) { return r.size() == 1 && r[0].client_closed; }));
    EXPECT_EQ(fake.connections()[0].client_close_code, std::optional<std::uint16_t>(1000));
}

TEST(WebSocketClient, ConnectFailuresNameHostAndPortOnly) {
    FakeStreamingService fake({StreamingScript::refuse(401), StreamingScript::never_answer()});
    const std::string where = "127.0.0.1:" + std::to_string(fake.port());

    auto refused = WebSocket::connect(fake.url(std::string("/stream") + kSecretQuery));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().cause, ConnectError::Cause::Failed);
    EXPECT_NE(refused.error().message.find("401"), std::string::npos) << refused.error().message;
    EXPECT_NE(refused.error().message.find(where), std::string::npos) << refused.error().message;
    expect_no_secret(refused.error().message);

    WebSocketOptions quick;
    // The timeout is shortened so the test is quick. The elapsed-time check shows the client
    // waited the full 300 ms before reporting TimedOut.
    quick.connect_timeout = 300ms;
    const auto started = std::chrono::steady_clock::now();
    auto silent = WebSocket::connect(fake.url(std::string("/stream") + kSecretQuery), quick);
    ASSERT_FALSE(silent);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_EQ(silent.error().cause, ConnectError::Cause::TimedOut);
    expect_no_secret(silent.error().message);

    // With the fake stopped, nothing listens on the port. Only the host-and-port and no-secret
    // rules are checked here, not the cause.
    fake.stop();
    auto unreachable = WebSocket::connect(fake.url(std::string("/stream") + kSecretQuery));
    ASSERT_FALSE(unreachable);
    EXPECT_NE(unreachable.error().message.find(where), std::string::npos) << unreachable.error().message;
    expect_no_secret(unreachable.error().message);
}

TEST(WebSocketClient, StopAbandonsAConnectInProgress) {
    FakeStreamingService fake({StreamingScript::never_answer()});
    std::stop_source stop;
    // The stopper is declared after stop, so it is joined on destruction before stop goes away. It
    // requests the stop 100 ms into a connect that would otherwise never get an answer.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    auto socket = WebSocket::connect(fake.url(), {}, stop.get_token());
    ASSERT_FALSE(socket);
    EXPECT_EQ(socket.error().cause, ConnectError::Cause::Stopped);
    // The 5 s bound only guards against connect ignoring the stop token and hanging.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(WebSocketClient, PlainWsOnlyToLoopbackAndWssAlwaysNegotiatesTls) {
    // An address literal: the check comes before any packet is sent.
    auto remote = WebSocket::connect("ws://192.0.2.1:9/stream?x-api-key=SECRETKEY");
    ASSERT_FALSE(remote);
    // The refusal names loopback, since plain ws is allowed only to loopback hosts.
    EXPECT_NE(remote.error().message.find("loopback"), std::string::npos) << remote.error().message;
    expect_no_secret(remote.error().message);

    // The fake speaks plain WebSocket: a wss client must not fall back to it.
    FakeStreamingService fake;
    auto secure = WebSocket::connect("wss://127.0.0.1:" + std::to_string(fake.port()) + "/stream?x-api-key=SECRETKEY");
    ASSERT_FALSE(secure);
    // The error names the stage that failed, so a plain-text answer to a TLS hello is reported as
    // a handshake failure.
    EXPECT_NE(secure.error().message.find("TLS handshake"), std::string::npos) << secure.error().message;
    expect_no_secret(secure.error().message);
}

// Makes OpenSSL's default trust store the one file given, for one test.
class ScopedTrustFile {
public:
    // dir_ is declared before path_, so the directory exists when path_ is initialised from the
    // file written into it. setenv changes the whole process, so every TLS connection made while
    // this object lives trusts only this file.
    explicit ScopedTrustFile(const std::string& pem) : path_(testing::write_file(dir_ / "trust.pem", pem)) {
        ::setenv("SSL_CERT_FILE", path_.c_str(), 1);
    }
    ~ScopedTrustFile() { ::unsetenv("SSL_CERT_FILE"); }

private:
    testing::TempDir dir_{"velmaris-trust"};
    std::filesystem::path path_;
};

TEST(WebSocketClient, WssVerifiesTheCertificateAndTheHostName) {
    const auto certificate = testing::make_test_certificate("localhost");
    FakeStreamingService fake({}, StreamingScript::accept(), certificate);

    // Not trusted by the system store.
    auto untrusted = WebSocket::connect(fake.url(std::string("/stream") + kSecretQuery, "localhost"));
    ASSERT_FALSE(untrusted);
    EXPECT_NE(untrusted.error().message.find("certificate verify failed"), std::string::npos) << untrusted.error().message;
    expect_no_secret(untrusted.error().message);

    ScopedTrustFile trust(certificate.cert_pem);
    auto trusted = WebSocket::connect(fake.url("/stream", "localhost"));
    ASSERT_TRUE(trusted) << trusted.error().message;
    (*trusted)->start_receiving([](WebSocketMessage) {});
    ASSERT_TRUE((*trusted)->send_binary(std::vector<std::uint8_t>(3200, 1)));
    // The last record holding one frame proves the encrypted frame reached the server and was
    // decoded.
    ASSERT_TRUE(fake.wait_until([](const auto& r) { return !r.empty() && r.back().frames.size() == 1; }));

    // Trusted, but issued for another name than the one connected to.
    auto wrong_name = WebSocket::connect(fake.url("/stream", "127.0.0.1"));
    ASSERT_FALSE(wrong_name);
    // The message names the stage and the host it was connecting to, which shows the name mismatch
    // fails the handshake itself.
    EXPECT_NE(wrong_name.error().message.find("TLS handshake with 127.0.0.1:"), std::string::npos) << wrong_name.error().message;
}

}  // namespace
}  // namespace velmaris::net
