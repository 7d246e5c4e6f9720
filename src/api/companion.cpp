/*
 * Sends the page's requests to the local companion service and provides three diagnostic commands.
 * The base address comes from get_server_url, which reads a mutex-guarded override, set through
 * override_server_url_for_tests, or else the built-in loopback address. local_backend_request_text
 * builds the request, checks through the kernel's TCP tables that a listener on the built-in port
 * belongs to this process's user, sends it, and converts the reply to UTF-8 by its declared
 * charset. local_backend_request then parses that text as JSON, and status_text labels statuses in
 * logs and errors.
 */
#include "api/companion.hpp"

#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fstream>
#include <mutex>
#include <sstream>

#include "api/api_records.hpp"
#include "api/api_support.hpp"
#include "api/commands.hpp"
#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "net/http_client.hpp"
#include "records/command_results.hpp"

namespace velmaris::api {
namespace {
using framework::Invocation;

constexpr std::string_view kBuiltInUrl = "http://127.0.0.1:5167";
constexpr std::uint16_t kCompanionPort = 5167;
// Companion requests get 30 seconds for both connecting and the whole exchange; health checks get
// 8.
constexpr auto kCompanionTimeout = std::chrono::seconds(30);
constexpr auto kHealthTimeout = std::chrono::seconds(8);

// Function-local statics are created on first use, so the override and its lock exist before any
// caller touches them.
std::mutex& url_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::optional<std::string>& url_override() {
    static std::optional<std::string> url;
    return url;
}

net::HttpClient client_with_timeout(std::chrono::milliseconds timeout) {
    return net::HttpClient(net::ClientOptions{.connect_timeout = timeout, .total_timeout = timeout});
}

// Matches case-insensitively by upper-casing ASCII letters only; "post" gives Post, while any
// other verb such as "PATCH" gives no method and the request fails as unsupported.
std::optional<net::Method> method_of(std::string_view text) {
    std::string upper(text);
    for (auto& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "GET") return net::Method::Get;
    if (upper == "PUT") return net::Method::Put;
    if (upper == "POST") return net::Method::Post;
    if (upper == "DELETE") return net::Method::Delete;
    return std::nullopt;
}

// The built-in companion port, when the base address is the built-in one.
std::optional<std::uint16_t> companion_port(const std::string& base) {
    // Only an exact match counts: a trailing slash or another host or port gives no port, and the
    // listener check is skipped.
    if (base == kBuiltInUrl) return kCompanionPort;
    return std::nullopt;
}

// A request that carries the user's data may go only to a listener of our
// own user; one of another user is refused. No listener: the request fails
// by itself when it connects.
core::Status check_listener(const std::string& base) {
    const auto port = companion_port(base);
    if (!port) return core::ok();
    std::optional<std::uint32_t> owner;
    // The IPv4 table is read first and the IPv6 table only when it shows no matching listener;
    // when neither shows one, owner stays empty and the request goes ahead.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::ostringstream text;
        text << in.rdbuf();
        if ((owner = loopback_listener_uid(text.str(), *port))) break;
    }
    // Compared with the real uid of this process; a matching owner or no owner found both pass.
    if (owner && *owner != getuid())
        return core::fail("Request failed: the service on 127.0.0.1:5167 belongs to another user");
    return core::ok();
}

// The charset named by a Content-Type value, lower-cased; empty for none.
std::string charset_of(const std::optional<std::string>& content_type) {
    if (!content_type) return {};
    std::string lowered = *content_type;
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Lower-casing first makes both the parameter name and its value case-insensitive. Example:
    // "text/plain; Charset=\"ISO-8859-1\"" gives "iso-8859-1" once the quotes are stripped.
    const auto at = lowered.find("charset=");
    if (at == std::string::npos) return {};
    auto value = lowered.substr(at + 8);
    // The value ends at the next semicolon, space or tab, or at the end of the header.
    value = value.substr(0, value.find_first_of("; \t"));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

std::string utf8_with_replacement(std::string_view body) {
    std::string text;
    text.reserve(body.size());
    // next_code_point advances offset itself, so each pass consumes at least one input position.
    for (std::size_t offset = 0; offset < body.size();)
        core::unicode::append_utf8(text, core::unicode::next_code_point(body, offset));
    return text;
}

// The body in UTF-8, decoded by the charset the reply names (UTF-8 when it
// names none or one we cannot convert); undecodable bytes become U+FFFD.
std::string decoded_body(std::string_view body, const std::optional<std::string>& content_type) {
    const auto charset = charset_of(content_type);
    // UTF-8 and unnamed charsets skip iconv; so does any name iconv cannot open, which falls back
    // to the same UTF-8 reading.
    if (charset.empty() || charset == "utf-8" || charset == "utf8") return utf8_with_replacement(body);
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return utf8_with_replacement(body);
    std::string text;
    std::string input(body);
    char* in = input.data();
    std::size_t in_left = input.size();
    char buffer[4096];
    // Output is flushed into text after every iconv call, so a full buffer only needs another
    // pass.
    while (in_left > 0) {
        char* out = buffer;
        std::size_t out_left = sizeof buffer;
        const auto converted = iconv(converter, &in, &in_left, &out, &out_left);
        text.append(buffer, static_cast<std::size_t>(out - buffer));
        if (converted != static_cast<std::size_t>(-1)) continue;
        // E2BIG means the output buffer filled up; the loop continues with a fresh buffer.
        if (errno == E2BIG) continue;
        text += "\xEF\xBF\xBD";  // an undecodable byte
        // Any other stop, such as an invalid or cut-off sequence, skips exactly one input byte
        // after writing one replacement character, so a broken two-byte sequence yields up to two
        // replacements.
        ++in;
        --in_left;
    }
    iconv_close(converter);
    return text;
}

}  // namespace

std::string get_server_url() {
    std::string url;
    {
        std::lock_guard lock(url_mutex());
        // The URL is copied under the lock and logged after it is released, so logging never holds
        // the lock.
        url = url_override().value_or(std::string(kBuiltInUrl));
    }
    core::log::info(kTarget, "Using hardcoded server URL: {}", url);
    return url;
}

void override_server_url_for_tests(std::optional<std::string> url) {
    std::lock_guard lock(url_mutex());
    url_override() = std::move(url);
}

// Known codes read as number and phrase, such as "404 Not Found"; codes not in the table, such as
// 299, come back as the bare number "299".
std::string status_text(long status) {
    static const std::map<long, std::string_view> kPhrases{
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {511, "Network Authentication Required"},
    };
    const auto found = kPhrases.find(status);
    if (found == kPhrases.end()) return std::to_string(status);
    return fmt::format("{} {}", status, found->second);
}

std::optional<std::uint32_t> loopback_listener_uid(std::string_view proc_net_tcp, std::uint16_t port) {
    // "  sl  local_address rem_address   st tx_queue:rx_queue tr:tm->when retrnsmt   uid ..."
    // 127.0.0.1 and 0.0.0.0; in tcp6 also :: and ::ffff:127.0.0.1, which take IPv4 connections too.
    const std::array<std::string, 4> accepted{
        fmt::format("0100007F:{:04X}", port), fmt::format("00000000:{:04X}", port),
        fmt::format("00000000000000000000000000000000:{:04X}", port),
        fmt::format("0000000000000000FFFF00000100007F:{:04X}", port)};
    std::istringstream lines{std::string(proc_net_tcp)};
    std::string line;
    // The first line is the heading and is skipped before any row is parsed.
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid;
        // Rows with fewer than eight fields are skipped; the eighth field is the owner's uid.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
        // State "0A" is the kernel's code for a listening socket; established connections on the
        // same port are ignored.
        if (state != "0A" || std::ranges::find(accepted, local) == accepted.end()) continue;
        try {
            // The first listening row that matches wins; a uid that cannot be parsed skips that
            // row instead of failing the lookup.
            return static_cast<std::uint32_t>(std::stoul(uid));
        } catch (...) {
            continue;
        }
    }
    return std::nullopt;
}

