/*
 * Lists a school's terms, optionally filtered by a case-folded label search, and finds or creates
 * a term by its exact label. Both methods read through the pool and decode rows into TermRecord.
 * create_or_find runs its lookup and its insert as two separate statements with no transaction
 * around them, and inserts only when the lookup finds nothing.
 */
#include "database/repositories/term.hpp"

#include "core/log.hpp"
#include "core/unicode.hpp"
#include "database/repositories/repository_support.hpp"
#include "database/repositories/row_record.hpp"

namespace velmaris::database::repositories {

sql::Result<std::vector<TermRecord>> TermRepository::list_terms(const sql::Pool& pool, std::string_view school_id,
                                                                const std::optional<std::string>& query,
                                                                std::optional<std::int64_t> limit) {
    // A given limit, zero included, is passed to LIMIT unchecked; only an absent one falls back to
    // kDefaultListLimit.
    const auto rows = limit.value_or(kDefaultListLimit);
    const auto text = search_text(query);
    // When search_text yields no text for the query, every term of the school is listed. COALESCE
    // turns a missing start date into '', which sorts below any date in descending order, so
    // undated terms come last; ties are ordered by label.
    if (!text)
        return decode_rows<TermRecord>(pool.fetch_all(
            "SELECT * FROM terms WHERE school_id = ? ORDER BY COALESCE(starts_on, '') DESC, label ASC LIMIT ?",
            school_id, rows));
    // The lower-cased query is wrapped by contains_pattern and compared against LOWER(label).
    return decode_rows<TermRecord>(pool.fetch_all(
        "SELECT * FROM terms WHERE school_id = ? AND LOWER(label) LIKE ? "
        "ORDER BY COALESCE(starts_on, '') DESC, label ASC LIMIT ?",
        school_id, contains_pattern(core::unicode::to_lower(*text)), rows));
}

sql::Result<TermRecord> TermRepository::create_or_find(const sql::Pool& pool, const records::CreateTermPayload& term) {
    // The lookup uses exact equality, so "Fall 2025" and "fall 2025" are different terms. An
    // existing match is returned as stored, and the payload's other fields are ignored.
    auto found = decode_optional_row<TermRecord>(pool.fetch_optional(
        "SELECT * FROM terms WHERE school_id = ? AND label = ? LIMIT 1", term.school_id, term.label));
    if (!found) return sql::fail(std::move(found).error());
    if (*found) return std::move(**found);

    // One timestamp serves as both created_at and updated_at, so a new record has them equal.
    const auto now = DateTimeUtc::now();
    TermRecord created{new_prefixed_id("term-"), term.school_id, term.label, term.kind, term.academic_year,
                       term.starts_on, term.ends_on, now, now};
    auto inserted = pool.execute(
        "INSERT INTO terms (id, school_id, label, kind, academic_year, starts_on, ends_on, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        created.id, created.school_id, created.label, created.kind, created.academic_year, created.starts_on,
        created.ends_on, now, now);
    if (!inserted) return sql::fail(std::move(inserted).error());
    core::log::info("app_lib::database::repositories::term", "Created term '{}' (id={}, school={})", created.label,
                    created.id, created.school_id);
    // Answers the record built in memory; the row is not read back.
    return created;
}

}  // namespace velmaris::database::repositories
