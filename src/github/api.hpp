// The dashboard proxy client: the release and known-issue feed reads GitHub
// REST answers that the maker's dashboard proxy relays; the program sends it
// no credentials. Every request looks the base URL up afresh (the variable
// VELMARIS_PROXY_URL, else the built-in address), builds its own client (10 s
// for the whole exchange, User-Agent "Velmaris-Desktop") and sends one GET
// with Accept: application/json. Nothing is cached, logged or retried.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/issue_feed_records.hpp"

namespace velmaris::github {

inline constexpr std::string_view kBuiltInProxyBase = "https://dashboard-proxy.velmaris.app";
inline constexpr const char* kProxyUrlVariable = "VELMARIS_PROXY_URL";

struct DashboardApiError {
    std::string code;  // "PROXY_NOT_CONFIGURED" or "NETWORK_ERROR"
    std::string message;

    static DashboardApiError proxy_not_configured();
    // "Failed to reach dashboard service: " + detail.
    static DashboardApiError network(std::string_view detail);
    // {"code":…,"message":…}, compact: the feed commands' error text.
    std::string text() const;
};

template <class T>
struct Fetched {
    std::optional<T> value;
    std::optional<DashboardApiError> error;
};

// The base URL with every trailing "/" removed; an empty variable is the
// unconfigured proxy.
Fetched<std::string> dashboard_proxy_base_url();

// Per-request limits; the default is the real one, tests shorten it.
struct FeedOptions {
    std::chrono::milliseconds timeout{std::chrono::seconds(10)};
};

// "404 Not Found"; "599 <unknown status code>" for a code without a phrase.
std::string status_with_reason(long status);

Fetched<std::vector<records::GitHubRelease>> fetch_releases(std::uint8_t per_page, const FeedOptions& options = {});
Fetched<std::vector<records::GitHubMilestone>> fetch_milestones(const FeedOptions& options = {});
Fetched<std::vector<records::GitHubIssue>> fetch_issues(std::string_view state,
                                                        std::optional<std::string_view> labels,
                                                        const FeedOptions& options = {});

}  // namespace velmaris::github
