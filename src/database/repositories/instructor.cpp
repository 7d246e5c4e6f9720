/*
 * Reads and creates the instructors of one school. list_instructors runs an ordered SELECT,
 * filtered when the query yields search text. create_or_find matches on the key of the name and
 * inserts a row only on a miss. Access errors are passed on unchanged.
 */
#include "database/repositories/instructor.hpp"

#include "core/log.hpp"
#include "core/unicode.hpp"
#include "database/repositories/normalize.hpp"
#include "database/repositories/repository_support.hpp"
#include "database/repositories/row_record.hpp"

namespace velmaris::database::repositories {

sql::Result<std::vector<InstructorRecord>> InstructorRepository::list_instructors(
    const sql::Pool& pool, std::string_view school_id, const std::optional<std::string>& query,
    std::optional<std::int64_t> limit) {
    const auto rows = limit.value_or(kDefaultListLimit);
    const auto text = search_text(query);
    if (!text)
        return decode_rows<InstructorRecord>(pool.fetch_all(
            "SELECT * FROM instructors WHERE school_id = ? ORDER BY name ASC LIMIT ?", school_id, rows));
    // The key pattern is built from normalize_catalog_text and compared with normalized_name; the
    // lower-cased pattern is compared with the raw name. Either comparison matching is enough.
    return decode_rows<InstructorRecord>(pool.fetch_all(
        "SELECT * FROM instructors WHERE school_id = ? AND (normalized_name LIKE ? OR LOWER(name) LIKE ?) "
        "ORDER BY name ASC LIMIT ?",
        school_id, contains_pattern(normalize_catalog_text(*text)), contains_pattern(core::unicode::to_lower(*text)),
        rows));
}

sql::Result<InstructorRecord> InstructorRepository::create_or_find(const sql::Pool& pool, std::string_view school_id,
                                                                   std::string_view name,
                                                                   const std::optional<std::string>& email) {
    const auto key = normalize_catalog_text(name);
    // ORDER BY created_at settles the case where several rows share a key: the oldest one is
    // returned. The email given here is not compared and is not written onto a row that is found.
    auto found = decode_optional_row<InstructorRecord>(pool.fetch_optional(
        "SELECT * FROM instructors WHERE school_id = ? AND normalized_name = ? ORDER BY created_at ASC LIMIT 1",
        school_id, key));
    if (!found) return sql::fail(std::move(found).error());
    if (*found) return std::move(**found);

    const auto now = DateTimeUtc::now();
    // The stored name is the caller's text as given; only normalized_name holds the key that later
    // lookups compare against.
    InstructorRecord created{new_prefixed_id("instructor-"), std::string(school_id), std::string(name), key, email,
                             now, now};
    auto inserted = pool.execute(
        "INSERT INTO instructors (id, school_id, name, normalized_name, email, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        created.id, created.school_id, created.name, created.normalized_name, created.email, now, now);
    if (!inserted) return sql::fail(std::move(inserted).error());
    core::log::info("app_lib::database::repositories::instructor", "Created instructor '{}' (id={}, school={})",
                    created.name, created.id, created.school_id);
    return created;
}

}  // namespace velmaris::database::repositories
