/*
 * Registers three page commands: two read templates through the loader under the app's roaming
 * directory, and one checks template text sent by the page. Each call is logged.
 */
#include "summary/template_commands.hpp"

#include "core/log.hpp"
#include "framework/app.hpp"
#include "framework/invocation.hpp"
#include "records/command_results.hpp"
#include "summary/templates/format.hpp"
#include "summary/templates/loader.hpp"

namespace velmaris::summary {
namespace {

using framework::Invocation;
constexpr std::string_view kTarget = "app_lib::summary::template_commands";

// Each command resolves the roaming directory anew and hands the whole result, error included, to
// the loader.
core::Result<std::filesystem::path> roaming(Invocation& inv) { return inv.app().paths().roaming_dir(); }

}  // namespace

core::Status attach_template_file_commands(framework::CommandRegistry& registry) {
    // Lists whatever the loader finds; this command itself never fails.
    VEL_TRY_STATUS(registry.attach("api_list_templates", [](Invocation& inv) -> core::Result<std::vector<templates::TemplateInfo>> {
        core::log::info(kTarget, "api_list_templates called");
        auto list = templates::list_templates(roaming(inv));
        core::log::info(kTarget, "Found {} available templates", list.size());
        return list;
    }));
    VEL_TRY_STATUS(registry.attach("api_get_template_details", [](Invocation& inv) -> core::Result<records::TemplateDetails> {
        // A failing argument read or template lookup is returned as the command's error.
        const auto id = VEL_TRY(inv.arg<std::string>("templateId"));
        core::log::info(kTarget, "api_get_template_details called for template_id: {}", id);
        auto tmpl = VEL_TRY(templates::get_template(roaming(inv), id));
        // Details carry only section titles; instructions and formats are left out.
        records::TemplateDetails details{id, tmpl.name, tmpl.description, {}};
        for (const auto& section : tmpl.sections) details.sections.push_back(section.title);
        core::log::info(kTarget, "Retrieved template details for '{}'", details.name);
        return details;
    }));
    VEL_TRY_STATUS(registry.attach("api_validate_template", [](Invocation& inv) -> core::Result<std::string> {
        const auto text = VEL_TRY(inv.arg<std::string>("templateJson"));
        core::log::info(kTarget, "api_validate_template called");
        // The text is read and checked but never saved. Success answers just the template's name;
        // a failure is passed on with its message unchanged after a warning.
        auto tmpl = templates::validate_template(text);
        if (!tmpl) {
            core::log::warn(kTarget, "Template validation failed: {}", tmpl.error().message);
            return core::fail(tmpl.error());
        }
        core::log::info(kTarget, "Template '{}' validated successfully", tmpl->name);
        return tmpl->name;
    }));
    return core::ok();
}

}  // namespace velmaris::summary
