// The page's commands over the `templates` table, the store summaries are
// written from: template_list_all, template_get, template_create,
// template_update, template_delete, template_set_favorite. Built-in rows can
// be edited and favoured but never deleted; the start-up seeding leaves an
// edited built-in row as the user left it. Log target:
// app_lib::templates::commands.
#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::templates {

// The name lower-cased (full Unicode mapping), every character that is not
// alphanumeric turned into a separator, runs of separators made one "_",
// none at either end. May be empty.
std::string name_slug(std::string_view name);

core::Status attach_template_table_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::templates
