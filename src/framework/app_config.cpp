/*
 * Answers questions about the configuration: it renders the content security policy as one header
 * and resolves a window label to the capabilities naming it, which then decide its permissions and
 * the other windows it may raise.
 */
#include "framework/app_config.hpp"

#include <algorithm>

namespace velmaris::framework {

std::string AppConfig::csp_header() const {
    std::string header;
    // Directives join with "; " and each source follows after a space, so connect-src with sources
    // 'self' and x gives "connect-src 'self' x"; an empty csp gives an empty string.
    for (const auto& directive : csp) {
        if (!header.empty()) header += "; ";
        header += directive.name;
        for (const auto& source : directive.sources) header += " " + source;
    }
    return header;
}

// The pointers point into capabilities, so they hold only while this configuration stays
// unchanged.
std::vector<const Capability*> AppConfig::capabilities_of(const std::string& window_label) const {
    std::vector<const Capability*> found;
    for (const auto& capability : capabilities)
        if (std::find(capability.windows.begin(), capability.windows.end(), window_label) != capability.windows.end())
            found.push_back(&capability);
    return found;
}

bool AppConfig::allows(const std::string& window_label, const std::string& permission) const {
    for (const auto* capability : capabilities_of(window_label))
        if (std::find(capability->permissions.begin(), capability->permissions.end(), permission) !=
            capability->permissions.end())
            return true;
    return false;
}

bool AppConfig::may_raise(const std::string& window_label, const std::string& target) const {
    // A window may always raise itself, even when no capability names it.
    if (window_label == target) return true;
    for (const auto* capability : capabilities_of(window_label))
        if (std::find(capability->other_windows.begin(), capability->other_windows.end(), target) !=
            capability->other_windows.end())
            return true;
    return false;
}

}  // namespace velmaris::framework
