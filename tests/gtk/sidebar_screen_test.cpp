// The program's own window with the real built page: the main frame shows the
// sidebar beside the routed page, looked at through the web view itself.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <optional>

#include "core/json.hpp"
#include "framework/gtk/facilities.hpp"
#include "harness.hpp"
#include "lib/run.hpp"
#include "screen_check.hpp"

namespace velmaris::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The sidebar's and the content frame's boxes once the notes list has loaded, else null.
constexpr const char* kFrameProbe = R"((() => {
  const sidebar = document.querySelector('[data-sidebar="expanded"]');
  const frame = document.querySelector('[data-content-frame]');
  const record = Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim() === 'Take Notes');
  if (!sidebar || !frame || !record || !document.body.innerText.includes('No notes found')) return null;
  const box = (el) => { const r = el.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; };
  return { text: document.body.innerText, sidebar: box(sidebar), frame: box(frame), record: box(record),
           marginLeft: getComputedStyle(frame).marginLeft, viewWidth: innerWidth, viewHeight: innerHeight };
})())";

struct FrameCheck {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 30s;
    WebKitWebView* view = nullptr;
    bool evaluating = false;
    std::optional<core::Json> layout;
    std::string failure;

    void finish(std::string why = {}) {
        failure = std::move(why);
        std::raise(SIGTERM);
    }

    static gboolean tick(gpointer data) {
        auto* self = static_cast<FrameCheck*>(data);
        if (std::chrono::steady_clock::now() > self->deadline) {
            self->finish("the sidebar and the notes list did not appear within 30 s");
            return G_SOURCE_REMOVE;
        }
        if (self->evaluating) return G_SOURCE_CONTINUE;
        if (!self->view && !(self->view = find_main_view())) return G_SOURCE_CONTINUE;
        self->evaluating = true;
        webkit_web_view_evaluate_javascript(self->view, kFrameProbe, -1, nullptr, nullptr, nullptr, on_probe, self);
        return G_SOURCE_CONTINUE;
    }

    static void on_probe(GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<FrameCheck*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (value && jsc_value_is_object(value)) {
            gchar* json = jsc_value_to_json(value, 0);
            self->layout = core::Json::parse(json);
            g_free(json);
        }
        if (value) g_object_unref(value);
        self->evaluating = false;
        if (self->layout) self->finish();
    }
};

TEST(SidebarScreen, MainFrameShowsTheSidebarBesideTheRoutedPage) {
    const auto page = built_page_folder();
    if (!fs::exists(page / "index.html")) GTEST_SKIP() << "the page is not built: " << page;
    prepare_gtk_environment();
    TempDir root("velmaris-sidebar-screen");
    setenv("VELMARIS_PAGE_DIR", page.c_str(), 1);

    FrameCheck check;
    const guint ticks = g_timeout_add(200, FrameCheck::tick, &check);
    auto config = program_config();
    const auto paths = core::Paths::rooted_at(root.path(), config.identifier);
    SignedInSession session(config, paths);
    const int code = shell::run({{"velmaris"}, root.path().string(), std::move(config), paths,
                                 framework::gtk::make_gtk_facilities});
    g_source_remove(ticks);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(check.failure, "");
    ASSERT_TRUE(check.layout);
    const auto& layout = *check.layout;
    const auto text = layout.at("text").get<std::string>();
    for (const char* expected : {"Velmaris", "No notes found", "Action Items", "Take Notes", "Dashboard"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in: " << text;
    // The sidebar starts at 328 pixels on the left; the routed page begins where it ends.
    const auto& sidebar = layout.at("sidebar");
    EXPECT_EQ(sidebar.at("x").get<double>(), 0);
    EXPECT_EQ(sidebar.at("width").get<double>(), 328);
    EXPECT_EQ(layout.at("marginLeft").get<std::string>(), "328px");
    EXPECT_GE(layout.at("frame").at("x").get<double>(), 328);
    // The record button sits inside the window, at the foot of the sidebar.
    const auto& record = layout.at("record");
    EXPECT_GT(record.at("width").get<double>(), 100);
    EXPECT_LE(record.at("y").get<double>() + record.at("height").get<double>(), layout.at("viewHeight").get<double>());
    EXPECT_GT(record.at("y").get<double>(), layout.at("viewHeight").get<double>() / 2);
}

}  // namespace
}  // namespace velmaris::testing
