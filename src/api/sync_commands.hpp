// The page's commands of the cloud sync: cloud_sync_import,
// school_sync_import and school_sync_clear_local_db.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::api {

core::Status attach_sync_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::api
