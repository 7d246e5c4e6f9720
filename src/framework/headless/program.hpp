// The backend the program runs on until the GTK backend takes over: the
// headless stand-ins, with the real opener (xdg-open) and the real deep-link
// registration, and SIGINT/SIGTERM ending the run loop cleanly.
#pragma once

#include "core/paths.hpp"
#include "core/result.hpp"
#include "framework/app_config.hpp"
#include "framework/headless/facilities.hpp"

namespace velmaris::framework::headless {

// `backend`, when given, receives the stand-ins behind the facilities (tests).
core::Result<Facilities> make_program_facilities(const AppConfig& config, const core::Paths& paths,
                                                 HeadlessFacilities* backend = nullptr);

}  // namespace velmaris::framework::headless
