// AppState: the one managed application state. The database set-up places it
// as soon as the database is open; commands and tasks reach the connection
// pool through it.
#pragma once

#include "database/manager.hpp"

namespace velmaris::shell {

struct AppState {
    database::DatabaseManager db_manager;
};

}  // namespace velmaris::shell
