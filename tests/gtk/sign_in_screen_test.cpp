// The sign-in screen in the program's own window with the real built page:
// on a fresh installation nobody is signed in, so the sign-in dialog must be
// over the first screen, with its fields, in the web view itself.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <optional>

#include "core/json.hpp"
#include "framework/gtk/facilities.hpp"
#include "harness.hpp"
#include "lib/run.hpp"

namespace velmaris::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The dialog as the page lays it out, or null until it is there.
constexpr const char* kDialogProbe = R"((() => {
  const dialog = document.querySelector('[data-auth-modal="signin"]');
  if (!dialog) return null;
  const box = dialog.getBoundingClientRect();
  const labels = Array.from(dialog.querySelectorAll('label')).map((l) => l.textContent.trim());
  const button = Array.from(dialog.querySelectorAll('button')).find((b) => b.textContent.trim() === 'Sign In');
  return { title: dialog.querySelector('h2')?.textContent ?? '', labels,
           inputs: dialog.querySelectorAll('input').length, button: Boolean(button),
           inView: box.width > 200 && box.left >= 0 && box.top >= 0 && box.bottom <= innerHeight,
           opacity: Number(getComputedStyle(dialog).opacity) };
})())";

// Polls the page until the sign-in dialog is fully faded in, then ends the run; the 30 s deadline
// covers the whole wait.
struct SignInProbe {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 30s;
    WebKitWebView* view = nullptr;
    // True while an evaluation is pending, so polls never overlap.
    bool waiting = false;
    std::optional<core::Json> dialog;
    std::string failure;

    // An empty reason means the dialog was seen; SIGTERM ends the program's run so shell::run
    // returns.
    void end(std::string why = {}) {
        failure = std::move(why);
        std::raise(SIGTERM);
    }

    // Takes the first visible toplevel window whose direct child is a web view; a view nested
    // deeper inside a window is not found.
    static WebKitWebView* visible_web_view() {
        WebKitWebView* view = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr && view == nullptr; w = w->next) {
            if (!gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
            if (GtkWidget* inner = gtk_bin_get_child(GTK_BIN(w->data)); inner && WEBKIT_IS_WEB_VIEW(inner))
                view = WEBKIT_WEB_VIEW(inner);
        }
        g_list_free(windows);
        return view;
    }

    // The deadline is checked before anything else, so a page that never loads still ends the run
    // with a failure.
    static gboolean poll(gpointer data) {
        auto& probe = *static_cast<SignInProbe*>(data);
        if (std::chrono::steady_clock::now() > probe.deadline) {
            probe.end("the sign-in dialog did not appear within 30 s");
            return G_SOURCE_REMOVE;
        }
        if (!probe.waiting && (probe.view || (probe.view = visible_web_view()))) {
            probe.waiting = true;
            webkit_web_view_evaluate_javascript(probe.view, kDialogProbe, -1, nullptr, nullptr, nullptr, answered, data);
        }
        return G_SOURCE_CONTINUE;
    }

    // waiting is cleared first so that an error, a null answer or a dialog still fading all lead
    // to a fresh probe on the next poll.
    static void answered(GObject* view, GAsyncResult* result, gpointer data) {
        auto& probe = *static_cast<SignInProbe*>(data);
        probe.waiting = false;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (value == nullptr) return;
        if (jsc_value_is_object(value)) {
            gchar* json = jsc_value_to_json(value, 0);
            auto found = core::Json::parse(json);
            g_free(json);
            // Wait for the fade-in to end before judging it.
            if (found.at("opacity").get<double>() >= 1.0) {
                probe.dialog = std::move(found);
                probe.end();
            }
        }
        g_object_unref(value);
    }
};

TEST(SignInScreen, FreshInstallationShowsTheSignInDialogInTheRealWindow) {
    // Three levels above this source file is the source root, where the page is built into
    // ui/dist; VELMARIS_SOURCE_DIR overrides that root.
    fs::path page = fs::path(__FILE__).parent_path().parent_path().parent_path() / "ui" / "dist";
    if (const char* source = std::getenv("VELMARIS_SOURCE_DIR")) page = fs::path(source) / "ui" / "dist";
    if (!fs::exists(page / "index.html")) GTEST_SKIP() << "the page is not built: " << page;
    prepare_gtk_environment();
    TempDir root("velmaris-sign-in-screen");
    setenv("VELMARIS_PAGE_DIR", page.c_str(), 1);

    SignInProbe probe;
    const guint source = g_timeout_add(200, SignInProbe::poll, &probe);
    auto config = program_config();
    const auto paths = core::Paths::rooted_at(root.path(), config.identifier);
    // No session is set up and the data folder is a new temporary one, so nobody is signed in when
    // the program starts.
    const int code = shell::run({{"velmaris"}, root.path().string(), std::move(config), paths,
                                 framework::gtk::make_gtk_facilities});
    g_source_remove(source);

    EXPECT_EQ(code, 0);
    ASSERT_EQ(probe.failure, "");
    ASSERT_TRUE(probe.dialog);
    const auto& dialog = *probe.dialog;
    EXPECT_EQ(dialog.at("title").get<std::string>(), "Sign in to Velmaris");
    // Compared as an ordered array, so Email must come before Password.
    EXPECT_EQ(dialog.at("labels"), core::Json::array({"Email", "Password"}));
    EXPECT_EQ(dialog.at("inputs").get<int>(), 2);
    EXPECT_TRUE(dialog.at("button").get<bool>());
    // inView requires a width over 200 and the dialog inside the view's left, top and bottom
    // edges; the right edge is not checked.
    EXPECT_TRUE(dialog.at("inView").get<bool>());
}

}  // namespace
}  // namespace velmaris::testing
