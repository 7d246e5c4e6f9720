// The telemetry commands of the page (reporting, queue statistics, consent,
// settings, status, sync, service address, initialisation) and the
// telemetry start-up `init_telemetry`. Log target app_lib::telemetry::commands.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::telemetry {

// Installs the built-in crash-report address and, with consent given, starts
// the crash-report client and the sync manager. Never fails.
core::Status init_telemetry();

core::Status attach_telemetry_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::telemetry
