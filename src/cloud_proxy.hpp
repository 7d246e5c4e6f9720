// The cloud request proxy: every request of the page to the cloud API goes
// through `cloud_request`, which sends it with the page's bearer token, API
// key and a JSON content type, and answers the status and the body text
// whatever the status. Only the configured cloud API's origin (scheme, host
// and port) is reached, redirects are never followed to another origin, and
// header values with line breaks are refused before anything is sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/record.hpp"
#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::cloud_proxy {

struct CloudRequest {
    std::string url;
    std::string method;
    std::optional<std::string> body;
    std::string auth_token;
    std::string api_key;
    std::optional<std::uint64_t> timeout_secs;  // 120 when none
};

struct CloudResponse {
    std::uint16_t status = 0;
    std::string body;
};

// Errors: "Unsupported HTTP method: {METHOD}", "Cloud request failed: {reason}",
// "Failed to read cloud response body: {reason}".
core::Result<CloudResponse> cloud_request(const CloudRequest& request, const std::string& api_base);

// The body bytes as text by the charset of a Content-Type (UTF-8 when it
// names none), malformed sequences replaced by U+FFFD.
std::string decode_body(const std::string& bytes, const std::optional<std::string>& content_type);

core::Status attach_cloud_proxy_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::cloud_proxy

VEL_DESCRIBE_RECORD(velmaris::cloud_proxy::CloudResponse, "CloudResponse", required("status", &S::status),
                    required("body", &S::body));
