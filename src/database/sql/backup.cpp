/*
 * Copies a source database into a target through the engine's backup API in one step. Both
 * connections open with foreign keys off and no statement cache, so opening runs no statement on
 * either file.
 */
#include "database/sql/backup.hpp"

#include <sqlite3.h>

#include "database/sql/connection.hpp"

namespace velmaris::database::sql {

Status backup_database(const std::string& source_path, const std::string& target_path) {
    ConnectOptions options;
    options.foreign_keys = false;
    options.statement_cache_capacity = 0;
    auto source = Connection::open(source_path, OpenMode::ReadOnly, options);
    if (!source) return fail(std::move(source).error());
    auto target = Connection::open(target_path, OpenMode::ReadWrite, options);
    if (!target) return fail(std::move(target).error());

    sqlite3_backup* backup = sqlite3_backup_init((*target)->handle(), "main", (*source)->handle(), "main");
    if (backup == nullptr) return fail(last_error((*target)->handle()));
    // A page count of -1 copies every remaining page in one step, so SQLITE_DONE is the only
    // success.
    const int stepped = sqlite3_backup_step(backup, -1);
    // finish() leaves the result of the whole copy on the target connection.
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) return fail(last_error((*target)->handle()));
    return {};
}

}  // namespace velmaris::database::sql
