// A real close request on the window `main`, answered by the program's own
// close handler on the GTK backend.
#include "window_lifecycle.hpp"

#include <gtest/gtest.h>

#include "fake_tray_host.hpp"
#include "harness.hpp"
#include "support/log_capture.hpp"
#include "tray/tray.hpp"
#include "x11_probe.hpp"

namespace velmaris::testing {
namespace {

// Waiting for "listening" makes sure the page's listener is in place before any close request is
// sent.
void listen_for_hide(GtkAppHarness& harness) {
    harness.run_script("main", R"(
        fixture.listen('velmaris://window-will-hide', (e) => fixture.report('will-hide', e.payload));
        fixture.report('listening');)");
    ASSERT_TRUE(harness.wait_report("listening"));
}

// The tray icon uses kTrayId and exists before the close handler is installed, so the handler
// finds a tray to hide into.
TEST(WindowLifecycle, CloseRequestOnMainWarnsThePageAndHidesItToTheTray) {
    FakeTrayHost tray_host;
    GtkAppHarness harness;
    auto main = harness.open_window("main");
    ASSERT_TRUE(harness.app().tray().icons_visible());
    ASSERT_TRUE(
        harness.app().tray().create({tray::kTrayId, "Velmaris", {framework::MenuEntry::item("quit", "Quit")}, {}}));
    window_lifecycle::install_close_to_tray(harness.app());
    listen_for_hide(harness);

    send_close_request(harness.app(), "main");
    const auto will_hide = harness.wait_report("will-hide");
    ASSERT_TRUE(will_hide);
    // The will-hide event carries no payload.
    EXPECT_TRUE(will_hide->data.is_null());
    ASSERT_TRUE(pump_until([&] { return !main->is_visible(); }, std::chrono::seconds(3)));
    // The same window object is still registered, so it was only hidden.
    EXPECT_EQ(harness.app().windows().get("main"), main);  // hidden, never closed
    EXPECT_FALSE(shown_window(harness.app(), "main"));
    ASSERT_TRUE(pump_until([&] { return !tray_host.items().empty(); }, std::chrono::seconds(10)));

    ASSERT_TRUE(main->show());
    EXPECT_TRUE(main->is_visible());
}

// No FakeTrayHost here, so icons are not visible and the handler falls back to minimising, seen
// through its log line.
TEST(WindowLifecycle, WithoutATrayHostTheCloseRequestMinimisesInstead) {
    LogCapture logs;
    GtkAppHarness harness;
    auto main = harness.open_window("main");
    ASSERT_FALSE(harness.app().tray().icons_visible());
    window_lifecycle::install_close_to_tray(harness.app());
    listen_for_hide(harness);

    send_close_request(harness.app(), "main");
    ASSERT_TRUE(harness.wait_report("will-hide"));
    ASSERT_TRUE(pump_until([&] { return logs.contains("minimised 'main'"); }, std::chrono::seconds(3)));
    // A further 100 ms lets a late hide take effect before visibility is checked.
    pump_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(main->is_visible());  // never hidden where nothing could bring it back
}

// Any window other than main is really closed and removed from the window list.
TEST(WindowLifecycle, OtherWindowsCloseOnACloseRequest) {
    GtkAppHarness harness;
    harness.open_window("main");
    harness.open_window("dictation-widget", "index.html?window=dictation-widget");
    send_close_request(harness.app(), "dictation-widget");
    ASSERT_TRUE(pump_until([&] { return harness.app().windows().get("dictation-widget") == nullptr; },
                           std::chrono::seconds(3)));
    EXPECT_EQ(harness.app().windows().labels(), (std::vector<std::string>{"main"}));
}

}  // namespace
}  // namespace velmaris::testing
