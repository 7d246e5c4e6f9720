#pragma once
// Whether the machine has a GPU the web views can composite on. Without one
// (a server, a virtual machine, Xvfb) WebKit's accelerated compositing runs
// through a software GL rasteriser, where every frame of the page costs
// several times what WebKit's direct software painting costs, and the first
// frame waits for the GL set-up; the windows then paint directly.
#include <filesystem>

namespace velmaris::framework {

/** Whether `dri` (normally /dev/dri) holds a DRM render node (`renderD<N>`). */
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace velmaris::framework
