// The dictation pill in its own overlay window of the program: once dictation
// is switched on from the main window, the pill's page is there, transparent
// and empty while idle, and shows the session when the core announces one.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <string_view>

#include "harness.hpp"
#include "screen_check.hpp"

namespace velmaris::testing {
namespace {

using namespace std::chrono_literals;

// Every overlay's page carries its window in the query, shown or not.
WebKitWebView* find_view_with(std::string_view query) {
    // The list's windows are not referenced by it; only the list is freed, so the returned view is
    // valid only while its window lives.
    GList* toplevels = gtk_window_list_toplevels();
    WebKitWebView* found = nullptr;
    for (GList* item = toplevels; item && !found; item = item->next) {
        // Only windows whose single child is itself a web view count; any other layout is skipped.
        GtkWidget* child = GTK_IS_BIN(item->data) ? gtk_bin_get_child(GTK_BIN(item->data)) : nullptr;
        if (!child || !WEBKIT_IS_WEB_VIEW(child)) continue;
        const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child));
        // A substring match: "window=dictation-pill" would also match a longer window name that
        // starts with it.
        if (uri && std::string_view(uri).find(query) != std::string_view::npos) found = WEBKIT_WEB_VIEW(child);
    }
    g_list_free(toplevels);
    return found;
}

// The !! makes the result a boolean; false is not truthy in on_result, so the Dashboard step
// simply repeats.
constexpr const char* kDashboardUp =
    "!!Array.from(document.querySelectorAll('h1')).find((h) => h.textContent.trim() === 'Dashboard')";
// The main window asks the core through its own bridge, as the settings do.
constexpr const char* kEnableDictation =
    "window.webkit.messageHandlers.velmaris.postMessage({kind: 'invoke', cmd: 'dictation_set_enabled', "
    "args: {enabled: true}}); true";
// fire discards the result, so nothing shows whether the announcement arrived, hence its
// repetition in the Listening step.
constexpr const char* kAnnounceListening =
    "window.webkit.messageHandlers.velmaris.postMessage({kind: 'emit', event: 'dictation-state', "
    "payload: {state: 'listening', enabled: true}, target: null}); true";
// Returns null until the pill's root exists, then a JSON string; the backgrounds are the html
// element's and then the body's.
constexpr const char* kPillIdle = R"((() => {
  const root = document.querySelector('[data-overlay="dictation-pill"]');
  if (!root) return null;
  return JSON.stringify({ children: root.childElementCount,
    backgrounds: [getComputedStyle(document.documentElement).backgroundColor, getComputedStyle(document.body).backgroundColor],
    frame: document.querySelectorAll('[data-app-row], [data-page]').length });
})())";
// Optional chaining gives null while no listening pill is shown, so the step repeats on the next
// tick.
constexpr const char* kPillListening = "document.querySelector('[data-pill=\"listening\"]')?.textContent ?? null";

// An empty pill on a transparent page without the main window's frame.
bool idle_settled(const std::string& json) {
    // is_object rejects text that did not parse into an object, such as the empty string left when
    // a result was not a string; value with default -1 makes a missing key fail the comparison.
    const auto idle = core::Json::parse(json, nullptr, false);
    return idle.is_object() && idle.value("children", -1) == 0 && idle.value("frame", -1) == 0 &&
           idle.value("backgrounds", core::Json()) == core::Json::array({"rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"});
}

// A state machine run by the 200 ms tick: tick starts one script per step, and on_result reads its
// answer and advances, Dashboard, WaitPill, Idle, Listening, then Done.
struct PillCheck {
    // Fixed at construction, so the 60 s count starts when the test declares the check, before the
    // program runs.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 60s;
    // The timeout message prints the step as a number: Dashboard 0, WaitPill 1, Idle 2, Listening
    // 3.
    enum class Step { Dashboard, WaitPill, Idle, Listening, Done } step = Step::Dashboard;
    WebKitWebView* main = nullptr;
    WebKitWebView* pill = nullptr;
    // Set by evaluate and cleared first in on_result, so at most one awaited script is in flight;
    // fire leaves it untouched.
    bool evaluating = false;
    std::string idle_json;
    std::string listening_text;
    std::string failure;

    // An empty reason means success. Setting Done before the signal makes the next tick remove
    // itself, and the test expects the signal to end the program with code 0.
    void finish(std::string why = {}) {
        failure = std::move(why);
        step = Step::Done;
        std::raise(SIGTERM);
    }

