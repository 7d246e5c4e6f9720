// The script that runs in our page before any of its own: it tells the page
// its window label and gives the core a place to deliver events to.
#pragma once

#include <string>

namespace velmaris::framework::gtk {

// window.__VELMARIS_BRIDGE__ = {windowLabel, deliver}; the page replaces
// `deliver` with its own when its bridge starts.
std::string bootstrap_script(const std::string& window_label);

// The message handler that takes the page's problem reports (no answer).
inline constexpr const char* kPageProblemHandler = "velmarisLog";

// The script, run before the page's own, that reports console warnings and
// errors, uncaught errors, unhandled rejections, failed loads of scripts,
// styles and images, and content the security policy blocked, through
// kPageProblemHandler as {"level", "kind", "text"} (see page_problems.hpp).
std::string page_problems_script();

// The script that hands one event message (JSON text) to the page.
std::string event_delivery_script(const std::string& event_message);

}  // namespace velmaris::framework::gtk