core::Result<std::string> local_backend_request_text(const BackendRequest& request) {
    const auto client = client_with_timeout(kCompanionTimeout);
    const auto base = get_server_url();
    const auto url = fmt::format("{}{}", base, request.endpoint);
    core::log::info(kTarget, "Making {} request to: {}", request.method, url);
    const auto method = method_of(request.method);
    // The method is checked before the listener check and before any connection, so an unsupported
    // verb never reaches the network.
    if (!method) return core::fail(fmt::format("Unsupported HTTP method: {}", request.method));

    net::Request outgoing{.method = *method, .url = url};
    if (request.auth_token) {
        core::log::info(kTarget, "Adding authorization header");
        outgoing.headers.push_back({"Authorization", "Bearer " + *request.auth_token});
    } else {
        core::log::warn(kTarget, "No auth token provided, making unauthenticated request");
    }
    // The caller's headers are appended after the JSON content type and the token header.
    outgoing.headers.push_back({"Content-Type", "application/json"});
    for (const auto& [name, value] : request.headers) outgoing.headers.push_back({name, value});
    if (request.body) outgoing.body = *request.body;

    // Checked just before sending, once the request is fully built, so a token is never sent to
    // another user's listener on the built-in port.
    VEL_TRY_STATUS(check_listener(base));
    auto response = client.send(outgoing);
    if (!response) {
        core::log::error(kTarget, "Request failed: {}", response.error().message);
        return core::fail(fmt::format("Request failed: {}", response.error().message));
    }
    core::log::info(kTarget, "Response status: {}", status_text(response->status));
    // Decoded before the status check so that error replies also carry readable text in the
    // failure message.
    const auto body = decoded_body(response->body, response->header("Content-Type"));
    // Any non-success status becomes a failure shaped like "HTTP 404 Not Found: <body>".
    if (!response->ok()) {
        const auto text = fmt::format("HTTP {}: {}", status_text(response->status), body);
        core::log::error(kTarget, "{}", text);
        return core::fail(text);
    }
    core::log::info(kTarget, "Response body: {}", first_characters(body, 200));
    return body;
}

