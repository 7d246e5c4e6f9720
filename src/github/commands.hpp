// The feed commands: the latest releases, the milestones and the known
// issues (open ones, then closed ones), each a JSON array or the compact
// JSON text of a DashboardApiError.
#pragma once

#include <vector>

#include "core/result.hpp"
#include "framework/command_registry.hpp"
#include "github/api.hpp"

namespace velmaris::github {

// Open known issues followed by closed ones, one request after the other;
// the first failure ends it with no partial list.
Fetched<std::vector<records::GitHubIssue>> known_issues(const FeedOptions& options = {});

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::github
