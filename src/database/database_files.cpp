/*
 * Carries out the file-system side of database set-up with POSIX calls and the SQL layer. A new
 * database file is first created empty with O_EXCL and mode 0600, then filled either by switching
 * it to WAL or through the backup API. If filling fails, the file is removed along with its -wal,
 * -shm and -journal side files. copy_database_replacing copies to a uniquely named staging file
 * and renames that over the target.
 */
#include "database/database_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/uuid.hpp"
#include "database/sql/backup.hpp"
#include "database/sql/connection.hpp"

namespace velmaris::database::files {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kSideFileSuffixes{"-wal", "-shm", "-journal"};

// Turns an errno value into an Io error carrying the system's message.
sql::Error system_error(int error_number) { return sql::Error::io(std::generic_category().message(error_number)); }

// Creates `path` as a new empty file, 0600; fails when it exists.
sql::Status create_new_private_file(const std::string& path) {
    // O_EXCL makes creation fail with EEXIST when the path exists; the requested 0600 is still
    // reduced by the process umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return sql::fail(system_error(errno));
    ::close(fd);
    return {};
}

void remove_quietly(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

void remove_with_side_files(const std::string& path) {
    remove_quietly(path);
    for (auto suffix : kSideFileSuffixes) remove_quietly(path + std::string(suffix));
}

// An empty file is an empty database; switching it to WAL writes its header,
// and the file keeps the mode. The connection closes on return.
sql::Status switch_to_wal(const std::string& path) {
    sql::ConnectOptions options;
    options.statement_cache_capacity = 0;
    auto connection = sql::Connection::open(path, sql::OpenMode::ReadWrite, options);
    if (!connection) return sql::fail(std::move(connection).error());
    return (*connection)->execute_batch("PRAGMA journal_mode = WAL");
}

}  // namespace

bool is_present(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string path_text(const fs::path& path) { return path.string(); }

sql::Status create_folder(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) return {};
    // Parents come from create_directories with default permissions. Only the last folder is made
    // by mkdir with 0700, and EEXIST is accepted in case the folder appears in between.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        fs::create_directories(folder.parent_path(), error);
        if (error) return sql::fail(sql::Error::io(error.message()));
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return sql::fail(system_error(errno));
    return {};
}

sql::Status create_database(const std::string& path) {
    if (auto created = create_new_private_file(path); !created) return created;
    if (auto switched = switch_to_wal(path); !switched) {
        remove_with_side_files(path);
        return switched;
    }
    return {};
}

sql::Status copy_database(const std::string& source, const std::string& target) {
    struct stat info {};
    // The source is checked before the target is created, so a missing source leaves no empty
    // target behind.
    if (::stat(source.c_str(), &info) != 0) return sql::fail(system_error(errno));
    if (auto created = create_new_private_file(target); !created) return created;
    if (auto copied = sql::backup_database(source, target); !copied) {
        remove_with_side_files(target);
        return copied;
    }
    // Applied after the backup, to the copy and to any side files present at that point.
    restrict_to_owner(target);
    return {};
}

sql::Status copy_database_replacing(const std::string& source, const std::string& target) {
    // A fresh UUID makes the staging name unique, e.g. "app.db.staging-1b4e28ba-…", so O_EXCL does
    // not fail on a leftover file.
    const std::string staging = target + ".staging-" + core::new_uuid_v4();
    if (auto copied = copy_database(source, staging); !copied) return copied;
    // The copy is complete and closed: no side file of its own remains.
    for (auto suffix : kSideFileSuffixes) remove_quietly(target + std::string(suffix));
    std::error_code error;
    fs::rename(staging, target, error);
    // When the rename fails, the staging copy is removed and the old target file stays where it
    // is.
    if (error) {
        remove_with_side_files(staging);
        return sql::fail(sql::Error::io(error.message()));
    }
    return {};
}

sql::Result<bool> has_schema(const std::string& path) {
    sql::ConnectOptions options;
    options.statement_cache_capacity = 0;
    auto connection = sql::Connection::open(path, sql::OpenMode::ReadOnly, options);
    if (!connection) return sql::fail(std::move(connection).error());
    auto row = (*connection)->fetch_one("SELECT count(*) FROM sqlite_master");
    if (!row) return sql::fail(std::move(row).error());
    auto count = row->get<std::int64_t>(std::size_t{0});
    if (!count) return sql::fail(std::move(count).error());
    // Any row in sqlite_master counts, whether table, index, view or trigger.
    return *count > 0;
}

void remove_database(const std::string& path) { remove_with_side_files(path); }

void restrict_to_owner(const std::string& database_path) {
    const auto restrict_one = [](const std::string& path) {
        struct stat info {};
        // The mode is reduced to its owner bits only when a group or other bit is set, e.g. 0644
        // becomes 0600. chmod failures are not reported.
        if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0) ::chmod(path.c_str(), info.st_mode & 0700);
    };
    restrict_one(database_path);
    for (auto suffix : kSideFileSuffixes) restrict_one(database_path + std::string(suffix));
}

}  // namespace velmaris::database::files