core::Result<core::Json> local_backend_request(const BackendRequest& request) {
    // Transport, listener and HTTP failures pass through unchanged; only a body that is not valid
    // JSON adds its own error.
    const auto body = VEL_TRY(local_backend_request_text(request));
    auto value = core::parse_json(body);
    if (!value) {
        core::log::error(kTarget, "Failed to parse JSON: {}", value.error().message);
        return core::fail(fmt::format("Failed to parse JSON: {}", value.error().message));
    }
    return std::move(*value);
}

namespace {

// Any reply to GET /docs, even an error status, counts as success; only a failure to get a reply
// fails the command.
core::Result<std::string> debug_backend_connection(Invocation&) {
    core::log::debug(kTarget, "=== DEBUG: Testing backend connection ===");
    const auto base = get_server_url();
    core::log::debug(kTarget, "✓ Server URL from store: {}", base);
    const auto client = client_with_timeout(kCompanionTimeout);
    const auto probe = fmt::format("{}/docs", base);
    core::log::debug(kTarget, "Testing connection to: {}", probe);
    auto response = client.send(net::Request{.method = net::Method::Get, .url = probe});
    if (!response) {
        core::log::error(kTarget, "✗ Backend connection failed: {}", response.error().message);
        return core::fail(fmt::format("Backend connection failed: {}", response.error().message));
    }
    core::log::debug(kTarget, "✓ Backend responded with status: {}", status_text(response->status));
    return fmt::format("Backend connection successful! Status: {}, URL: {}", status_text(response->status), base);
}

core::Result<std::string> test_backend_connection(Invocation& inv) {
    const auto token = VEL_TRY(inv.optional_arg<std::string>("authToken"));
    core::log::debug(kTarget, "Testing backend connection...");
    const auto client = client_with_timeout(kCompanionTimeout);
    const auto base = get_server_url();
    core::log::debug(kTarget, "Testing connection to: {}", base);
    net::Request probe{.method = net::Method::Get, .url = fmt::format("{}/docs", base)};
    // The listener check runs only when a token will be sent; an anonymous probe may reach any
    // listener.
    if (token) {
        probe.headers.push_back({"Authorization", "Bearer " + *token});
        if (auto checked = check_listener(base); !checked) {
            const auto text = fmt::format("Failed to connect to backend: {}", checked.error().message);
            core::log::debug(kTarget, "{}", text);
            return core::fail(text);
        }
    }
    auto response = client.send(probe);
    if (!response) {
        const auto text = fmt::format("Failed to connect to backend: {}", response.error().message);
        core::log::debug(kTarget, "{}", text);
        return core::fail(text);
    }
    core::log::debug(kTarget, "Backend responded with status: {}", status_text(response->status));
    return fmt::format("Backend is reachable. Status: {}", status_text(response->status));
}

// A health failure is answered as a result with healthy false and a reason, not as a command
// error; only a missing url argument fails the command.
core::Result<records::HealthCheckResponse> check_api_health(Invocation& inv) {
    const auto url = VEL_TRY(inv.arg<std::string>("url"));
    const auto client = client_with_timeout(kHealthTimeout);
    auto response = client.send(net::Request{.method = net::Method::Get, .url = url + "/health"});
    if (!response) return records::HealthCheckResponse{false, std::nullopt, response.error().message};
    if (!response->ok())
        return records::HealthCheckResponse{false, std::nullopt, fmt::format("HTTP {}", status_text(response->status))};
    std::optional<std::string> version;
    // A version is reported only when the body parses to an object whose "version" is a string; a
    // non-JSON 2xx body is still healthy.
    if (auto body = core::parse_json(response->body); body && body->is_object() && body->contains("version") &&
                                                      (*body)["version"].is_string())
        version = (*body)["version"].get<std::string>();
    return records::HealthCheckResponse{true, std::move(version), std::nullopt};
}

}  // namespace

// The first registration that fails stops the rest and is returned.
core::Status attach_companion_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("debug_backend_connection", debug_backend_connection));
    VEL_TRY_STATUS(registry.attach("test_backend_connection", test_backend_connection));
    VEL_TRY_STATUS(registry.attach("check_api_health", check_api_health));
    return core::ok();
}

}  // namespace velmaris::api
