// The page's commands over the template loader (custom files, shipped files
// and the built-in documents): api_list_templates, api_get_template_details,
// api_validate_template. They never touch the `templates` table. Log
// target: app_lib::summary::template_commands.
#pragma once

#include <string>
#include <vector>

#include "core/record.hpp"
#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::summary {

struct TemplateDetails {
    std::string id;
    std::string name;
    std::string description;
    std::vector<std::string> sections;  // section titles, in order
};

core::Status attach_template_file_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::summary

VEL_DESCRIBE_RECORD(velmaris::summary::TemplateDetails, "TemplateDetails",
                    velmaris::core::record::required("id", &S::id),
                    velmaris::core::record::required("name", &S::name),
                    velmaris::core::record::required("description", &S::description),
                    velmaris::core::record::required("sections", &S::sections));
