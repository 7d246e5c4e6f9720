// The schema's migrations and the run that applies them.
//
// The program carries the migrations as files (migrations/*.sql, embedded
// byte for byte); a file's name gives its version and description:
// "20250916100000_initial_schema.sql" is version 20250916100000, "initial
// schema". Each migration is checksummed (SHA-384 of its exact bytes), and a
// migration that a database has recorded must never change.
//
// The run, once per open of a database, on one connection of the pool:
//  - creates the bookkeeping table when missing;
//  - refuses a database that records a migration as not successful;
//  - walks the list in version order: a recorded version must carry the same
//    checksum ("migration <v> was previously applied but has been
//    modified"); an unrecorded one is applied in its own transaction together
//    with its bookkeeping row, then its execution time is stored;
//  - passes over versions that the database records but the list lacks (a
//    newer build wrote them).
// It stops at the first failure; what was applied before stays applied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/embedded_file.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::database {

// The embedded files, sorted by name (cmake/resources.cmake).
inline constexpr std::size_t kMigrationFileCount = 42;
extern const std::array<core::EmbeddedFile, kMigrationFileCount> kEmbeddedMigrations;

inline constexpr std::string_view kMigrationsTable = "_migrations";

using Checksum = std::array<std::uint8_t, 48>;

Checksum checksum_of(std::string_view sql);

struct Migration {
    std::int64_t version = 0;
    std::string description;
    std::string sql;
    Checksum checksum{};
};

// A migration from its file name and bytes; fails with a Migrate error when
// the name does not have the form "<14 digits>_<words>.sql".
sql::Result<Migration> migration_from_file(std::string_view name, std::string_view bytes);

// The program's migrations in ascending version order.
const std::vector<Migration>& builtin_migrations();

sql::Status run_migrations(const sql::Pool& pool, std::span<const Migration> migrations);
inline sql::Status run_migrations(const sql::Pool& pool) { return run_migrations(pool, builtin_migrations()); }

}  // namespace velmaris::database
