// The process entry: forces the log filter to "info", builds the application
// from the backend's facilities and runs it until it exits.
#pragma once

#include <functional>

#include "core/paths.hpp"
#include "core/result.hpp"
#include "framework/app_config.hpp"
#include "framework/facilities.hpp"

namespace velmaris::shell {

// Builds the desktop facilities once the configuration and folders are known
// (the GTK backend for the program, the headless one for the test host).
using BackendFactory =
    std::function<core::Result<framework::Facilities>(const framework::AppConfig&, const core::Paths&)>;

// Returns the process exit code.
int start_application(int argc, char** argv, BackendFactory backend);

}  // namespace velmaris::shell
