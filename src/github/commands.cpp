/*
 * Attaches the three GitHub feed commands and joins the open and closed known-issue lists. Each
 * command body calls a fetch with the default FeedOptions. as_result then turns the Fetched into a
 * Result, and an error becomes the compact JSON text from DashboardApiError::text.
 */
#include "github/commands.hpp"

#include "framework/invocation.hpp"

namespace velmaris::github {
namespace {

// Relies on every Fetched from api.cpp having a value whenever it has no error.
template <class T>
core::Result<T> as_result(Fetched<T> fetched) {
    if (fetched.error) return core::fail(fetched.error->text());
    return std::move(*fetched.value);
}

}  // namespace

Fetched<std::vector<records::GitHubIssue>> known_issues(const FeedOptions& options) {
    auto open = fetch_issues("open", "known-issue", options);
    // The closed request is never sent when the open one fails.
    if (open.error) return open;
    auto closed = fetch_issues("closed", "known-issue", options);
    if (closed.error) return closed;
    auto all = std::move(*open.value);
    // The closed issues are moved in after the open ones, so open issues always come first.
    all.insert(all.end(), std::make_move_iterator(closed.value->begin()), std::make_move_iterator(closed.value->end()));
    return {std::move(all), std::nullopt};
}

core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("github_get_releases", [](framework::Invocation&) {
        // The releases feed always asks for five entries.
        return as_result(fetch_releases(5));
    }));
    VEL_TRY_STATUS(registry.attach("github_get_milestones", [](framework::Invocation&) {
        return as_result(fetch_milestones());
    }));
    VEL_TRY_STATUS(registry.attach("github_get_known_issues", [](framework::Invocation&) {
        return as_result(known_issues());
    }));
    return core::ok();
}

}  // namespace velmaris::github
