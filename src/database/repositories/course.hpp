// Courses of a school (`courses`), matched by the key of their code
// (normalize_course_code), else by the key of their title
// (normalize_catalog_text). Stateless; errors are the access layer's. Log
// target: app_lib::database::repositories::course.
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

struct CourseRecord {
    std::string id;
    std::string school_id;
    std::optional<std::string> code;   // "CHEM 101"
    std::optional<std::string> title;  // "Organic Chemistry I"
    std::optional<std::string> normalized_code;
    std::optional<std::string> normalized_title;
    std::optional<std::string> department;
    DateTimeUtc created_at;
    std::optional<DateTimeUtc> updated_at;
    friend bool operator==(const CourseRecord&, const CourseRecord&) = default;
};

struct CourseRepository {
    // By code (else title); with a query (not blank), the courses whose
    // lower-cased title or code, or code key, contains it. `limit` 20 when absent.
    static sql::Result<std::vector<CourseRecord>> list_courses(const sql::Pool& pool, std::string_view school_id,
                                                               const std::optional<std::string>& query,
                                                               std::optional<std::int64_t> limit);
    // With a code, the school's course with the same code key; without one,
    // the course with the same title key; else a new course. Neither code
    // nor title: the invalid-data error "Course requires at least one of code
    // or title", with nothing read or written.
    static sql::Result<CourseRecord> create_or_find(const sql::Pool& pool, const records::CreateCoursePayload& course);
};

}  // namespace velmaris::database::repositories

VEL_DESCRIBE_RECORD(velmaris::database::repositories::CourseRecord, "CourseRecord", required("id", &S::id),
                    required("school_id", &S::school_id), optional("code", &S::code), optional("title", &S::title),
                    optional("normalized_code", &S::normalized_code),
                    optional("normalized_title", &S::normalized_title), optional("department", &S::department),
                    required("created_at", &S::created_at), optional("updated_at", &S::updated_at));
