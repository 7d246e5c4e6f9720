// Schools of the catalogue (`schools`). The same school typed by different
// students meets through its match key (normalize_school_name); duplicates
// are not deleted but point to their canonical row through `merged_into_id`,
// and create_or_find follows that chain.
//
// Stateless; errors are the access layer's. Log target:
// app_lib::database::repositories::school.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "database/models.hpp"
#include "database/models_json.hpp"
#include "database/sql/pool.hpp"
#include "records/command_args.hpp"

namespace velmaris::database::repositories {

// Merge chains are followed at most this many links.
inline constexpr int kMaxMergedIntoDepth = 50;

struct SchoolRecord {
    std::string id;
    std::string name;
    std::string normalized_name;
    std::optional<std::string> city;
    std::optional<std::string> region;
    std::optional<std::string> country;  // ISO 3166-1 alpha-2
    std::optional<std::string> website;
    DateTimeUtc created_at;
    DateTimeUtc updated_at;
    std::optional<std::string> merged_into_id;
    std::optional<std::string> source;
    std::optional<std::string> created_by_user_id;
    std::optional<DateTimeUtc> verified_at;
    friend bool operator==(const SchoolRecord&, const SchoolRecord&) = default;
};

struct SchoolRepository {
    // By name; with a query (not blank), the schools whose key or lower-cased
    // name contains it (the query's % and _ act as wildcards). `limit` 20
    // when absent.
    static sql::Result<std::vector<SchoolRecord>> list_schools(const sql::Pool& pool,
                                                               const std::optional<std::string>& query,
                                                               std::optional<std::int64_t> limit);
    static sql::Result<std::optional<SchoolRecord>> get_school(const sql::Pool& pool, std::string_view id);
    // The end of the school's merge chain. A dangling pointer ends the walk
    // at the row that holds it; a chain that loops back on itself, or is
    // longer than kMaxMergedIntoDepth links, stops with one warning at the
    // row reached.
    static sql::Result<SchoolRecord> resolve_canonical(const sql::Pool& pool, SchoolRecord school);
    // The canonical row of the oldest school with the same key whose country
    // is the given one or unknown (any country when none is given), or a new
    // school with source "user".
    static sql::Result<SchoolRecord> create_or_find(const sql::Pool& pool, const records::CreateSchoolPayload& school);
};

}  // namespace velmaris::database::repositories

VEL_DESCRIBE_RECORD(velmaris::database::repositories::SchoolRecord, "SchoolRecord", required("id", &S::id),
                    required("name", &S::name), required("normalized_name", &S::normalized_name),
                    optional("city", &S::city), optional("region", &S::region), optional("country", &S::country),
                    optional("website", &S::website), required("created_at", &S::created_at),
                    required("updated_at", &S::updated_at), optional("merged_into_id", &S::merged_into_id),
                    optional("source", &S::source), optional("created_by_user_id", &S::created_by_user_id),
                    optional("verified_at", &S::verified_at));
