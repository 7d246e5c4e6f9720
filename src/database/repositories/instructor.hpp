// Instructors of a school (`instructors`), matched by the key of their name
// (normalize_catalog_text). Stateless; errors are the access layer's. Log
// target: app_lib::database::repositories::instructor.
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

namespace velmaris::database::repositories {

struct InstructorRecord {
    std::string id;
    std::string school_id;
    std::string name;
    std::string normalized_name;
    std::optional<std::string> email;
    DateTimeUtc created_at;
    std::optional<DateTimeUtc> updated_at;
    friend bool operator==(const InstructorRecord&, const InstructorRecord&) = default;
};

struct InstructorRepository {
    // By name; with a query (not blank), the instructors whose key or
    // lower-cased name contains it. `limit` 20 when absent.
    static sql::Result<std::vector<InstructorRecord>> list_instructors(const sql::Pool& pool,
                                                                       std::string_view school_id,
                                                                       const std::optional<std::string>& query,
                                                                       std::optional<std::int64_t> limit);
    // The school's oldest instructor with the same key, unchanged, or a new one.
    static sql::Result<InstructorRecord> create_or_find(const sql::Pool& pool, std::string_view school_id,
                                                        std::string_view name,
                                                        const std::optional<std::string>& email);
};

}  // namespace velmaris::database::repositories

VEL_DESCRIBE_RECORD(velmaris::database::repositories::InstructorRecord, "InstructorRecord", required("id", &S::id),
                    required("school_id", &S::school_id), required("name", &S::name),
                    required("normalized_name", &S::normalized_name), optional("email", &S::email),
                    required("created_at", &S::created_at), optional("updated_at", &S::updated_at));
