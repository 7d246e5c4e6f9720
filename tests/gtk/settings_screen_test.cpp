// The settings page in the program's own window with the real built page: the
// General tab, for a developer the AI Assistant tab, and the Dictation tab
// with its cloud cards render their texts,
// no catalogue key shows raw, and the page reports no problem.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "core/json.hpp"
#include "fakes/update_store.hpp"
#include "framework/gtk/facilities.hpp"
#include "harness.hpp"
#include "lib/run.hpp"
#include "screen_check.hpp"

namespace velmaris::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each step moves the page to a route, then waits until its probe answers.
struct Step {
    // A route is read only when the step before it has answered, so the first step's null route is
    // never used; that step only waits, with no navigation.
    const char* route;
    // The step counts as reached only when this evaluates to an object; null, undefined or a
    // thrown error leave it waiting for the next tick.
    const char* probe;  // an expression that is null until the screen is there
};

// pushState alone fires no popstate event, so one is dispatched by hand for anything listening for
// it to read the new location.
constexpr const char* kGoTo = R"((route) => {
  window.history.pushState({}, '', route);
  window.dispatchEvent(new PopStateEvent('popstate'));
})";

// Steps run strictly in order and each answer is appended, so answers[i] belongs to kSteps[i]:
// answers[1] is the General tab, answers[2] the summaryModels tab, answers[3] the dictation tab.
const Step kSteps[] = {
    {nullptr, R"(document.querySelector('[data-page="dashboard"]') ? {} : null)"},
    {"/settings", R"((() => {
      const page = document.querySelector('[data-page="settings"]');
      if (!page || !page.innerText.includes('Analytics & Error Reporting')) return null;
      const tabs = [...page.querySelectorAll('[role=tab]')].map((t) => t.textContent);
      // Once the stored developer is read, the developer tabs are there too.
      return tabs.includes('AI Assistant') ? { text: page.innerText, tabs } : null;
    })())"},
    {"/settings?tab=summaryModels", R"((() => {
      const page = document.querySelector('[data-page="settings"]');
      const panel = page && page.querySelector('[role=tabpanel]');
      if (!panel || panel.getAttribute('data-settings-tab') !== 'summaryModels') return null;
      if (!page.innerText.includes('Embedding Model Configuration')) return null;
      return { text: page.innerText };
    })())"},
    // The cloud cards have answered once their lists are shown.
    {"/settings?tab=dictation", R"((() => {
      const page = document.querySelector('[data-page="settings"]');
      const panel = page && page.querySelector('[role=tabpanel]');
      if (!panel || panel.getAttribute('data-settings-tab') !== 'dictation') return null;
      if (!panel.querySelector('[data-app-style="*"]') || !panel.innerText.includes('No snippets yet')) return null;
      return { text: page.innerText };
    })())"},
};

struct SettingsCheck {
    // One deadline for all steps together, counted from when the check is built, not per step.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 45s;
    WebKitWebView* view = nullptr;
    // Keeps at most one evaluation in flight; ticks that come while it is pending do nothing.
    bool evaluating = false;
    std::size_t step = 0;
    std::vector<core::Json> answers;
    std::string failure;

    // An empty reason means success; SIGTERM is how the check ends the running program, and the
    // test then expects exit code 0 from it.
    void finish(std::string why = {}) {
        failure = std::move(why);
        std::raise(SIGTERM);
    }

    // Runs every 200 ms inside the program's main loop; the deadline is checked first so a probe
    // that never answers still ends the run, and the message names the step index, so "step 3"
    // means the dictation tab never rendered.
    static gboolean tick(gpointer data) {
        auto* self = static_cast<SettingsCheck*>(data);
        if (std::chrono::steady_clock::now() > self->deadline) {
            self->finish("step " + std::to_string(self->step) + " did not render within the time limit");
            return G_SOURCE_REMOVE;
        }
        if (self->evaluating) return G_SOURCE_CONTINUE;
        // The window may not exist on early ticks; once found, the view is kept for all later
        // probes.
        if (!self->view && !(self->view = find_main_view())) return G_SOURCE_CONTINUE;
        self->evaluating = true;
        webkit_web_view_evaluate_javascript(self->view, kSteps[self->step].probe, -1, nullptr, nullptr, nullptr,
                                            on_probe, self);
        return G_SOURCE_CONTINUE;
    }

