#include "database/repositories/template_seeding.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "database/migrations.hpp"
#include "database/repositories/template.hpp"

namespace velmaris::database::repositories {
namespace {

constexpr std::string_view kTarget = "app_lib::database::repositories::template";

// Documents earlier versions shipped, by template id and the SHA-384 (hex)
// of their exact text. When a built-in document changes, its old digest goes
// here, so that rows still holding it are brought forward while edited rows stay.
struct RetiredText {
    std::string_view id;
    std::string_view sha384_hex;
};
constexpr std::array<RetiredText, 0> kRetiredTexts{};

std::string hex(const Checksum& digest) {
    std::string out;
    for (const auto byte : digest) out += fmt::format("{:02x}", byte);
    return out;
}

// The name and description that a stored document declares, when it reads.
bool declares(const std::string& content, const std::string& name, const std::string& description) {
    auto parsed = core::parse_json(content);
    if (!parsed || !parsed->is_object()) return false;
    const auto n = parsed->find("name");
    const auto d = parsed->find("description");
    return n != parsed->end() && d != parsed->end() && *n == name && *d == description;
}

}  // namespace

bool is_shipped_text(const std::string& id, const std::string& content, const std::string& current) {
    if (content == current) return true;
    const auto digest = hex(checksum_of(content));
    for (const auto& retired : kRetiredTexts)
        if (retired.id == id && retired.sha384_hex == digest) return true;
    return false;
}

std::size_t upsert_builtin_templates(const sql::Pool& pool, const std::vector<BuiltinTemplateEntry>& entries) {
    core::log::info(kTarget, "Seeding built-in templates (idempotent, with auto-update)");
    std::size_t inserted = 0;
    std::size_t updated = 0;
    for (const auto& entry : entries) {
        auto row = TemplateRepository::get_template(pool, entry.id);
        if (!row) {
            auto created = TemplateRepository::create_template(pool, entry.id, entry.name, entry.description,
                                                               entry.content, true);
            if (created) {
                core::log::info(kTarget, "\u2713 Seeded built-in template: {}", entry.id);
                ++inserted;
            } else {
                core::log::error(kTarget, "\u2717 Failed to seed template '{}': {}", entry.id, created.error().message);
            }
            continue;
        }
        if (row->content == entry.content && row->name == entry.name && row->description == entry.description) {
            core::log::info(kTarget, "Template '{}' already up-to-date, skipping", entry.id);
            continue;
        }
        // Only a row that still holds a shipped document, under the name and
        // description that document declares, is the program's to replace.
        const bool untouched = is_shipped_text(entry.id, row->content, entry.content) &&
                               declares(row->content, row->name, row->description);
        if (!untouched) {
            core::log::info(kTarget, "Template '{}' was edited by the user, keeping it", entry.id);
            continue;
        }
        auto changed =
            TemplateRepository::update_template(pool, entry.id, entry.name, entry.description, entry.content);
        if (changed) {
            core::log::info(kTarget, "\u2713 Updated built-in template: {}", entry.id);
            ++updated;
        } else {
            core::log::error(kTarget, "\u2717 Failed to update template '{}': {}", entry.id, changed.error().message);
        }
    }
    core::log::info(kTarget, "Seeded {} new built-in templates, updated {} existing templates", inserted, updated);
    return inserted + updated;
}

}  // namespace velmaris::database::repositories
