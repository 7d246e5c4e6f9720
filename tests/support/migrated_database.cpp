/*
 * Opens and migrates a database in a fresh temporary folder. Pool acquisition and busy locks wait
 * two seconds, so a locked database fails a test quickly.
 */
#include "support/migrated_database.hpp"

#include <gtest/gtest.h>

namespace velmaris::testing {

database::sql::PoolOptions quick_pool_options() {
    database::sql::PoolOptions options;
    options.acquire_timeout = std::chrono::milliseconds(2'000);
    options.connection.busy_timeout = std::chrono::milliseconds(2'000);
    return options;
}

MigratedDatabase::MigratedDatabase() {
    auto opened = database::DatabaseManager::open(dir_.path(), quick_pool_options());
    // A failed open adds a test failure and leaves manager_ empty.
    if (!opened) {
        ADD_FAILURE() << "migrated database: " << opened.error().text();
        return;
    }
    manager_.emplace(std::move(*opened));
}

}  // namespace velmaris::testing