    // A failed evaluation gives a null value and a non-object answer is dropped, so both simply
    // leave the same step to be probed again on the next tick.
    static void on_probe(GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<SettingsCheck*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        std::optional<core::Json> answer;
        if (value && jsc_value_is_object(value)) {
            gchar* json = jsc_value_to_json(value, 0);
            answer = core::Json::parse(json);
            g_free(json);
        }
        if (value) g_object_unref(value);
        // Cleared before any early return so the next tick may probe again.
        self->evaluating = false;
        if (!answer) return;
        self->answers.push_back(std::move(*answer));
        // After the fourth answer step equals 4, the size of kSteps, and the run ends with no
        // failure.
        if (++self->step == std::size(kSteps)) return self->finish();
        // The route goes through the JSON dump so it arrives as a quoted JavaScript string:
        // "/settings" becomes ("/settings"), and the whole call reads ((route) =>
        // {...})("/settings").
        const std::string go = std::string("(") + kGoTo + ")(" + core::Json(kSteps[self->step].route).dump() + ")";
        // The navigation's result is not awaited; a probe that runs before the route applies just
        // returns null, because each probe checks its own page and tab.
        webkit_web_view_evaluate_javascript(self->view, go.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
};

// Collects lines tagged as web warnings or errors from every .log file anywhere under root, in
// directory iteration order.
std::vector<std::string> page_problem_lines(const fs::path& root) {
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".log") continue;
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);)
            if (line.find("[app_lib::gtk::web][WARN]") != std::string::npos ||
                line.find("[app_lib::gtk::web][ERROR]") != std::string::npos)
                lines.push_back(line);
    }
    return lines;
}

TEST(SettingsScreen, GeneralAiAndDictationTabsRenderInTheProgramWindow) {
    const auto page = built_page_folder();
    // Without a built page there is nothing to load, so the test is skipped, not failed.
    if (!fs::exists(page / "index.html")) GTEST_SKIP() << "the page is not built: " << page;
    prepare_gtk_environment();
    TempDir root("velmaris-settings-screen");
    setenv("VELMARIS_PAGE_DIR", page.c_str(), 1);

    auto config = program_config();
    const auto paths = core::Paths::rooted_at(root.path(), config.identifier);
    // A developer signed in at an earlier start, on a build with no newer release.
    SignedInSession session(config, paths, {{"role_id", 2}});
    FakeUpdateStore updates;
    // The stable channel's manifest is served by the local fake store, so the program's update
    // check talks to it instead of any real server.
    updates.set_manifest("stable", FakeUpdateStore::manifest("0.0.1", updates.package_url("velmaris.tar.gz"), ""));
    setenv("VELMARIS_DEPLOY_OBJECT_STORE_BASE", updates.base_url().c_str(), 1);

    SettingsCheck check;
    // Added before run so it fires inside the program's own main loop; it is removed once run
    // returns.
    const guint ticks = g_timeout_add(200, SettingsCheck::tick, &check);
    const int code = shell::run({{"velmaris"}, root.path().string(), std::move(config), paths,
                                 framework::gtk::make_gtk_facilities});
    g_source_remove(ticks);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(check.failure, "");
    ASSERT_EQ(check.answers.size(), std::size(kSteps));

    // Matches an untranslated catalogue key such as settings.title in the shown text, while the
    // plain word "Settings" does not match, since it needs a dot and letters after the prefix.
    const std::regex raw_key(R"(\b(settings|analyticsData|analytics|common)\.[A-Za-z_]+)");
    const auto general = check.answers[1].at("text").get<std::string>();
    for (const char* text : {"Settings", "Language", "Translate AI output to app language", "Notifications",
                             "Daily Briefing", "Action Item Reminders", "Data Storage Locations", "Help Improve Velmaris"})
        EXPECT_NE(general.find(text), std::string::npos) << text;
    EXPECT_FALSE(std::regex_search(general, raw_key)) << general;
    const auto tabs = check.answers[1].at("tabs");
    // Nine tabs is the count expected for a developer where dictation is available.
    EXPECT_EQ(tabs.size(), 9u) << tabs.dump() << " (every tab, for a developer where dictation is available)";

    const auto ai = check.answers[2].at("text").get<std::string>();
    for (const char* text : {"Core Model Configuration", "Local AI", "Cloud AI Providers", "No cloud providers configured"})
        EXPECT_NE(ai.find(text), std::string::npos) << text;
    EXPECT_FALSE(std::regex_search(ai, raw_key)) << ai;

    const auto dictation = check.answers[3].at("text").get<std::string>();
    for (const char* text : {"Hotkey & activation", "Snippets", "Per-app style", "Everything else", "Match app tone",
                             "Screen context"})
        EXPECT_NE(dictation.find(text), std::string::npos) << text;
    EXPECT_FALSE(std::regex_search(dictation, raw_key)) << dictation;

    // Compared against an empty vector so a failure prints every offending log line.
    EXPECT_EQ(page_problem_lines(root.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmaris::testing
