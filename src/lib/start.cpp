#include "lib/start.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/log.hpp"

namespace velmaris::shell {

int start_application(int, char**, BackendFactory) {
    if (setenv(core::log::kFilterVariable, "info", 1) != 0) {
        std::fprintf(stderr, "Failed to set %s to info\n", core::log::kFilterVariable);
        return 1;
    }
    core::log::set_max_level(core::log::Level::Info);
    return 0;
}

}  // namespace velmaris::shell
