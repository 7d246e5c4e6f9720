// SIGINT and SIGTERM end a headless program cleanly: the first one asks the
// run loop to exit with code 0 (the shell lets such an exit through); a
// second one, once the first is being handled, ends the process at once, as
// the default action would.
#pragma once

#include <memory>

#include "core/result.hpp"
#include "framework/run_loop.hpp"

namespace velmaris::framework::headless {

// Installs the handlers once per process; a later call only changes the run
// loop that gets the request.
core::Status exit_on_termination_signals(std::weak_ptr<RunLoop> run_loop);

}  // namespace velmaris::framework::headless
