// Dashboard statistics: how many meetings there are and how many hours of
// recording they hold, overall, in the last seven days and this month. Six
// scalar queries, one after the other, nothing cached.
#pragma once

#include "core/result.hpp"
#include "database/sql/pool.hpp"
#include "framework/command_registry.hpp"
#include "records/command_results.hpp"

namespace velmaris::dashboard {

// Errors: "Failed to count meetings: …" and the others, per query.
core::Result<records::DashboardStats> dashboard_stats(const database::sql::Pool& pool);

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::dashboard
