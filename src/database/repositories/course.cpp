/*
 * Reads and creates the course rows of one school. list_courses runs one of two SELECTs, picked by
 * whether the query yields search text, and decodes the rows into CourseRecord values.
 * create_or_find looks a course up by its code key or, lacking a code, by its title key, and
 * inserts a row only when that lookup finds nothing. Every call goes straight to the given pool,
 * and an access error is passed on as it comes.
 */
#include "database/repositories/course.hpp"

#include "core/log.hpp"
#include "core/unicode.hpp"
#include "database/repositories/normalize.hpp"
#include "database/repositories/repository_support.hpp"
#include "database/repositories/row_record.hpp"

namespace velmaris::database::repositories {

sql::Result<std::vector<CourseRecord>> CourseRepository::list_courses(const sql::Pool& pool,
                                                                      std::string_view school_id,
                                                                      const std::optional<std::string>& query,
                                                                      std::optional<std::int64_t> limit) {
    // An explicit limit is bound to LIMIT as given, zero included.
    const auto rows = limit.value_or(kDefaultListLimit);
    const auto text = search_text(query);
    if (!text)
        return decode_rows<CourseRecord>(pool.fetch_all(
            "SELECT * FROM courses WHERE school_id = ? ORDER BY COALESCE(code, title) ASC LIMIT ?", school_id, rows));
    // The title and the raw code are both compared lower-cased against one pattern, while
    // normalized_code, which holds normalize_course_code output, is compared against a pattern
    // built from the query's own code key.
    const auto lowered = contains_pattern(core::unicode::to_lower(*text));
    return decode_rows<CourseRecord>(pool.fetch_all(
        "SELECT * FROM courses WHERE school_id = ? AND "
        "(LOWER(title) LIKE ? OR LOWER(code) LIKE ? OR normalized_code LIKE ?) "
        "ORDER BY COALESCE(code, title) ASC LIMIT ?",
        school_id, lowered, lowered, contains_pattern(normalize_course_code(*text)), rows));
}

sql::Result<CourseRecord> CourseRepository::create_or_find(const sql::Pool& pool,
                                                           const records::CreateCoursePayload& course) {
    if (!course.code && !course.title)
        return sql::fail(sql::Error::protocol("Course requires at least one of code or title"));
    // The keys are computed once and serve both the lookup and the new row's key columns, so the
    // same payload sent again finds the row written here.
    std::optional<std::string> code_key;
    if (course.code) code_key = normalize_course_code(*course.code);
    std::optional<std::string> title_key;
    if (course.title) title_key = normalize_catalog_text(*course.title);

    // A given code is the only key: a course with the same title under another code is another course.
    auto found = code_key ? decode_optional_row<CourseRecord>(pool.fetch_optional(
                                "SELECT * FROM courses WHERE school_id = ? AND normalized_code = ? LIMIT 1",
                                course.school_id, *code_key))
                          : decode_optional_row<CourseRecord>(pool.fetch_optional(
                                "SELECT * FROM courses WHERE school_id = ? AND normalized_title = ? LIMIT 1",
                                course.school_id, *title_key));
    // On a hit the stored row is returned as it is; the payload's title and department are not
    // written back.
    if (!found) return sql::fail(std::move(found).error());
    if (*found) return std::move(**found);

    const auto now = DateTimeUtc::now();
    // A course created with only a title gets no code key, so a later lookup that carries a code
    // will not find it.
    CourseRecord created{new_prefixed_id("course-"), course.school_id, course.code, course.title, code_key,
                         title_key, course.department, now, now};
    auto inserted = pool.execute(
        "INSERT INTO courses (id, school_id, code, title, normalized_code, normalized_title, department, "
        "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        created.id, created.school_id, created.code, created.title, created.normalized_code,
        created.normalized_title, created.department, now, now);
    if (!inserted) return sql::fail(std::move(inserted).error());
    // value_or("") only fills the log line; the record keeps an absent code or title as absent.
    core::log::info("app_lib::database::repositories::course", "Created course '{}'/'{}' (id={}, school={})",
                    created.code.value_or(""), created.title.value_or(""), created.id, created.school_id);
    return created;
}

}  // namespace velmaris::database::repositories
