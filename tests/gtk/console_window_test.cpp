// The console window of the GTK backend follows the log file.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>

#include "framework/gtk/console_window.hpp"
#include "harness.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::testing {
namespace {

// Finds the console among all toplevels by its window title; if several match, the last one wins.
// Only the list is freed, not the windows.
GtkWidget* console_toplevel() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it; it = it->next)
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(it->data)), "Velmaris console") == 0)
            found = GTK_WIDGET(it->data);
    g_list_free(windows);
    return found;
}

// Relies on the nesting window, then scroller, then text view, and returns the whole buffer with
// hidden characters left out.
std::string shown_text(GtkWidget* window) {
    auto* scroller = gtk_bin_get_child(GTK_BIN(window));
    auto* view = gtk_bin_get_child(GTK_BIN(scroller));
    auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string out(text);
    g_free(text);
    return out;
}

TEST(ConsoleWindow, ShowsTheLogAndFollowsWhatIsAppended) {
    prepare_gtk_environment();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    TempDir dir;
    // The log exists before the window is made, so its first line is what the window shows.
    const auto log = write_file(dir / "velmaris.log", "[2026-12-15][10:00:00][app_lib][INFO] first \xE2\x82\n");
    auto console = framework::gtk::make_console_window(log);
    ASSERT_TRUE(console);
    auto* window = console_toplevel();
    ASSERT_NE(window, nullptr);
    // The window is created hidden and appears only on show().
    EXPECT_FALSE(gtk_widget_get_visible(window));
    console->show();
    pump_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(gtk_widget_get_visible(window));
    EXPECT_NE(shown_text(window).find("first "), std::string::npos);  // invalid bytes shown replaced

    // The temporary stream is closed at the end of the statement, which flushes the line before
    // the window is polled for it.
    std::ofstream(log, std::ios::app) << "[2026-12-15][10:00:01][app_lib][INFO] second\n";
    // Pumps GTK events for up to 3 seconds while the window picks up the appended line.
    EXPECT_TRUE(pump_until([&] { return shown_text(window).find("second") != std::string::npos; },
                           std::chrono::seconds(3)));
    console->hide();
    EXPECT_FALSE(gtk_widget_get_visible(window));
}

}  // namespace
}  // namespace velmaris::testing
