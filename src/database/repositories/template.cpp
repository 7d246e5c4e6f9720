/*
 * Implements TemplateRepository on the pool, turning each access-layer failure into a short core
 * error for the user and logging the cause under kTarget. Every read starts from the shared
 * VEL_TEMPLATE_COLUMNS select and decodes through RowColumns<TemplateRecord>. Update, delete and
 * favourite changes go through change_one, which maps zero changed rows to the not-found error.
 * Create and update answer the row as get_template reads it back.
 */
#include "database/repositories/template.hpp"

#include <fmt/format.h>

#include "core/log.hpp"

namespace velmaris::database::repositories {
namespace {

constexpr std::string_view kTarget = "app_lib::database::repositories::template";

// Ends with a space so a clause written right after it joins by literal concatenation. For
// example, VEL_TEMPLATE_COLUMNS "WHERE id = ?" gives "... FROM templates WHERE id = ?".
#define VEL_TEMPLATE_COLUMNS \
    "SELECT id, name, description, content, is_builtin, is_favorite, created_at, updated_at FROM templates "

// Carries ErrorKind::NotFound, unlike the plain texts that core::fail gets elsewhere in this file.
core::Error not_found(std::string_view id) {
    return core::Error(fmt::format("Template '{}' not found", id), core::ErrorKind::NotFound);
}

// Runs an update or delete of one row by id: a database failure is logged
// (`failure_log` gets the id and the cause) and answered with
// `failure_text`; no row changed is "Template '{id}' not found".
core::Status change_one(sql::Result<std::uint64_t> changed, std::string_view id,
                        fmt::format_string<std::string_view&, const std::string&> failure_log,
                        std::string_view failure_text) {
    // failure_log is formatted with the id first and then the driver's text, which matches the two
    // placeholders in every message passed in.
    if (!changed) {
        core::log::error(kTarget, failure_log, id, changed.error().text());
        return core::fail(std::string(failure_text));
    }
    // An id with no row leaves the UPDATE or DELETE at 0 changes, which is reported as not found
    // instead of success.
    if (*changed == 0) return core::fail(not_found(id));
    return core::ok();
}

}  // namespace

core::Result<std::vector<TemplateRecord>> TemplateRepository::list_all(const sql::Pool& pool) {
    core::log::info(kTarget, "Listing all templates");
    auto records = decode_rows<TemplateRecord>(
        pool.fetch_all(VEL_TEMPLATE_COLUMNS "ORDER BY is_favorite DESC, is_builtin DESC, created_at DESC"));
    if (!records) {
        core::log::error(kTarget, "Failed to list templates: {}", records.error().text());
        return core::fail("Unable to load templates. Please restart the app.");
    }
    return std::move(*records);
}

core::Result<TemplateRecord> TemplateRepository::get_template(const sql::Pool& pool, std::string_view id) {
    core::log::info(kTarget, "Getting template: {}", id);
    auto row = pool.fetch_one(VEL_TEMPLATE_COLUMNS "WHERE id = ?", id);
    // A fetch failure and a decode failure are folded into one result, so the single branch below
    // logs either one and answers not found.
    auto record = row ? decode_row<TemplateRecord>(*row) : sql::fail(std::move(row).error());
    if (!record) {
        core::log::error(kTarget, "Failed to get template '{}': {}", id, record.error().text());
        return core::fail(not_found(id));
    }
    return std::move(*record);
}

core::Result<bool> TemplateRepository::exists(const sql::Pool& pool, std::string_view id) {
    auto row = pool.fetch_one("SELECT COUNT(*) FROM templates WHERE id = ?", id);
    // Folds the fetch and the read of column 0 the same way. COUNT(*) always returns a row, so a
    // missing id gives 0, not an error.
    auto count = row ? row->get<std::int64_t>(std::size_t{0}) : sql::fail(std::move(row).error());
    if (!count) {
        core::log::error(kTarget, "Failed to check template existence: {}", count.error().text());
        return core::fail("Unable to check template. Please try again.");
    }
    return *count > 0;
}

core::Result<TemplateRecord> TemplateRepository::create_template(const sql::Pool& pool, std::string_view id,
                                                                 std::string_view name, std::string_view description,
                                                                 std::string_view content, bool is_builtin) {
    core::log::info(kTarget, "Creating template: {} ({})", name, id);
    const auto now = DateTimeUtc::now();
    auto inserted = pool.execute(
        "INSERT INTO templates (id, name, description, content, is_builtin, is_favorite, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        id, name, description, content, is_builtin, false, now, now);
    if (!inserted) {
        const auto& cause = inserted.error().text();
        core::log::error(kTarget, "Failed to create template '{}': {}", id, cause);
        // Recognises the duplicate by the driver's "UNIQUE" text, so only that cause gets the
        // specific message.
        if (cause.find("UNIQUE") != std::string::npos)
            return core::fail(fmt::format("UNIQUE constraint failed: template '{}' already exists", id));
        return core::fail("Unable to create template. Please try again.");
    }
    // The inserted row is answered as stored. If the read-back fails, the caller gets the
    // not-found error even though the insert succeeded.
    return get_template(pool, id);
}

core::Result<TemplateRecord> TemplateRepository::update_template(const sql::Pool& pool, std::string_view id,
                                                                 std::string_view name, std::string_view description,
                                                                 std::string_view content) {
    core::log::info(kTarget, "Updating template: {}", id);
    VEL_TRY_STATUS(change_one(
        pool.execute("UPDATE templates SET name = ?, description = ?, content = ?, updated_at = ? WHERE id = ?", name,
                     description, content, DateTimeUtc::now(), id),
        id, "Failed to update template '{}': {}", "Unable to update template. Please try again."));
    // After a successful change the row is read again, so the answer carries the new updated_at.
    return get_template(pool, id);
}

core::Status TemplateRepository::delete_template(const sql::Pool& pool, std::string_view id) {
    core::log::info(kTarget, "Deleting template: {}", id);
    // A missing id gives the not-found error from change_one, not a silent success.
    return change_one(pool.execute("DELETE FROM templates WHERE id = ?", id), id,
                      "Failed to delete template '{}': {}", "Unable to delete template. Please try again.");
}

core::Status TemplateRepository::set_favorite(const sql::Pool& pool, std::string_view id, bool is_favorite) {
    core::log::info(kTarget, "Setting template '{}' favorite status to: {}", id, is_favorite);
    // Only is_favorite changes, so list_all's favourites-first order reflects the change at once
    // while updated_at stays the same.
    return change_one(pool.execute("UPDATE templates SET is_favorite = ? WHERE id = ?", is_favorite, id), id,
                      "Failed to set favorite for template '{}': {}",
                      "Unable to update favorite status. Please try again.");
}

}  // namespace velmaris::database::repositories
