// The script that runs in our page before any of its own: it tells the page
// its window label and gives the core a place to deliver events to.
#pragma once

#include <string>

namespace velmaris::framework::gtk {

// window.__VELMARIS_BRIDGE__ = {windowLabel, deliver}; the page replaces
// `deliver` with its own when its bridge starts.
std::string bootstrap_script(const std::string& window_label);

// The script that hands one event message (JSON text) to the page.
std::string event_delivery_script(const std::string& event_message);

}  // namespace velmaris::framework::gtk
