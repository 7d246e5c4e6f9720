// The GTK 3 + WebKitGTK desktop backend as the program's BackendFactory.
#pragma once

#include "core/paths.hpp"
#include "core/result.hpp"
#include "framework/app_config.hpp"
#include "framework/facilities.hpp"

namespace velmaris::framework::gtk {

// Starts GTK on the calling thread (which becomes the main thread) and
// builds every facility. Fails when no X display can be opened.
core::Result<Facilities> make_gtk_facilities(const AppConfig& config, const core::Paths& paths);

}  // namespace velmaris::framework::gtk
