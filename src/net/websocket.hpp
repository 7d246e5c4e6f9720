// A WebSocket client connection (ws and wss), shared by every part of the
// program that streams to a remote service.
//
//     auto socket = net::WebSocket::connect("wss://host/stream?key=…", {}, stop_token);
//     if (!socket) { /* socket.error().message names host and port only */ }
//     (*socket)->start_receiving([](net::WebSocketMessage m) { … });  // on the socket's own thread
//     (*socket)->send_binary(bytes);                                  // waits until written
//
// Security: wss verifies the server's certificate against the system's
// trust store, sends SNI and checks the host name; plain ws is refused for
// anything but loopback addresses. Error texts name the host and the port,
// never the path or the query, which may carry keys and tokens.
//
// Threading: each connection runs its I/O on a thread of its own. The
// receiver is called on that thread, one message at a time, and must not
// call back into the socket's destructor. The send and close members may be
// called from any one other thread at a time; each waits until its frame is
// written (or failed). Destroying the socket drops the connection at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "net/loopback.hpp"

namespace velmaris::net {

// The parts of a ws or wss address.
struct WebSocketAddress {
    bool secure = false;
    std::string host;          // without brackets for IPv6
    std::uint16_t port = 0;    // 80 / 443 when the address names none
    std::string target;        // path and query, "/" at least
};

// Fails with a text that never repeats the address itself.
core::Result<WebSocketAddress> parse_websocket_address(std::string_view url);

// "host:port", with brackets around an IPv6 host.
std::string host_and_port(const WebSocketAddress& address);

struct WebSocketOptions {
    // Covers name resolution, TCP, TLS and the HTTP upgrade together.
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
    // Largest message accepted from the server.
    std::size_t max_message_bytes = 16 * 1024 * 1024;
};

// Why a connect failed.
struct ConnectError {
    enum class Cause { Failed, TimedOut, Stopped };
    Cause cause = Cause::Failed;
    std::string message;  // names host and port only
};

// One thing the server sent, or the end of the receiving side.
struct WebSocketMessage {
    enum class Kind {
        Text,
        Binary,
        Ping,
        Pong,
        Close,  // a close frame; code and reason below (code absent without payload)
        End,    // the stream ended without a close frame
        Error,  // reading failed; `data` holds the reason
    };
    Kind kind = Kind::Text;
    std::string data;
    std::optional<std::uint16_t> close_code;
    std::string close_reason;
};

class WebSocket {
public:
    using Receiver = std::function<void(WebSocketMessage)>;

    // Opens the connection within `options.connect_timeout`. A stop request
    // on `stop` abandons the attempt (cause Stopped) and closes its socket.
    static std::expected<std::unique_ptr<WebSocket>, ConnectError> connect(
        std::string_view url, const WebSocketOptions& options = {}, std::stop_token stop = {});

    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // The status line of the upgrade answer: 101 and "Switching Protocols".
    unsigned handshake_status() const;
    const std::string& handshake_reason() const;

    // Starts reading; call once. Control frames (ping, pong) are reported
    // too and answered by the client itself. After Close, End or Error the
    // receiver is not called again.
    void start_receiving(Receiver receiver);

    core::Status send_text(std::string_view text);
    core::Status send_binary(std::span<const std::uint8_t> bytes);
    // Sends a close frame (normal closure by default); the socket is not
    // usable for sending afterwards.
    core::Status close(std::uint16_t code = 1000);

    struct Impl;

private:
    explicit WebSocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmaris::net
