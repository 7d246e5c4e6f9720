// The school catalogue: create-or-find and listings of schools, terms,
// courses and instructors, matched by their normalised keys. Log target
// app_lib::api::school_catalog.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::api::school_catalog {

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::api::school_catalog
