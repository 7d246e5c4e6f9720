// School-mode classes: create and delete (a class sits on one folder, made
// when the page names none), update, get and list, occurrence exceptions,
// the class alarm log and the sync listings that include tombstones.
// Log target app_lib::api::school.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::api::school {

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::api::school
