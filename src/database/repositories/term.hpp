// Academic terms of a school (`terms`), unique per school and exact label.
// Stateless; errors are the access layer's. Log target:
// app_lib::database::repositories::term.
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

struct TermRecord {
    std::string id;
    std::string school_id;
    std::string label;  // "Fall 2025"
    std::string kind;   // "semester", "trimester", "quarter", "session", "other" (not checked)
    std::optional<std::string> academic_year;
    std::optional<std::string> starts_on;  // YYYY-MM-DD
    std::optional<std::string> ends_on;
    DateTimeUtc created_at;
    std::optional<DateTimeUtc> updated_at;
    friend bool operator==(const TermRecord&, const TermRecord&) = default;
};

struct TermRepository {
    // Newest start first (undated terms last), then by label; with a query
    // (not blank), the terms whose lower-cased label contains it. `limit` 20
    // when absent.
    static sql::Result<std::vector<TermRecord>> list_terms(const sql::Pool& pool, std::string_view school_id,
                                                           const std::optional<std::string>& query,
                                                           std::optional<std::int64_t> limit);
    // The school's term with exactly this label (case-sensitive), unchanged,
    // or a new one.
    static sql::Result<TermRecord> create_or_find(const sql::Pool& pool, const records::CreateTermPayload& term);
};

}  // namespace velmaris::database::repositories

VEL_DESCRIBE_RECORD(velmaris::database::repositories::TermRecord, "TermRecord", required("id", &S::id),
                    required("school_id", &S::school_id), required("label", &S::label), required("kind", &S::kind),
                    optional("academic_year", &S::academic_year), optional("starts_on", &S::starts_on),
                    optional("ends_on", &S::ends_on), required("created_at", &S::created_at),
                    optional("updated_at", &S::updated_at));
