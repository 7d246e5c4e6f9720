// The shell's one way to the database: the connection pool of AppState,
// which the database set-up places.
#pragma once

#include <optional>

#include "database/sql/pool.hpp"
#include "framework/app.hpp"

namespace velmaris::shell {

using DatabasePool = database::sql::Pool;

// A copy of the pool of AppState; none before the database set-up placed it.
std::optional<DatabasePool> app_pool(framework::App& app);

}  // namespace velmaris::shell
