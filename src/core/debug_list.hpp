// A list of texts as log lines show it: ["a", "b"], each quoted and escaped
// like core::debug_quoted.
#pragma once

#include <string>
#include <vector>

namespace velmaris::core {

std::string debug_list(const std::vector<std::string>& items);

}  // namespace velmaris::core
