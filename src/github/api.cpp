/*
 * Fetches JSON arrays from the dashboard proxy and turns every failure into a DashboardApiError.
 * Each public fetch builds a path and query and hands it to fetch_array. fetch_array resolves the
 * base URL through dashboard_proxy_base_url, sends one GET on the blocking pool and decodes the
 * body into a vector of the record type. Every return path here fills exactly one of the two
 * Fetched members, value or error. status_with_reason supplies the status part of the HTTP error
 * text.
 */
#include "github/api.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "api/companion.hpp"
#include "core/json.hpp"
#include "core/record.hpp"
#include "core/runtime.hpp"
#include "net/http_client.hpp"

namespace velmaris::github {
namespace {

// Walks the text one sequence at a time. The lead byte fixes the length, from 1 to 4. Each
// following byte must have the form 10xxxxxx. A bad lead byte, or a sequence cut short by the end
// of the text, fails the whole text.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Examples: 0x41 gives 1; 0xC3 >> 5 is 0x6, giving 2; 0xE2 >> 4 is 0xE, giving 3; 0xF0 >>
        // 3 is 0x1E, giving 4. A stray continuation byte such as 0x80 matches no form and gives 0.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

// Checks run in a fixed order: base URL, then transport, then status, then a broken-off body, then
// decoding. Each failure returns the error with no value.
template <class T>
Fetched<std::vector<T>> fetch_array(std::string_view path_and_query, const FeedOptions& options) {
    auto base = dashboard_proxy_base_url();
    if (base.error) return {std::nullopt, base.error};
    // The one time-out bounds both the connect phase and the whole exchange.
    net::HttpClient client({.connect_timeout = options.timeout,
                            .total_timeout = options.timeout,
                            .user_agent = "Velmaris-Desktop"});
    net::Request request{.url = *base.value + std::string(path_and_query),
                         .headers = {{"Accept", "application/json"}}};
    // A body that breaks off after the status counts as unreadable, not as unsent.
    request.keep_broken_reply = true;
    // The exchange holds its thread for up to the time-out: the blocking pool, not a worker.
    auto response = core::runtime().submit_blocking([&] { return client.send(request); }).get();
    // No response at all, for example a refused connection or a time-out: the client's own message
    // becomes the detail.
    if (!response) return {std::nullopt, DashboardApiError::network(response.error().message)};
    // A status the response does not count as ok carries the body in its message. When the body
    // broke off, the text after the colon is left empty.
    if (!response->ok())
        return {std::nullopt, DashboardApiError::network(fmt::format(
                                  "HTTP {}: {}", status_with_reason(response->status),
                                  response->broken_off ? std::string() : response->body))};
    // The status was ok but the body is incomplete, so it is reported like a decoding failure.
    if (response->broken_off)
        return {std::nullopt, DashboardApiError::network("Failed to parse response: " + response->broken_off->message)};
    auto decoded = core::record::from_text<std::vector<T>>(response->body);
    if (!decoded) return {std::nullopt, DashboardApiError::network("Failed to parse response: " + decoded.error().message)};
    return {std::move(*decoded), std::nullopt};
}

}  // namespace

DashboardApiError DashboardApiError::proxy_not_configured() {
    return {"PROXY_NOT_CONFIGURED", "Dashboard proxy is not configured."};
}

DashboardApiError DashboardApiError::network(std::string_view detail) {
    return {"NETWORK_ERROR", fmt::format("Failed to reach dashboard service: {}", detail)};
}

std::string DashboardApiError::text() const {
    core::Json object = core::Json::object();
    object["code"] = code;
    object["message"] = message;
    return core::to_compact_text(object);
}

Fetched<std::string> dashboard_proxy_base_url() {
    std::string base(kBuiltInProxyBase);
    // A value that is not valid UTF-8 is ignored as if the variable were unset, and the built-in
    // base stays.
    if (const char* value = std::getenv(kProxyUrlVariable); value && valid_utf8(value)) {
        // Set but empty means the proxy was switched off on purpose: there is no fallback to the
        // built-in base.
        if (*value == '\0') return {std::nullopt, DashboardApiError::proxy_not_configured()};
        base = value;
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    return {std::move(base), std::nullopt};
}

std::string status_with_reason(long status) {
    auto text = api::status_text(status);
    // api::status_text returns the bare number when it knows no phrase. For example, 599 gives
    // "599", which equals the number, so it becomes "599 <unknown status code>".
    if (text == std::to_string(status)) text += " <unknown status code>";
    return text;
}

Fetched<std::vector<records::GitHubRelease>> fetch_releases(std::uint8_t per_page, const FeedOptions& options) {
    // per_page is formatted as a number: 5 gives "/github/releases?per_page=5".
    return fetch_array<records::GitHubRelease>(fmt::format("/github/releases?per_page={}", per_page), options);
}

Fetched<std::vector<records::GitHubMilestone>> fetch_milestones(const FeedOptions& options) {
    return fetch_array<records::GitHubMilestone>("/github/milestones", options);
}

Fetched<std::vector<records::GitHubIssue>> fetch_issues(std::string_view state, std::optional<std::string_view> labels,
                                                        const FeedOptions& options) {
    // The page size is fixed at 30. The state and the labels go into the query as given. For
    // example, "open" with "known-issue" gives
    // "/github/issues?state=open&per_page=30&labels=known-issue".
    auto path = fmt::format("/github/issues?state={}&per_page=30", state);
    if (labels) path += fmt::format("&labels={}", *labels);
    return fetch_array<records::GitHubIssue>(path, options);
}

}  // namespace velmaris::github
