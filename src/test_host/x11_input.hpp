// The test host's X11 input: the X clipboard and XTest key strokes in place
// of the headless stand-ins, so dictation types into another program's
// window. Only a build with the desktop backend has it.
#pragma once

#include "framework/facilities.hpp"

namespace velmaris::test_host {

// False when there is no X display or no desktop backend in this build.
bool use_x11_input(framework::Facilities& facilities);

}  // namespace velmaris::test_host
