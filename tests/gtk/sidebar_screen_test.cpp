// The program's own window with the real built page: the main frame shows the
// sidebar beside the routed page, and a search's matches open their preview
// beside the row, looked at through the web view itself.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <functional>
#include <optional>
#include <sstream>

#include "core/json.hpp"
#include "database/models.hpp"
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

// Searches for "budget." once the seeded meeting is listed, opens its matches
// from the count and answers the boxes and texts once the preview is placed.
constexpr const char* kPreviewProbe = R"((() => {
  const input = document.querySelector('input[type="search"]');
  const row = document.querySelector('[data-meeting-row="gtk-s1"]');
  if (!input || !row) return null;
  if (input.value !== 'budget.') {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'budget.');
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return null;
  }
  const count = row.querySelector('[data-match-count]');
  if (!count) return null;
  const preview = document.querySelector('[data-match-preview]');
  if (!preview) { count.click(); return null; }
  if (getComputedStyle(preview).visibility !== 'visible') return null;
  const box = (el) => { const r = el.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; };
  return { count: count.textContent, heading: preview.querySelector('h3').textContent, row: box(row), preview: box(preview),
           marks: [...preview.querySelectorAll('mark')].map((m) => m.textContent), viewHeight: innerHeight };
})())";

// Runs the script of the current step in the main view every 200 ms; `take`
// is handed each object the page answers and says whether the check is over.
struct ProbeLoop {
    std::function<const char*()> script;
    std::function<bool(const core::Json&)> take;
    std::string timeout_message;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 45s;
    WebKitWebView* view = nullptr;
    bool evaluating = false;
    bool done = false;
    std::string failure;

    void finish(std::string why = {}) {
        failure = std::move(why);
        done = true;
        std::raise(SIGTERM);
    }

    static gboolean tick(gpointer data) {
        auto* self = static_cast<ProbeLoop*>(data);
        if (self->done) return G_SOURCE_REMOVE;
        if (std::chrono::steady_clock::now() > self->deadline) {
            self->finish(self->timeout_message);
            return G_SOURCE_REMOVE;
        }
        if (self->evaluating) return G_SOURCE_CONTINUE;
        if (!self->view && !(self->view = find_main_view())) return G_SOURCE_CONTINUE;
        self->evaluating = true;
        webkit_web_view_evaluate_javascript(self->view, self->script(), -1, nullptr, nullptr, nullptr, on_probe, self);
        return G_SOURCE_CONTINUE;
    }

    static void on_probe(GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<ProbeLoop*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        std::optional<core::Json> answer;
        if (value && jsc_value_is_object(value)) {
            gchar* json = jsc_value_to_json(value, 0);
            answer = core::Json::parse(json);
            g_free(json);
        }
        if (value) g_object_unref(value);
        self->evaluating = false;
        if (answer && !self->done && self->take(*answer)) self->finish();
    }
};

// Starts the program with the built page, signed in, while `loop` looks at it.
int run_program(const char* root_name, ProbeLoop& loop, const std::function<void(const core::Paths&)>& with_paths = {}) {
    const auto page = built_page_folder();
    prepare_gtk_environment();
    TempDir root(root_name);
    setenv("VELMARIS_PAGE_DIR", page.c_str(), 1);
    auto config = program_config();
    const auto paths = core::Paths::rooted_at(root.path(), config.identifier);
    if (with_paths) with_paths(paths);
    const guint ticks = g_timeout_add(200, ProbeLoop::tick, &loop);
    SignedInSession session(config, paths);
    const int code = shell::run({{"velmaris"}, root.path().string(), std::move(config), paths,
                                 framework::gtk::make_gtk_facilities});
    if (!loop.done) g_source_remove(ticks);
    return code;
}

// A meeting whose transcript holds the searched text twice, written as the core stores it.
bool seed_searchable_meeting(const fs::path& database) {
    const auto now = database::DateTimeUtc::now().to_sql_text();
    std::ostringstream sql;
    sql << "INSERT INTO meetings (id, title, created_at, updated_at, is_private) VALUES ('gtk-s1', 'Budget call', '"
        << now << "', '" << now << "', 0);"
        << "INSERT INTO transcripts (id, meeting_id, transcript, timestamp, audio_start_time, audio_end_time) VALUES "
        << "('s1', 'gtk-s1', 'The Budget. Then the budget. again', '" << now << "', 65, 80);";
    return run_sql_on_file(database, sql.str());
}

TEST(SidebarScreen, MainFrameShowsTheSidebarBesideTheRoutedPage) {
    if (!fs::exists(built_page_folder() / "index.html")) GTEST_SKIP() << "the page is not built";
    std::optional<core::Json> seen;
    ProbeLoop loop{[] { return kFrameProbe; },
                   [&](const core::Json& answer) {
                       seen = answer;
                       return true;
                   },
                   "the sidebar and the notes list did not appear within 45 s"};
    const int code = run_program("velmaris-sidebar-screen", loop);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(loop.failure, "");
    ASSERT_TRUE(seen);
    const auto& layout = *seen;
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

TEST(SidebarScreen, TranscriptMatchesOpenTheirPreviewBesideTheRow) {
    if (!fs::exists(built_page_folder() / "index.html")) GTEST_SKIP() << "the page is not built";
    fs::path database;
    bool seeded = false;
    std::optional<core::Json> seen;
    // The meeting is stored once the empty list is up; the list's retry while empty picks it up.
    ProbeLoop loop{[&] { return seeded ? kPreviewProbe : kFrameProbe; },
                   [&](const core::Json& answer) {
                       if (seeded) {
                           seen = answer;
                           return true;
                       }
                       seeded = seed_searchable_meeting(database);
                       return !seeded;
                   },
                   "the match preview did not appear within 45 s"};
    const int code = run_program("velmaris-sidebar-preview", loop,
                                 [&](const core::Paths& paths) { database = *paths.app_data_dir() / "meeting_minutes.sqlite"; });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(loop.failure, "");
    ASSERT_TRUE(seen);
    const auto& preview = *seen;
    EXPECT_EQ(preview.at("count").get<std::string>(), "1 match");
    EXPECT_EQ(preview.at("heading").get<std::string>(), "1 Match in this note");
    // The search text is taken literally: "budget." in both letter cases, not "budget" followed by any character.
    EXPECT_EQ(preview.at("marks"), core::Json::parse(R"(["Budget.", "budget."])"));
    const auto& row = preview.at("row");
    const auto& box = preview.at("preview");
    EXPECT_EQ(box.at("x").get<double>(), row.at("x").get<double>() + row.at("width").get<double>() + 8);
    EXPECT_GE(box.at("y").get<double>(), 8);
    EXPECT_LE(box.at("y").get<double>() + box.at("height").get<double>(), preview.at("viewHeight").get<double>() - 8);
}

}  // namespace
}  // namespace velmaris::testing
