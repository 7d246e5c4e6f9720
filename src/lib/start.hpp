// The process entry: forces the log filter to "info" and runs the program.
#pragma once

namespace velmaris::shell {

int start_application(int argc, char** argv);

}  // namespace velmaris::shell
