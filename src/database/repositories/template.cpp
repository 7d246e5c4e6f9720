#include "database/repositories/template.hpp"

#include <fmt/format.h>

#include "core/log.hpp"

namespace velmaris::database::repositories {
namespace {

constexpr std::string_view kTarget = "app_lib::database::repositories::template";

constexpr std::string_view kSelect =
    "SELECT id, name, description, content, is_builtin, is_favorite, created_at, updated_at "
    "FROM templates WHERE id = ?";

sql::Result<TemplateRecord> decode(const sql::Row& row) {
    TemplateRecord r;
    auto id = row.get<std::string>("id");
    if (!id) return std::unexpected(id.error());
    r.id = std::move(*id);
    auto name = row.get<std::string>("name");
    if (!name) return std::unexpected(name.error());
    r.name = std::move(*name);
    auto description = row.get<std::string>("description");
    if (!description) return std::unexpected(description.error());
    r.description = std::move(*description);
    auto content = row.get<std::string>("content");
    if (!content) return std::unexpected(content.error());
    r.content = std::move(*content);
    auto builtin = row.get<bool>("is_builtin");
    if (!builtin) return std::unexpected(builtin.error());
    r.is_builtin = *builtin;
    auto favorite = row.get<bool>("is_favorite");
    if (!favorite) return std::unexpected(favorite.error());
    r.is_favorite = *favorite;
    auto created = DateTimeUtc::decode(row, "created_at");
    if (!created) return std::unexpected(created.error());
    r.created_at = *created;
    auto updated = DateTimeUtc::decode(row, "updated_at");
    if (!updated) return std::unexpected(updated.error());
    r.updated_at = *updated;
    return r;
}

core::Error not_found(std::string_view id) {
    return core::Error(fmt::format("Template '{}' not found", id), core::ErrorKind::NotFound);
}

}  // namespace

core::Result<TemplateRecord> TemplateRepository::get_template(const sql::Pool& pool, std::string_view id) {
    core::log::info(kTarget, "Getting template: {}", id);
    auto row = pool.fetch_one(kSelect, id);
    sql::Result<TemplateRecord> record = row ? decode(*row) : std::unexpected(std::move(row).error());
    if (!record) {
        core::log::error(kTarget, "Failed to get template '{}': {}", id, record.error().text());
        return core::fail(not_found(id));
    }
    return std::move(*record);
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
        if (cause.find("UNIQUE") != std::string::npos)
            return core::fail(fmt::format("UNIQUE constraint failed: template '{}' already exists", id));
        return core::fail("Unable to create template. Please try again.");
    }
    return get_template(pool, id);
}

core::Result<TemplateRecord> TemplateRepository::update_template(const sql::Pool& pool, std::string_view id,
                                                                 std::string_view name, std::string_view description,
                                                                 std::string_view content) {
    core::log::info(kTarget, "Updating template: {}", id);
    auto changed = pool.execute(
        "UPDATE templates SET name = ?, description = ?, content = ?, updated_at = ? WHERE id = ?", name,
        description, content, DateTimeUtc::now(), id);
    if (!changed) {
        core::log::error(kTarget, "Failed to update template '{}': {}", id, changed.error().text());
        return core::fail("Unable to update template. Please try again.");
    }
    if (*changed == 0) return core::fail(not_found(id));
    return get_template(pool, id);
}

}  // namespace velmaris::database::repositories
