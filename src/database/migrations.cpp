/*
 * Turns the embedded migration files into Migration values and applies them to a database.
 * migration_from_file derives the version, description and SHA-384 checksum from one file, and
 * builtin_migrations builds the sorted list once. run_migrations takes one connection and keeps a
 * fixed order on it: it creates the bookkeeping table, refuses a failed record, loads every
 * recorded checksum into a map, and then compares or applies each migration of the given list.
 * apply writes the migration and its bookkeeping row in one transaction and stores the elapsed
 * time afterwards.
 */
#include "database/migrations.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <map>

#include <fmt/format.h>

namespace velmaris::database {
namespace {

// Every bookkeeping failure is reported as a Migrate error with this prefix followed by the
// cause's text.
sql::Error run_error(const sql::Error& cause) {
    return sql::Error::migrate(fmt::format("while executing migrations: {}", cause.text()));
}

// IF NOT EXISTS lets this run on every open; an existing table is left as it is.
sql::Status create_bookkeeping(const sql::Connection& connection) {
    auto created = connection.execute_batch(fmt::format(
        "CREATE TABLE IF NOT EXISTS {} (\n"
        "    version BIGINT PRIMARY KEY,\n"
        "    description TEXT NOT NULL,\n"
        "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
        "    success BOOLEAN NOT NULL,\n"
        "    checksum BLOB NOT NULL,\n"
        "    execution_time BIGINT NOT NULL\n"
        ")",
        kMigrationsTable));
    if (!created) return sql::fail(run_error(created.error()));
    return {};
}

sql::Status refuse_partially_applied(const sql::Connection& connection) {
    // Only the lowest unsuccessful version is named, even when several rows are marked
    // unsuccessful.
    auto dirty = connection.fetch_optional(
        fmt::format("SELECT version FROM {} WHERE success = false ORDER BY version LIMIT 1", kMigrationsTable));
    if (!dirty) return sql::fail(run_error(dirty.error()));
    if (!*dirty) return {};
    auto version = (*dirty)->get<std::int64_t>("version");
    if (!version) return sql::fail(run_error(version.error()));
    return sql::fail(sql::Error::migrate(
        fmt::format("migration {} is partially applied; fix the database and remove its row from the `{}` table",
                    *version, kMigrationsTable)));
}

// Keyed by version, so the run can look up each migration's recorded checksum without scanning the
// rows again.
sql::Result<std::map<std::int64_t, sql::Blob>> recorded_checksums(const sql::Connection& connection) {
    auto rows = connection.fetch_all(
        fmt::format("SELECT version, checksum FROM {} ORDER BY version", kMigrationsTable));
    if (!rows) return sql::fail(run_error(rows.error()));
    std::map<std::int64_t, sql::Blob> recorded;
    for (const auto& row : *rows) {
        auto version = row.get<std::int64_t>("version");
        if (!version) return sql::fail(run_error(version.error()));
        auto checksum = row.get<sql::Blob>("checksum");
        if (!checksum) return sql::fail(run_error(checksum.error()));
        recorded.emplace(*version, std::move(*checksum));
    }
    return recorded;
}

sql::Status apply(const sql::Connection& connection, const Migration& migration) {
    auto transaction = sql::Transaction::begin(connection);
    if (!transaction) return sql::fail(run_error(transaction.error()));
    const auto started = std::chrono::steady_clock::now();
    // A failing batch returns before commit, leaving the transaction uncommitted, and its error
    // names the migration's version instead of the general prefix.
    if (auto executed = transaction->execute_batch(migration.sql); !executed)
        return sql::fail(sql::Error::migrate(
            fmt::format("while executing migration {}: {}", migration.version, executed.error().text())));
    const std::span<const std::uint8_t> checksum(migration.checksum);
    // The row goes in with success TRUE and execution_time -1 in the same transaction as the
    // schema change, so both are kept or neither is.
    auto recorded = transaction->execute(
        fmt::format("INSERT INTO {} (version, description, success, checksum, execution_time) "
                    "VALUES (?, ?, TRUE, ?, -1)",
                    kMigrationsTable),
        migration.version, migration.description, checksum);
    if (!recorded) return sql::fail(run_error(recorded.error()));
    if (auto committed = transaction->commit(); !committed) return sql::fail(run_error(committed.error()));

    // Outside the migration's transaction: a process that ends here leaves -1.
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    auto timed = connection.execute(fmt::format("UPDATE {} SET execution_time = ? WHERE version = ?", kMigrationsTable),
                                    static_cast<std::int64_t>(elapsed.count()), migration.version);
    if (!timed) return sql::fail(run_error(timed.error()));
    return {};
}

bool same_checksum(const sql::Blob& recorded, const Checksum& expected) {
    // Sizes are compared first, so std::equal never runs past the end of the 48-byte expected
    // digest.
    return recorded.size() == expected.size() && std::equal(recorded.begin(), recorded.end(), expected.begin());
}

}  // namespace

Checksum checksum_of(std::string_view sql) {
    Checksum digest{};
    unsigned int length = 0;
    EVP_Digest(sql.data(), sql.size(), digest.data(), &length, EVP_sha384(), nullptr);
    return digest;
}

sql::Result<Migration> migration_from_file(std::string_view name, std::string_view bytes) {
    constexpr std::string_view kSuffix = ".sql";
    // Needs 14 digits, an underscore at index 14, at least one description character and the .sql
    // ending; the length test (over 19) rules out an empty description, since
    // "20250916100000_.sql" has exactly 19 characters.
    const bool shaped = name.size() > 14 + 1 + kSuffix.size() && name.ends_with(kSuffix) && name[14] == '_' &&
                        std::all_of(name.begin(), name.begin() + 14, [](char c) { return c >= '0' && c <= '9'; });
    if (!shaped) return sql::fail(sql::Error::migrate(fmt::format("invalid migration file name: {}", name)));
    Migration migration;
    // Folds the digits left to right; any 14 digits stay below 10^14, well within int64.
    for (char c : name.substr(0, 14)) migration.version = migration.version * 10 + (c - '0');
    migration.description = std::string(name.substr(15, name.size() - 15 - kSuffix.size()));
    std::replace(migration.description.begin(), migration.description.end(), '_', ' ');
    migration.sql = std::string(bytes);
    migration.checksum = checksum_of(bytes);
    return migration;
}

const std::vector<Migration>& builtin_migrations() {
    // Built once, on the first call, and shared by every later caller.
    static const std::vector<Migration> migrations = [] {
        std::vector<Migration> list;
        for (const auto& file : kEmbeddedMigrations) {
            // The names are checked by a test; a bad one would be a build fault.
            if (auto migration = migration_from_file(file.name, file.bytes)) list.push_back(std::move(*migration));
        }
        // Sorting by version makes the run order independent of the order of the embedded files.
        std::sort(list.begin(), list.end(), [](const Migration& a, const Migration& b) { return a.version < b.version; });
        return list;
    }();
    return migrations;
}

sql::Status run_migrations(const sql::Pool& pool, std::span<const Migration> migrations) {
    // The whole run uses this one connection, so the bookkeeping reads and each apply happen on
    // the same connection.
    auto connection = pool.acquire();
    if (!connection) return sql::fail(run_error(connection.error()));
    const sql::Connection& run_on = **connection;
    // Locking before and after the run does nothing on SQLite.
    if (auto created = create_bookkeeping(run_on); !created) return created;
    if (auto clean = refuse_partially_applied(run_on); !clean) return clean;
    auto recorded = recorded_checksums(run_on);
    if (!recorded) return sql::fail(std::move(recorded).error());
    for (const auto& migration : migrations) {
        const auto found = recorded->find(migration.version);
        if (found != recorded->end()) {
            if (!same_checksum(found->second, migration.checksum))
                return sql::fail(sql::Error::migrate(
                    fmt::format("migration {} was previously applied but has been modified", migration.version)));
            // A recorded version with a matching checksum is skipped; recorded versions missing
            // from the list are never looked at.
            continue;
        }
        if (auto applied = apply(run_on, migration); !applied) return applied;
    }
    return {};
}

}  // namespace velmaris::database
