// The notification history commands of the page's bell, panel and
// notifications page: list (newest first), unread count, mark read, delete.
// Each runs one statement on the pool of AppState.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::notifications {

core::Status attach_history_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::notifications
