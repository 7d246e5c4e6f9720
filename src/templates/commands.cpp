/*
 * Registers the template commands on the registry, stopping at the first attach that fails. Each
 * handler reads its named arguments, gets the database pool from the invocation, calls the
 * template repository and returns early through VEL_TRY on the first error. Templates are stored
 * as serialized text: create and update validate the parsed template and store serialize's output,
 * while get parses the stored text back and returns it as JSON. New ids come from a slug of the
 * name, with numbered suffixes tried until one is free.
 */
#include "templates/commands.hpp"

#include <fmt/format.h>

#include "api/api_support.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "database/repositories/template.hpp"
#include "framework/invocation.hpp"
#include "records/command_results.hpp"
#include "summary/templates/format.hpp"

namespace velmaris::templates {
namespace {

using database::repositories::TemplateRecord;
using database::repositories::TemplateRepository;
using framework::Invocation;
using Null = core::Result<core::Json>;

constexpr std::string_view kTarget = "app_lib::templates::commands";
// Counts checks, not suffixes: at counter 1 the plain id is tested, then base_1 at 2, and so on;
// at counter 100 base_99 is tested and, if it is taken too, the error is returned.
constexpr int kIdAttempts = 100;

Null null() { return core::Json(nullptr); }

// The plain id, then _1 to _99; the first that no row holds.
core::Result<std::string> free_template_id(const database::sql::Pool& pool, std::string_view name) {
    // A name with no letters or digits gives an empty slug, so the ids tried are "custom_" and
    // then "custom__1"; "Team Sync" gives "custom_team_sync", then "custom_team_sync_1".
    const std::string base = "custom_" + name_slug(name);
    std::string candidate = base;
    for (int counter = 1;; ++counter) {
        if (!VEL_TRY(TemplateRepository::exists(pool, candidate))) return candidate;
        if (counter >= kIdAttempts)
            return core::fail(
                "Failed to generate unique template ID after 100 attempts. Please use a more distinctive name.");
        candidate = fmt::format("{}_{}", base, counter);
    }
}

core::Result<Template> checked_template(Invocation& inv) {
    auto tmpl = VEL_TRY(inv.arg<Template>("template"));
    // A template that fails validate is rejected before any database access.
    VEL_TRY_STATUS(validate(tmpl));
    return tmpl;
}

}  // namespace

std::string name_slug(std::string_view name) {
    const std::string lower = core::unicode::to_lower(name);
    std::string slug;
    bool separator = false;
    for (std::size_t offset = 0; offset < lower.size();) {
        const std::size_t start = offset;
        // next_code_point moves offset past one whole code point, so the bytes from start to
        // offset, copied unchanged, keep non-ASCII letters intact as UTF-8.
        const char32_t c = core::unicode::next_code_point(lower, offset);
        if (!core::unicode::is_alphanumeric(c)) {
            separator = true;
            continue;
        }
        // A separator is written only just before the next kept character and only once the slug
        // has content, so runs at either end vanish: "  Daily--Stand Up! " gives "daily_stand_up".
        if (separator && !slug.empty()) slug += '_';
        separator = false;
        slug.append(lower, start, offset - start);
    }
    return slug;
}

core::Status attach_template_table_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("template_list_all", [](Invocation& inv) -> core::Result<std::vector<records::TemplateListEntry>> {
        core::log::info(kTarget, "template_list_all called");
        const auto pool = VEL_TRY(api::state_pool(inv));
        const auto rows = VEL_TRY(TemplateRepository::list_all(pool));
        std::vector<records::TemplateListEntry> items;
        std::size_t builtin = 0;
        for (const auto& row : rows) {
            builtin += row.is_builtin ? 1 : 0;
            items.push_back({row.id, row.name, row.description, row.is_builtin, row.is_favorite,
                             row.is_builtin ? "Default" : "Custom", row.created_at.to_sql_text()});
        }
        core::log::info(kTarget, "Found {} total templates ({} built-in, {} custom)", rows.size(), builtin,
                        rows.size() - builtin);
        return items;
    }));
    VEL_TRY_STATUS(registry.attach("template_get", [](Invocation& inv) -> core::Result<core::Json> {
        const auto id = VEL_TRY(inv.arg<std::string>("templateId"));
        core::log::info(kTarget, "template_get called for: {}", id);
        const auto pool = VEL_TRY(api::state_pool(inv));
        const auto row = VEL_TRY(TemplateRepository::get_template(pool, id));
        // A missing row fails inside get_template; stored text that no longer parses is reported
        // with the "Invalid template JSON: " prefix.
        auto tmpl = deserialize_text(row.content);
        if (!tmpl) return core::fail(tmpl.error().prefixed("Invalid template JSON: "));
        return core::record::to_json(*tmpl);
    }));
    VEL_TRY_STATUS(registry.attach("template_create", [](Invocation& inv) -> core::Result<std::string> {
        const auto pool = VEL_TRY(api::state_pool(inv));
        auto raw = VEL_TRY(inv.arg<Template>("template"));
        core::log::info(kTarget, "template_create called for: {}", raw.name);
        VEL_TRY_STATUS(validate(raw));
        // The id is fixed from the name at creation; a later rename through template_update keeps
        // it.
        const auto id = VEL_TRY(free_template_id(pool, raw.name));
        (void)VEL_TRY(TemplateRepository::create_template(pool, id, raw.name, raw.description, serialize(raw), false));
        // Read back only to log the stored is_builtin value.
        const auto row = VEL_TRY(TemplateRepository::get_template(pool, id));
        core::log::info(kTarget, "Created custom template: {} (id: {}, is_builtin: {})", raw.name, id, row.is_builtin);
        return id;
    }));
    VEL_TRY_STATUS(registry.attach("template_update", [](Invocation& inv) -> Null {
        const auto id = VEL_TRY(inv.arg<std::string>("templateId"));
        core::log::info(kTarget, "template_update called for: {}", id);
        const auto pool = VEL_TRY(api::state_pool(inv));
        // Validation comes before the existence check, so an invalid template fails even for an
        // unknown id, while a valid one for an unknown id fails with NotFound.
        const auto tmpl = VEL_TRY(checked_template(inv));
        if (!VEL_TRY(TemplateRepository::exists(pool, id)))
            return core::fail(fmt::format("Template '{}' not found", id), core::ErrorKind::NotFound);
        (void)VEL_TRY(TemplateRepository::update_template(pool, id, tmpl.name, tmpl.description, serialize(tmpl)));
        core::log::info(kTarget, "Updated template: {}", id);
        return null();
    }));
    VEL_TRY_STATUS(registry.attach("template_delete", [](Invocation& inv) -> Null {
        const auto id = VEL_TRY(inv.arg<std::string>("templateId"));
        core::log::info(kTarget, "template_delete called for: {}", id);
        const auto pool = VEL_TRY(api::state_pool(inv));
        // Fetching the row first makes an unknown id fail here and lets built-in rows be refused
        // before any delete.
        const auto row = VEL_TRY(TemplateRepository::get_template(pool, id));
        if (row.is_builtin)
            return core::fail(
                "Built-in templates cannot be deleted. You can edit them if you'd like to customize them.");
        VEL_TRY_STATUS(TemplateRepository::delete_template(pool, id));
        core::log::info(kTarget, "Deleted custom template: {}", id);
        return null();
    }));
    VEL_TRY_STATUS(registry.attach("template_set_favorite", [](Invocation& inv) -> Null {
        const auto id = VEL_TRY(inv.arg<std::string>("templateId"));
        const auto favorite = VEL_TRY(inv.arg<bool>("isFavorite"));
        core::log::info(kTarget, "template_set_favorite called for: {} (favorite: {})", id, favorite);
        const auto pool = VEL_TRY(api::state_pool(inv));
        // Built-in rows pass here too; only delete looks at is_builtin.
        VEL_TRY_STATUS(TemplateRepository::set_favorite(pool, id, favorite));
        core::log::info(kTarget, "Set template '{}' favorite status to: {}", id, favorite);
        return null();
    }));
    return core::ok();
}

}  // namespace velmaris::templates
