#include "framework/render_node.hpp"

#include <string_view>
#include <system_error>

namespace velmaris::framework {

bool has_render_node(const std::filesystem::path& dri) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec)) {
        // A display-only card (`card<N>`) has no render node and no GL of its own.
        if (std::string_view(it->path().filename().native()).starts_with("renderD")) return true;
    }
    return false;
}

}  // namespace velmaris::framework
