/*
 * Builds the GTK desktop backend. It forces the X11 GDK backend, starts GTK, and wires one
 * main-thread object into the run loop, the shared window services and each facility that touches
 * GTK. The opener is shared by the window services and the facilities. Installing the console
 * window maker is a process-wide side effect of building the backend.
 */
#include "framework/gtk/facilities.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>

#include "core/log.hpp"
#include "framework/gtk/clipboard.hpp"
#include "framework/gtk/console_window.hpp"
#include "framework/gtk/dialogs.hpp"
#include "framework/gtk/main_thread.hpp"
#include "framework/gtk/notifier.hpp"
#include "framework/gtk/run_loop.hpp"
#include "framework/gtk/tray.hpp"
#include "framework/gtk/window_manager.hpp"
#include "framework/gtk/x11_shortcuts.hpp"
#include "framework/gtk/x11_keyboard.hpp"
#include "framework/page_files.hpp"
#include "framework/xdg_deep_links.hpp"
#include "framework/xdg_opener.hpp"

namespace velmaris::framework::gtk {
namespace {

std::optional<std::filesystem::path> tray_icon_folder(const core::Paths& paths) {
    // No resource folder, or a folder without icons/32x32.png, gives no folder. Through the
    // error_code, a stat error counts the same as a missing file.
    auto resources = paths.resource_dir();
    if (!resources) return std::nullopt;
    std::error_code ec;
    const auto folder = *resources / "icons";
    if (std::filesystem::is_regular_file(folder / "32x32.png", ec)) return folder;
    return std::nullopt;
}

std::filesystem::path own_executable() {
    std::error_code ec;
    // On failure, read_symlink reports through ec and returns an empty path, which is passed on to
    // XdgDeepLinks as it is.
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}

}  // namespace

core::Result<Facilities> make_gtk_facilities(const AppConfig& config, const core::Paths& paths) {
    // Positioning, focus and global keys need X11 (XWayland on Wayland desktops).
    setenv("GDK_BACKEND", "x11", 1);
    // GDK_BACKEND is set, with overwrite, before this call because GTK reads it when it opens the
    // display. Any value the user set is replaced.
    if (!gtk_init_check(nullptr, nullptr))
        return core::fail("Failed to start GTK: no X display could be opened (is DISPLAY set?)");

    // Built here, so the thread that called this function becomes the main thread that every
    // facility posts to.
    auto main_thread = std::make_shared<GtkMainThread>();
    auto run_loop = std::make_shared<GtkRunLoop>(main_thread);
    auto opener = std::make_shared<XdgOpener>();

    auto services = std::make_shared<WindowServices>();
    services->main_thread = main_thread;
    services->run_loop = run_loop;
    services->opener = opener;
    services->web = std::make_shared<WebContext>(config, paths, find_page_folder());
    const char* devtools = std::getenv("VELMARIS_DEVTOOLS");
    // devtools_enabled is true only when VELMARIS_DEVTOOLS is exactly "1"; any other value, or the
    // variable being unset, leaves it false.
    services->devtools_enabled = devtools && std::strcmp(devtools, "1") == 0;

    Facilities facilities;
    facilities.main_thread = main_thread;
    facilities.run_loop = run_loop;
    // The window manager takes the shared services rather than separate facilities, so every
    // window it makes sees the same web context, opener and devtools setting.
    facilities.windows = std::make_shared<GtkWindowManager>(services);
    facilities.tray = std::make_shared<GtkTrayHost>(main_thread, tray_icon_folder(paths));
    facilities.dialogs = std::make_shared<GtkDialogs>(main_thread);
    facilities.clipboard = std::make_shared<GtkClipboardAccess>(main_thread);
    facilities.shortcuts = std::make_shared<X11Shortcuts>(main_thread);
    // The keyboard and the notifier are the only GTK-backed facilities built without the main
    // thread.
    facilities.keyboard = std::make_shared<X11Keyboard>();
    facilities.notifier = std::make_shared<LibnotifyNotifier>(config.product_name);
    facilities.opener = opener;
    facilities.deep_links = std::make_shared<XdgDeepLinks>(paths, own_executable(), config.product_name);
    install_console_window_maker(make_console_window);
    core::log::info("app_lib::gtk", "Desktop backend ready (GTK {}.{}.{})", gtk_get_major_version(),
                    gtk_get_minor_version(), gtk_get_micro_version());
    return facilities;
}

}  // namespace velmaris::framework::gtk
