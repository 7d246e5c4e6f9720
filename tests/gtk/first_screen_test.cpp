// The program's own window with the real built page: its first screen must
// show the dashboard, looked at through the web view itself (the page's text
// read by a script, the heading's pixels in a snapshot of the view).
#include <gtest/gtest.h>

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <optional>

#include "core/json.hpp"
#include "framework/gtk/facilities.hpp"
#include "harness.hpp"
#include "screen_check.hpp"
#include "lib/run.hpp"

namespace velmaris::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


// Where the page's "Dashboard" heading is, or null while it is not there.
constexpr const char* kHeadingProbe = R"((() => {
  const heading = Array.from(document.querySelectorAll('h1')).find((h) => h.textContent.trim() === 'Dashboard');
  if (!heading || document.querySelector('[data-update-cover]')) return null;  // the start-up update check covers it
  const box = heading.getBoundingClientRect();
  const style = getComputedStyle(heading);
  return { text: document.body.innerText, x: box.left, y: box.top, width: box.width, height: box.height,
           shown: style.visibility === 'visible' && style.display !== 'none' && Number(style.opacity) > 0,
           viewWidth: innerWidth, viewHeight: innerHeight };
})())";

// Drives the check from inside the program's main loop, then ends the program.
struct FirstScreenCheck {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 30s;
    WebKitWebView* view = nullptr;
    bool evaluating = false;
    std::optional<core::Json> heading;
    int dark_pixels = -1;
    bool window_mapped = false;
    std::string failure;
    fs::path snapshot_file;

    void finish(std::string why = {}) {
        failure = std::move(why);
        std::raise(SIGTERM);  // the run loop ends with 0, as on a desktop logout
    }

    static gboolean tick(gpointer data) {
        auto* self = static_cast<FirstScreenCheck*>(data);
        if (std::chrono::steady_clock::now() > self->deadline) {
            self->finish("the dashboard heading did not appear within 30 s");
            return G_SOURCE_REMOVE;
        }
        if (self->evaluating) return G_SOURCE_CONTINUE;
        if (!self->view && !(self->view = find_main_view())) return G_SOURCE_CONTINUE;
        self->evaluating = true;
        webkit_web_view_evaluate_javascript(self->view, kHeadingProbe, -1, nullptr, nullptr, nullptr, on_probe, self);
        return G_SOURCE_CONTINUE;
    }

    static void on_probe(GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<FirstScreenCheck*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (value && jsc_value_is_object(value)) {
            gchar* json = jsc_value_to_json(value, 0);
            self->heading = core::Json::parse(json);
            g_free(json);
        }
        if (value) g_object_unref(value);
        if (!self->heading) {
            self->evaluating = false;
            return;
        }
        self->window_mapped = gtk_widget_get_mapped(GTK_WIDGET(self->view)) != FALSE;
        webkit_web_view_get_snapshot(self->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                     on_snapshot, self);
    }

    static void on_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<FirstScreenCheck*>(data);
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (!surface) {
            self->finish(std::string("no snapshot of the view: ") + (error ? error->message : "unknown error"));
            if (error) g_error_free(error);
            return;
        }
        self->dark_pixels = count_dark_pixels(surface, *self->heading);
        if (self->dark_pixels == 0) cairo_surface_write_to_png(surface, self->snapshot_file.c_str());
        cairo_surface_destroy(surface);
        self->finish();
    }
};

TEST(FirstScreen, ProgramWindowShowsTheDashboardHeadingAndExitsCleanly) {
    const auto page = built_page_folder();
    if (!fs::exists(page / "index.html")) GTEST_SKIP() << "the page is not built: " << page;
    prepare_gtk_environment();
    TempDir root("velmaris-first-screen");

    FirstScreenCheck check;
    check.snapshot_file = fs::temp_directory_path() / "velmaris-first-screen.png";
    const guint ticks = g_timeout_add(200, FirstScreenCheck::tick, &check);

    const int code = run_program_with_page(root.path());
    const auto paths = core::Paths::rooted_at(root.path(), program_config().identifier);
    g_source_remove(ticks);
    EXPECT_EQ(code, 0);
    // An orderly exit leaves the database whole: its -wal file checkpointed and gone.
    const auto wal = *paths.app_data_dir() / "meeting_minutes.sqlite-wal";
    EXPECT_TRUE(fs::exists(wal.parent_path() / "meeting_minutes.sqlite"));
    EXPECT_FALSE(fs::exists(wal) && fs::file_size(wal) > 0) << fs::file_size(wal) << " bytes left in " << wal;
    ASSERT_EQ(check.failure, "");
    ASSERT_TRUE(check.heading);
    const auto& heading = *check.heading;
    EXPECT_NE(heading.at("text").get<std::string>().find("Dashboard"), std::string::npos);
    EXPECT_TRUE(heading.at("shown").get<bool>());
    EXPECT_TRUE(check.window_mapped);
    // Inside the view and of a readable size.
    EXPECT_GE(heading.at("x").get<double>(), 0);
    EXPECT_GE(heading.at("y").get<double>(), 0);
    EXPECT_LE(heading.at("y").get<double>() + heading.at("height").get<double>(), heading.at("viewHeight").get<double>());
    EXPECT_GT(heading.at("height").get<double>(), 10);
    // Painted: the snapshot holds the heading's dark text where the page says it is.
    EXPECT_GT(check.dark_pixels, 50) << "snapshot kept in " << check.snapshot_file;
}

}  // namespace
}  // namespace velmaris::testing
