// The page's commands over the template loader (custom files, shipped files
// and the built-in documents): api_list_templates, api_get_template_details,
// api_validate_template. They never touch the `templates` table. Log
// target: app_lib::summary::template_commands.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::summary {

core::Status attach_template_file_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::summary
