/*
 * Joins the debug_quoted items with ", " inside brackets, and an empty list gives "[]".
 */
#include "core/debug_list.hpp"

#include "core/json.hpp"

namespace velmaris::core {

std::string debug_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += debug_quoted(items[i]);
    }
    return out + "]";
}

}  // namespace velmaris::core
