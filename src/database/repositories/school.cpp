/*
 * Lists, fetches and creates catalogue schools, matching names by their normalized key.
 * create_or_find first looks up the oldest row that has the key and a compatible country. When
 * such a row exists, it goes to resolve_canonical, which follows merged_into_id through get_school
 * until the chain ends. Otherwise create_or_find inserts a new row whose source is "user".
 */
#include "database/repositories/school.hpp"

#include <set>

#include "core/json.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "database/repositories/normalize.hpp"
#include "database/repositories/repository_support.hpp"
#include "database/repositories/row_record.hpp"

namespace velmaris::database::repositories {
namespace {

constexpr std::string_view kTarget = "app_lib::database::repositories::school";
constexpr std::string_view kUserSource = "user";

// How the log shows an optional id: None, or Some("id").
std::string debug_optional(const std::optional<std::string>& value) {
    return value ? "Some(" + core::debug_quoted(*value) + ")" : "None";
}

}  // namespace

sql::Result<std::vector<SchoolRecord>> SchoolRepository::list_schools(const sql::Pool& pool,
                                                                      const std::optional<std::string>& query,
                                                                      std::optional<std::int64_t> limit) {
    const auto rows = limit.value_or(kDefaultListLimit);
    const auto text = search_text(query);
    if (!text) return decode_rows<SchoolRecord>(pool.fetch_all("SELECT * FROM schools ORDER BY name ASC LIMIT ?", rows));
    // Two patterns are tried: the key against normalized_name and the lower-cased text against
    // LOWER(name). So "The University of Cambridge" looks for "%cambridge%" in the key and "%the
    // university of cambridge%" in the name.
    return decode_rows<SchoolRecord>(pool.fetch_all(
        "SELECT * FROM schools WHERE normalized_name LIKE ? OR LOWER(name) LIKE ? ORDER BY name ASC LIMIT ?",
        contains_pattern(normalize_school_name(*text)), contains_pattern(core::unicode::to_lower(*text)), rows));
}

sql::Result<std::optional<SchoolRecord>> SchoolRepository::get_school(const sql::Pool& pool, std::string_view id) {
    return decode_optional_row<SchoolRecord>(pool.fetch_optional("SELECT * FROM schools WHERE id = ?", id));
}

sql::Result<SchoolRecord> SchoolRepository::resolve_canonical(const sql::Pool& pool, SchoolRecord school) {
    // visited starts with the first id, so a pointer back to it counts as a cycle; each fetched id
    // is added as the walk goes on.
    std::set<std::string> visited{school.id};
    // links counts the pointers followed. With kMaxMergedIntoDepth = 50, the loop breaks before a
    // 51st lookup and returns the row reached after 50 links.
    for (int links = 0; school.merged_into_id; ++links) {
        if (links == kMaxMergedIntoDepth) {
            core::log::warn(kTarget, "resolve_canonical hit MAX_MERGED_INTO_DEPTH for school id={}", school.id);
            break;
        }
        if (visited.contains(*school.merged_into_id)) {
            core::log::warn(kTarget, "resolve_canonical found a merge cycle at school id={}", school.id);
            break;
        }
        auto next = get_school(pool, *school.merged_into_id);
        // A read error ends the whole walk with that error, not with the chain found so far.
        if (!next) return sql::fail(std::move(next).error());
        if (!*next) break;  // a dangling pointer ends the chain here
        visited.insert((*next)->id);
        school = std::move(**next);
    }
    return school;
}

sql::Result<SchoolRecord> SchoolRepository::create_or_find(const sql::Pool& pool,
                                                           const records::CreateSchoolPayload& school) {
    const auto key = normalize_school_name(school.name);
    // `country IS ?` also matches NULL to NULL. The other two arms let a row without a country
    // match any input, and an input without a country match any row. created_at ASC picks the
    // oldest match.
    auto found = decode_optional_row<SchoolRecord>(pool.fetch_optional(
        "SELECT * FROM schools WHERE normalized_name = ? AND (country IS ? OR country IS NULL OR ? IS NULL) "
        "ORDER BY created_at ASC LIMIT 1",
        key, school.country, school.country));
    if (!found) return sql::fail(std::move(found).error());
    if (*found) return resolve_canonical(pool, std::move(**found));

    SchoolRecord created;
    created.id = new_prefixed_id("school-");
    created.name = school.name;
    created.normalized_name = key;
    created.city = school.city;
    created.region = school.region;
    created.country = school.country;
    created.website = school.website;
    created.created_at = created.updated_at = DateTimeUtc::now();
    created.source = std::string(kUserSource);
    created.created_by_user_id = school.created_by_user_id;
    // verified_at and merged_into_id are written as literal NULL, which matches the empty
    // optionals of the returned record.
    auto inserted = pool.execute(
        "INSERT INTO schools (id, name, normalized_name, city, region, country, website, created_at, updated_at, "
        "source, created_by_user_id, verified_at, merged_into_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL)",
        created.id, created.name, created.normalized_name, created.city, created.region, created.country,
        created.website, created.created_at, created.updated_at, created.source, created.created_by_user_id);
    if (!inserted) return sql::fail(std::move(inserted).error());
    core::log::info(kTarget, "Created school '{}' (id={}, source={}, by={})", created.name, created.id, kUserSource,
                    debug_optional(created.created_by_user_id));
    return created;
}

}  // namespace velmaris::database::repositories
