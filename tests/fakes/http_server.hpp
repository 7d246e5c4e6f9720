// A minimal HTTP/1.1 server on 127.0.0.1 for the fakes of remote services.
// Every request is read whole (Boost.Beast) and handed to the handler, which
// scripts the reply: status, headers, body, a delay before it, a body sent in
// pieces with pauses, a Content-Length that lies, or a connection dropped
// mid-body. Every request received is kept for the test to inspect.
//
//   fakes::HttpServer server([](const fakes::ReceivedRequest& r) {
//       return fakes::Reply::json(200, R"({"ok":true})");
//   });
//   client.send({.url = server.url("/v1/x")});
//   server.requests()[0].header("Authorization");
//
// Each connection is served on its own thread (keep-alive honoured), so a
// slow reply never holds up another. Destruction (or stop()) closes every
// connection and cuts any pause short.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velmaris::fakes {

struct ReceivedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::string body{};

    std::string path() const { return target.substr(0, target.find('?')); }
    // First header of that name (any case); absent when not sent.
    std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    std::chrono::milliseconds delay{0};  // before the status line
    // When not empty, the body goes out as these pieces (after `body`), with
    // `pause` before each; chunked unless content_length is given.
    std::vector<std::string> pieces{};
    std::chrono::milliseconds pause{0};
    // Announced length; may differ from what is sent (a short body then needs
    // close_after to end the exchange).
    std::optional<std::size_t> content_length{};
    bool close_after = false;  // close the connection once the reply is out
    bool drop = false;         // close without replying at all
    // When set, the request and everything after it on the connection go to
    // this port on 127.0.0.1, and its answers back (another service behind the
    // same address, such as a WebSocket server).
    std::optional<std::uint16_t> tunnel_port{};

    static Reply json(int status, std::string body);
    static Reply text(int status, std::string body);
};

class HttpServer {
public:
    using Handler = std::function<Reply(const ReceivedRequest&)>;

    // port 0 picks a free one.
    explicit HttpServer(Handler handler, std::uint16_t port = 0);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string base_url() const;             // "http://127.0.0.1:<port>"
    std::string url(std::string_view path) const;  // base_url() + path

    std::vector<ReceivedRequest> requests() const;
    std::size_t request_count() const;
    void set_handler(Handler handler);

    // Closes the listener and every connection; idempotent.
    void stop();
    // Blocks until stop() (for the program form of a fake).
    void wait();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

}  // namespace velmaris::fakes
