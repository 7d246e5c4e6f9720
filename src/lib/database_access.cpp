/*
 * Returns a copy of the database pool from AppState, or none while AppState is absent from managed
 * state.
 */
#include "lib/database_access.hpp"

#include "state.hpp"

namespace velmaris::shell {

std::optional<DatabasePool> app_pool(framework::App& app) {
    if (auto state = app.state().try_get<AppState>()) return state->db_manager.pool();
    return std::nullopt;
}

}  // namespace velmaris::shell
