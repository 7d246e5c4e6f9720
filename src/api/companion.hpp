// The client of the local companion service: plain HTTP on the loopback
// interface, port 5167, at a built-in address. One request procedure for the
// JSON calls (the profile commands use it), the two connection probes and
// the health probe of any service the page names.
//
// The companion may be any process that bound the port first, so a request
// that carries the user's token or profile data goes out only when the
// listener belongs to the user who runs the program (checked in
// /proc/net/tcp and tcp6); a listener of another user is refused.
//
// Each call builds its own client (30 s for the whole request; 8 s for the
// health probe) and is never retried. Calls block their runtime task.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace velmaris::api {

// "http://127.0.0.1:5167", logged as "Using hardcoded server URL: {}".
std::string get_server_url();
// Tests point the client at a fake companion; nothing restores the built-in address.
void override_server_url_for_tests(std::optional<std::string> url);

// The status as "404 Not Found" (the standard reason phrase; the number alone when it has none).
std::string status_text(long status);

// The owner of the socket that takes connections to 127.0.0.1:`port`, from a
// /proc/net/tcp or tcp6 text; nothing when none listens there.
std::optional<std::uint32_t> loopback_listener_uid(std::string_view proc_net_tcp, std::uint16_t port);

struct BackendRequest {
    std::string endpoint;  // appended to the base address as given
    std::string method;    // GET, PUT, POST or DELETE in any letter case
    std::optional<std::string> body;
    std::map<std::string, std::string> headers;
    std::optional<std::string> auth_token;  // sent as a bearer token, even when empty
};

// The reply's body text of a 2xx answer, with the error texts of the
// procedure ("Unsupported HTTP method: {}", "Request failed: {}", "HTTP {}: {}",
// "Failed to read response: {}").
core::Result<std::string> local_backend_request_text(const BackendRequest& request);
// The same, with the body read as a free JSON value ("Failed to parse JSON: {}").
core::Result<core::Json> local_backend_request(const BackendRequest& request);

}  // namespace velmaris::api
