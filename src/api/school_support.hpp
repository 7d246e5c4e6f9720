// What the school command modules share: the pool of AppState and the
// failure rule (log "<command> failed: <error>" under the module's target,
// answer the error's text alone).
#pragma once

#include <string_view>

#include "core/log.hpp"
#include "database/sql/pool.hpp"
#include "framework/invocation.hpp"
#include "state.hpp"

namespace velmaris::api {

inline core::Result<database::sql::Pool> school_pool(framework::Invocation& inv) {
    auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
    return state->db_manager.pool();
}

// The repository's answer, or its error logged under `target` as the command's failure.
template <class T>
core::Result<T> logged_failure(std::string_view target, const framework::Invocation& inv,
                               database::sql::Result<T> result) {
    if (!result) {
        core::log::error(target, "{} failed: {}", inv.command(), result.error().text());
        return core::fail(result.error().to_core());
    }
    if constexpr (std::is_void_v<T>) return {};
    else return std::move(*result);
}

}  // namespace velmaris::api
