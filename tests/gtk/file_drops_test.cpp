// Files dragged from another window onto the page's window, with a real
// pointer drag through the X server.
#include "framework/gtk/file_drops.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "harness.hpp"
#include "x11_probe.hpp"

namespace velmaris::testing {
namespace {

using namespace std::chrono_literals;

// uris is the test's null-terminated array; it must stay alive until the drop is reported, which
// is why the test frees it only after waiting.
void give_uris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uris) {
    gtk_selection_data_set_uris(data, static_cast<gchar**>(uris));
}

// A small window at (0, 0) that offers `uri` as a file drag.
GtkWidget* drag_source_window(gchar** uris) {
    // The window sits at (0, 0) and is 120 by 120, so the drag's start at (60, 60) lands inside
    // it.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    // A button-1 drag offering copy, with URI targets so the drop site asks for a uri list that
    // give_uris fills.
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets(box);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(give_uris), uris);
    gtk_widget_show_all(window);
    return window;
}

// Moves in 20 equal steps with integer division; from (60, 60) to (500, 450), step 10 is at (280,
// 255) and step 20 exactly at the target.
void drag(int from_x, int from_y, int to_x, int to_y) {
    move_pointer(from_x, from_y);
    pump_for(100ms);
    press_button(true);
    pump_for(50ms);
    // The pauses between moves let GTK notice the motion and start the drag before the pointer
    // arrives.
    for (int step = 1; step <= 20; ++step) {
        move_pointer(from_x + (to_x - from_x) * step / 20, from_y + (to_y - from_y) * step / 20);
        pump_for(20ms);
    }
    // Waiting at the target lets the drop site see the final motion before the button is released.
    pump_for(200ms);
    press_button(false);
}

TEST(FileDrops, DroppedFilesReachThePageWithTheirPathsAndBecomeReadable) {
    use_private_x_server();
    GtkAppHarness harness;
    const auto dropped = write_file(harness.root() / "outside" / "timetable.png", "abc");
    auto main = harness.open_window("main");
    // The main window is placed at (300, 300), so the drop point (500, 450) is 200 by 150 into it.
    ASSERT_TRUE(main->set_position({300, 300}));
    // The page reads the dropped path through the fs plugin, so the report shows both the path and
    // whether the file became readable.
    harness.run_script("main", R"(
        fixture.listen('velmaris://drag-enter', (e) => fixture.report('enter', e.payload));
        fixture.listen('velmaris://drag-drop', async (e) => {
            const bytes = await fixture.settle('plugin:fs|read_file', { path: e.payload.paths[0] });
            fixture.report('drop', { payload: e.payload, bytes });
        });
        fixture.report('listening');)");
    // Waiting for "listening" guarantees both listeners exist before the drag begins.
    ASSERT_TRUE(harness.wait_report("listening"));

    gchar* uri = g_filename_to_uri(dropped.c_str(), nullptr, nullptr);
    gchar* uris[] = {uri, nullptr};
    GtkWidget* source = drag_source_window(uris);
    pump_for(300ms);
    drag(60, 60, 500, 450);

    // Both reports are awaited before the source window is destroyed and the URI freed.
    const auto enter = harness.wait_report("enter", "main", 5s);
    const auto drop = harness.wait_report("drop", "main", 5s);
    gtk_widget_destroy(source);
    g_free(uri);
    ASSERT_TRUE(enter);
    EXPECT_EQ(enter->data.at("paths"), core::Json::array({dropped.string()}));
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->data.at("payload").at("paths"), core::Json::array({dropped.string()}));
    // Only the presence of an x coordinate is checked, not its value.
    EXPECT_TRUE(drop->data.at("payload").at("position").contains("x"));
    // Compared unordered, so key order in the returned object does not matter.
    EXPECT_EQ(unordered(drop->data.at("bytes")), unordered(core::Json{{"ok", true}, {"value", "YWJj"}}));
}

// Comment lines, non-file schemes and empty entries are dropped, and "%20" becomes a space.
TEST(FileDrops, UriListsGiveLocalPathsOnly) {
    EXPECT_EQ(framework::gtk::paths_from_uri_list(
                  {"file:///tmp/a%20b.png", "# comment", "https://example.invalid/x.png", "", "file:///srv/c.txt"}),
              (std::vector<std::string>{"/tmp/a b.png", "/srv/c.txt"}));
}

}  // namespace
}  // namespace velmaris::testing
