// The cleaning commands of the page: the configuration, re-cleaning a stored
// meeting (written by row id) and cleaning one batch the page sends.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::transcript_cleaning {

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::transcript_cleaning
