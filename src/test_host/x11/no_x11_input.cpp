#include "test_host/x11_input.hpp"

namespace velmaris::test_host {

bool use_x11_input(framework::Facilities&) { return false; }

}  // namespace velmaris::test_host
