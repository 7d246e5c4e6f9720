// Building the notification manager and the page's notification commands:
// set-up, consent, permission, status, do-not-disturb, display and
// settings. Every command that needs the manager answers "Notification
// manager not initialized" while the slot is empty. Log target
// app_lib::notifications::commands.
#pragma once

#include <memory>

#include "core/result.hpp"
#include "framework/app.hpp"
#include "framework/command_registry.hpp"
#include "lib/managed_slots.hpp"
#include "notifications/manager.hpp"

namespace velmaris::notifications {

// Builds and initialises a manager; the slot is left to the caller.
core::Result<std::shared_ptr<NotificationManager>> init_notification_manager(framework::App& app);

// Fills an empty slot with a new manager (nothing happens when it holds
// one). Error: "Failed to initialize notification manager: …".
core::Status initialize_manager_manually(framework::App& app, shell::NotificationManagerSlot& slot);

// The notification and history commands.
core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::notifications
