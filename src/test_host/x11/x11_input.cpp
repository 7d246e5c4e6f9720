/*
 * Switches the facilities to the X clipboard and the X11 keyboard, and leaves them untouched when
 * no X display can be opened.
 */
#include "test_host/x11_input.hpp"

#include "framework/gtk/x11_keyboard.hpp"
#include "test_host/x11/x11_clipboard.hpp"

namespace velmaris::test_host {

bool use_x11_input(framework::Facilities& facilities) {
    auto clipboard = X11Clipboard::open();
    if (!clipboard) return false;
    facilities.clipboard = std::move(clipboard);
    facilities.keyboard = std::make_shared<framework::gtk::X11Keyboard>();
    return true;
}

}  // namespace velmaris::test_host
