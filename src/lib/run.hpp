// Builds the application and runs it until it exits.
//
// In this order: the check for a running instance (before the log file is
// opened, so that a second start never touches the first one's log), the
// log facility (standard output and `velmaris.log`), the backend's
// facilities, the application with its managed state and command bodies,
// the windows of the configuration, the setup hook, and then the event loop
// with the run-event handler. A second start hands its command line to the
// running instance and ends with 0 without building anything.
#pragma once

#include <string>
#include <vector>

#include "core/deployment.hpp"
#include "core/paths.hpp"
#include "framework/app_config.hpp"
#include "lib/start.hpp"

namespace velmaris::shell {

struct RunOptions {
    std::vector<std::string> args;  // the command line, program first
    std::string cwd;
    framework::AppConfig config;
    core::Paths paths;
    BackendFactory backend;
    core::DeploymentSettings deployment{};  // service addresses and keys of the installation
};

// Returns the exit code. Start-up failures are written to standard error
// (and to the log once it is open) and answer 1.
int run(RunOptions options);

}  // namespace velmaris::shell