    // this is the callback's data, so the check must outlive every pending evaluation; the test
    // keeps it on the stack until the program has returned.
    void evaluate(WebKitWebView* view, const char* script) {
        evaluating = true;
        webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, on_result, this);
    }

    static void fire(WebKitWebView* view, const char* script) {
        webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    static gboolean tick(gpointer data) {
        auto* self = static_cast<PillCheck*>(data);
        if (self->step == Step::Done) return G_SOURCE_REMOVE;
        if (std::chrono::steady_clock::now() > self->deadline) {
            self->finish("the pill check did not finish within 60 s (step " + std::to_string(int(self->step)) +
                         "; idle " + self->idle_json + "; listening " + self->listening_text + ")");
            return G_SOURCE_REMOVE;
        }
        if (self->evaluating) return G_SOURCE_CONTINUE;
        // The main view is looked up once and cached; until it exists nothing else runs.
        if (!self->main && !(self->main = find_main_view())) return G_SOURCE_CONTINUE;
        switch (self->step) {
            case Step::Dashboard: self->evaluate(self->main, kDashboardUp); break;
            case Step::WaitPill:
                // No script here, so evaluating stays false and the lookup repeats every 200 ms
                // until the pill's view appears.
                if ((self->pill = find_view_with("window=dictation-pill"))) self->step = Step::Idle;
                break;
            case Step::Idle: self->evaluate(self->pill, kPillIdle); break;
            case Step::Listening:
                // Announced again until seen: the pill's page may still be
                // subscribing when the first announcement goes out.
                fire(self->main, kAnnounceListening);
                // Only this evaluation reports back; the announcement before it is
                // fire-and-forget.
                self->evaluate(self->pill, kPillListening);
                break;
            case Step::Done: break;
        }
        return G_SOURCE_CONTINUE;
    }

    static void on_result(GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<PillCheck*>(data);
        self->evaluating = false;
        // Errors are not collected; a failed evaluation yields no value, counts as not truthy and
        // leaves the step to be retried.
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        // Truthy means a value that is not null, undefined or false; a string, even an empty one,
        // passes.
        const bool truthy = value && !jsc_value_is_null(value) && !jsc_value_is_undefined(value) &&
                            (!jsc_value_is_boolean(value) || jsc_value_to_boolean(value));
        std::string text;
        // Only string results fill text; the Dashboard probe's true leaves it empty.
        if (truthy && jsc_value_is_string(value)) {
            gchar* raw = jsc_value_to_string(value);
            text = raw;
            g_free(raw);
        }
        if (value) g_object_unref(value);
        // Returning here after evaluating was cleared makes the next tick repeat the same step.
        if (!truthy) return;
        switch (self->step) {
            case Step::Dashboard:
                // Enabling is sent once, right after the heading is seen.
                fire(self->main, kEnableDictation);
                self->step = Step::WaitPill;
                break;
            case Step::Idle:
                // Looked at again until it settles: under load the first look can
                // come before the page's styles and translations are in.
                self->idle_json = text;
                if (!idle_settled(text)) break;
                // First announcement; the Listening step repeats it on every tick until the pill
                // shows it.
                fire(self->main, kAnnounceListening);
                self->step = Step::Listening;
                break;
            case Step::Listening:
                self->listening_text = text;
                // A substring check, so text such as "Listening…" also passes.
                if (text.find("Listening") == std::string::npos) break;
                self->finish();
                break;
            default: break;
        }
    }
};

TEST(DictationPillScreen, TheOverlayPageIsTransparentAndFollowsTheSession) {
    // Skips rather than fails when the built page is missing.
    if (!std::filesystem::exists(built_page_folder() / "index.html")) GTEST_SKIP() << "the page is not built";
    prepare_gtk_environment();
    TempDir root("velmaris-pill-screen");

    PillCheck check;
    // Added to the default main context before the program starts, so it runs only while that
    // context is iterated during the run below.
    const guint ticks = g_timeout_add(200, PillCheck::tick, &check);
    const int code = run_program_with_page(root.path());
    g_source_remove(ticks);
    EXPECT_EQ(code, 0);
    // Checked after the exit code so a timeout's reason is shown.
    ASSERT_EQ(check.failure, "");
    // On success idle_json holds the settled look, since the Idle step advances only once
    // idle_settled accepts it.
    const auto idle = core::Json::parse(check.idle_json);
    // Idle: nothing drawn, both backgrounds transparent, none of the main window's frame.
    EXPECT_EQ(idle.at("children").get<int>(), 0);
    EXPECT_EQ(idle.at("backgrounds"), core::Json::array({"rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"}));
    EXPECT_EQ(idle.at("frame").get<int>(), 0);
    EXPECT_NE(check.listening_text.find("Listening"), std::string::npos) << check.listening_text;
}

}  // namespace
}  // namespace velmaris::testing
