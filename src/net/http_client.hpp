// The one HTTP client of the program, on libcurl. Every remote call goes
// through it.
//
//   net::HttpClient client({.total_timeout = std::chrono::seconds(30)});
//   net::Request request{.method = net::Method::Post, .url = "https://host/path",
//                        .headers = {{"Content-Type", "application/json"}}, .body = text};
//   auto response = client.send(request);   // Result<Response>
//   if (response && response->ok()) use(response->body);
//
// Rules it keeps for every request:
// - TLS peers are verified against the system's certificate store, with the
//   host name checked. Plain http is allowed only to loopback hosts
//   (127.0.0.0/8, ::1, "localhost"); anything else is refused before any
//   connection is made. Redirects are followed (at most 5) only to https.
// - Proxies come from the environment as curl reads them (http_proxy,
//   https_proxy, all_proxy, no_proxy); loopback hosts never use one.
// - No secret reaches an error text: errors name the host and port and the
//   reason, never the path, the query or a header value. The client logs
//   nothing itself.
//
// Errors (core::Error, "request to {host}:{port} failed: {reason}"):
// - kind Cancelled when Request::stop was requested or a sink asked to stop,
// - kind InvalidInput when the address is malformed or refused by the rules above,
// - kind Retryable for name look-up, connection, TLS, time-out and transfer failures.
// A status outside 2xx is not an error: the Response carries it.
//
// Threads: send() and download() block the calling thread until the exchange
// ends (run them on the runtime's blocking pool). One HttpClient may be used by
// any number of threads at once; it holds only its options.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "net/loopback.hpp"

namespace velmaris::net {

enum class Method { Get, Post, Put, Patch, Delete, Head };

struct Header {
    std::string name{};
    std::string value{};
    friend bool operator==(const Header&, const Header&) = default;
};

// How far a transfer has come; totals are absent while unknown.
struct Progress {
    std::uint64_t received = 0;
    std::optional<std::uint64_t> expected{};  // from Content-Length
    std::uint64_t sent = 0;
    std::optional<std::uint64_t> to_send{};
};

struct Request {
    Method method = Method::Get;
    std::string url{};
    // Sent in this order, exactly as given. The client adds only Host,
    // User-Agent and Content-Length, never an Accept, Expect or Content-Type
    // of its own. A header with an empty value is sent empty.
    std::vector<Header> headers{};
    std::string body{};  // sent for every method when not empty (and always for Post/Put/Patch)
    // Stops the exchange as soon as it is requested; send() then fails with kind Cancelled.
    std::stop_token stop{};
    // Called on the sending thread while data moves (at most every ~100 ms)
    // and once when the exchange ends. Must not block.
    std::function<void(const Progress&)> on_progress{};
    // Called once with the final reply's status and headers, before its first
    // body byte (or when the exchange ends, for a reply without a body).
    std::function<void(long status, const std::vector<Header>& headers)> on_headers{};
    // When set, the body of a 2xx reply is handed over piece by piece instead
    // of being collected in Response::body; returning false stops the
    // exchange (kind Cancelled). Bodies of other statuses are still collected.
    std::function<bool(std::string_view)> on_body{};
    // When a reply breaks off after its status line arrived (time-out, lost
    // connection), send() normally fails. With this set it returns the
    // response instead, with Response::broken_off holding that error.
    bool keep_broken_reply = false;
};

struct Response {
    long status = 0;
    std::vector<Header> headers;  // of the final reply, in arrival order
    std::string body;
    std::optional<core::Error> broken_off{};  // see Request::keep_broken_reply

    bool ok() const { return status >= 200 && status <= 299; }
    // First header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

struct ClientOptions {
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
    // The whole exchange, from connecting to the last body byte; zero = none.
    std::chrono::milliseconds total_timeout{0};
    // A stalled transfer: fewer than stall_bytes_per_second bytes per second
    // for stall_time ends it as a time-out; zero stall_time = no limit.
    std::chrono::seconds stall_time{0};
    long stall_bytes_per_second = 1;
    std::string user_agent = "Velmaris";
    // Off: a 3xx reply is returned as it came, for callers that must not be
    // led to another address.
    bool follow_redirects = true;
    // Bodies kept in memory are capped; a longer one fails the exchange.
    std::size_t max_body_bytes = 64u * 1024u * 1024u;
    // Extra certificate authorities (a PEM file) trusted besides the system
    // store; empty = the system store alone. For tests against a local TLS peer.
    std::filesystem::path extra_ca_file{};
};

class HttpClient {
public:
    HttpClient() = default;
    explicit HttpClient(ClientOptions options) : options_(std::move(options)) {}

    const ClientOptions& options() const { return options_; }

    core::Result<Response> send(const Request& request) const;

    // Sends the request and streams a 2xx body into `file` (created or
    // truncated, mode 0600). On a failure the file is removed; on a non-2xx
    // reply nothing is written and the response carries the body text.
    // Request::on_body must be empty.
    core::Result<Response> download(const Request& request, const std::filesystem::path& file) const;

private:
    ClientOptions options_;
};

// "host:port" of an address, for messages and logs (the port is the scheme's
// default when none is written); empty when the address cannot be parsed.
std::string host_and_port(std::string_view url);

std::string_view method_name(Method method);

}  // namespace velmaris::net
