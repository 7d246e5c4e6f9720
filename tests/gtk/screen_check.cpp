/*
 * Opens the real program on the built page with a signed-in session and checks one screen in its
 * main window. check_screen starts a 200 ms timer that drives a Check through three steps: it
 * waits for the dashboard heading, navigates to the route and runs the caller's setup script, then
 * polls the screen's probe until its heading appears. It then snapshots the view and counts dark
 * pixels in the heading's box. SignedInSession signs in against a fake platform before the run,
 * writes auth.json, and injects a deployment script into every web view as it is added to its
 * window. Check::finish raises SIGTERM so that shell::run returns, and check_screen returns the
 * collected result.
 */
#include "screen_check.hpp"

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <fmt/format.h>

#include <fstream>

#include "framework/gtk/facilities.hpp"
#include "harness.hpp"
#include "lib/run.hpp"
#include "net/http_client.hpp"

namespace velmaris::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Goes to the route through the router (a history entry and its popstate) and
// starts collecting the page's uncaught failures.
std::string navigate_script(const std::string& route) {
    // The route goes through Json::dump, so it becomes a quoted JavaScript string literal with its
    // quotes escaped. The error and rejection listeners are installed before pushState, so
    // failures raised while the new screen renders are collected.
    return fmt::format(R"((() => {{
  window.__screenProblems = [];
  addEventListener('error', (e) => window.__screenProblems.push(String(e.message)));
  addEventListener('unhandledrejection', (e) => window.__screenProblems.push(String(e.reason)));
  history.pushState({{}}, '', {});
  dispatchEvent(new PopStateEvent('popstate'));
  return true;
}})())",
                       core::Json(route).dump());
}

// The probe returns null, which object_of treats as not ready, while no h1's trimmed text equals
// the heading, the body text lacks ready_text, or an element marked data-update-cover is present.
// Otherwise it returns the heading's box, whether it is shown, and the problems collected by
// navigate_script.
std::string probe_script(const std::string& heading, const std::string& ready_text = "") {
    return fmt::format(R"((() => {{
  const heading = Array.from(document.querySelectorAll('h1')).find((h) => h.textContent.trim() === {});
  if (!heading || !document.body.innerText.includes({}) || document.querySelector('[data-update-cover]')) return null;
  const box = heading.getBoundingClientRect();
  const style = getComputedStyle(heading);
  return {{ text: document.body.innerText, path: location.pathname, x: box.left, y: box.top, width: box.width,
           height: box.height, shown: style.visibility === 'visible' && style.display !== 'none' && Number(style.opacity) > 0,
           viewHeight: innerHeight, problems: window.__screenProblems || [] }};
}})())",
                       core::Json(heading).dump(), core::Json(ready_text).dump());
}

// Check is shared by the timer and the WebKit callbacks through a raw pointer, so it must outlive
// both. The deadline is fixed when the Check is constructed, 40 s before the run gives up.
struct Check {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 40s;
    std::string dashboard_probe = probe_script("Dashboard");
    std::string navigate;
    std::string before_probe;
    std::string screen_probe;
    // The step only moves forward. Dashboard becomes Navigated in on_probe, and Navigated becomes
    // Probing in on_navigated.
    enum class Step { Dashboard, Navigated, Probing } step = Step::Dashboard;
    WebKitWebView* view = nullptr;
    // While a script or snapshot is in flight, tick skips its turn, so at most one evaluation runs
    // at a time.
    bool evaluating = false;
    ScreenResult result;

    // An empty reason means success. Callers read result.failure after the program's run returns.
    void finish(std::string why = {}) {
        result.failure = std::move(why);
        std::raise(SIGTERM);  // the run loop ends with 0, as on a desktop logout
    }

    void evaluate(const std::string& script, GAsyncReadyCallback done) {
        evaluating = true;
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, done, this);
    }

    // tick runs every 200 ms. While the step is Navigated, evaluating stays true, so the screen
    // probe is only sent once on_navigated has cleared it.
    static gboolean tick(gpointer data) {
        auto* self = static_cast<Check*>(data);
        if (std::chrono::steady_clock::now() > self->deadline) {
            self->finish(self->step == Step::Dashboard ? "the dashboard did not appear within 40 s"
                                                       : "the screen's heading did not appear within 40 s");
            return G_SOURCE_REMOVE;
        }
        if (self->evaluating) return G_SOURCE_CONTINUE;
        // The view is looked up lazily, because the main window may not exist yet on the first
        // ticks.
        if (!self->view && !(self->view = find_main_view())) return G_SOURCE_CONTINUE;
        self->evaluate(self->step == Step::Dashboard ? self->dashboard_probe : self->screen_probe, on_probe);
        return G_SOURCE_CONTINUE;
    }

    // Only an object result counts. A null from the probe, a failed evaluation, or a non-object
    // all give nullopt, so the caller keeps waiting.
    static std::optional<core::Json> object_of(GObject* view, GAsyncResult* result) {
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        std::optional<core::Json> out;
        if (value && jsc_value_is_object(value)) {
            gchar* json = jsc_value_to_json(value, 0);
            out = core::Json::parse(json);
            g_free(json);
        }
        if (value) g_object_unref(value);
        return out;
    }

    static void on_probe(GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Check*>(data);
        auto found = object_of(view, result);
        // Not ready yet: clearing the flag lets the next tick send the same probe again.
        if (!found) {
            self->evaluating = false;
            return;
        }
        if (self->step == Step::Dashboard) {
            self->step = Step::Navigated;
            // Navigation and the caller's setup run in one evaluation. The trailing true gives the
            // evaluation a simple final value, and on_navigated ignores its result anyway.
            self->evaluate(self->navigate + ";" + self->before_probe + ";true", on_navigated);
            return;
        }
        self->result.probe = std::move(found);
        // evaluating stays true from here on, so no further probes run while the snapshot is taken
        // and the program ends.
        webkit_web_view_get_snapshot(self->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                     on_snapshot, self);
    }

    static void on_navigated(GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Check*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (value) g_object_unref(value);
        self->step = Step::Probing;
        self->evaluating = false;
    }

    static void on_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Check*>(data);
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (!surface) {
            self->finish(std::string("no snapshot of the view: ") + (error ? error->message : "unknown error"));
            if (error) g_error_free(error);
            return;
        }
        // The probe's x, y, width and height select the region to count, so the snapshot must be
        // taken after the probe that produced them.
        self->result.dark_pixels = count_dark_pixels(surface, *self->result.probe);
        cairo_surface_write_to_png(surface, self->result.snapshot_file.c_str());
        cairo_surface_destroy(surface);
        self->finish();
    }
};

}  // namespace

// The surface is read as rows of 32-bit premultiplied ARGB words. cairo_surface_flush makes
// pending drawing visible in the data before it is read.
int count_dark_pixels(cairo_surface_t* surface, const core::Json& box) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    // The box is truncated and clamped to the surface, and one extra column and row cover the
    // fractional edge. For example, x 10.7 with width 100.2 gives left 10 and right min(width,
    // 111), so columns 10 to 110 are counted.
    const int left = std::max(0, static_cast<int>(box.at("x").get<double>()));
    const int top = std::max(0, static_cast<int>(box.at("y").get<double>()));
    const int right = std::min(width, left + static_cast<int>(box.at("width").get<double>()) + 1);
    const int bottom = std::min(height, top + static_cast<int>(box.at("height").get<double>()) + 1);
    int dark = 0;
    for (int y = top; y < bottom; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = left; x < right; ++x) {
            const std::uint32_t p = row[x];  // premultiplied ARGB
            const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff, a = p >> 24;
            // A pixel counts as dark only if it is nearly opaque (alpha above 200) and every
            // colour channel is below 110. This keeps faint, partly transparent pixels from
            // counting.
            if (a > 200 && std::max({r, g, b}) < 110) ++dark;
        }
    }
    return dark;
}

// Returns the first visible toplevel whose direct child is a WebKitWebView with a loaded URI and
// no window query. If none is found, it returns null and tick tries again later.
WebKitWebView* find_main_view() {
    GList* toplevels = gtk_window_list_toplevels();
    WebKitWebView* found = nullptr;
    for (GList* item = toplevels; item && !found; item = item->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
        if (!child || !WEBKIT_IS_WEB_VIEW(child) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
        const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child));
        // The overlays load the page with a window query; the main window does not.
        if (uri && std::string_view(uri).find("window=") == std::string_view::npos) found = WEBKIT_WEB_VIEW(child);
    }
    // Only the list is freed here; the windows it names are left alone.
    g_list_free(toplevels);
    return found;
}

namespace {
// The same key is given to the fake platform, sent in the sign-in header, and placed in the page's
// deployment script, so all three agree.
constexpr const char* kPublishableKey = "pk_test_51c7a08e2b94f6d3c0e7a518";
}  // namespace

SignedInSession::SignedInSession(framework::AppConfig& config, const core::Paths& paths, core::Json user) {
    core::Json account = {{"email", "sam@example.test"}, {"password", "Signed-In-7"}, {"id", "41"},
                          {"unique_id", "u-41"}, {"name", "Sam"}};
    // The caller's user fields override the default account, and the merged account is the only
    // user the fake platform knows.
    account.update(user);
    cloud_.enable_platform({{"api_key", kPublishableKey}, {"users", core::Json::array({account})}});
    const auto base = cloud_.base_url();

    // The sign-in of the earlier session, over the platform's own protocol.
    net::HttpClient client;
    const auto answer = client.send({.method = net::Method::Post,
                                     .url = base + "/auth/sign_in",
                                     .headers = {{"Content-Type", "application/json"}, {"x-api-key", kPublishableKey}},
                                     .body = core::Json{{"email", account["email"]}, {"password", account["password"]}}.dump()});
    // A refused or unreachable sign-in throws, so no run starts without a session.
    if (!answer || !answer->ok()) throw std::runtime_error("the fake platform refused the sign-in");
    const auto grant = core::Json::parse(answer->body);
    const auto& attributes = grant["data"]["attributes"];
    const auto& auth = grant["meta"]["auth"];
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    core::Json stored_user = {{"id", attributes["id"]},       {"uniqueId", attributes["unique_id"]},
                              {"email", attributes["email"]}, {"name", attributes["name"]},
                              {"confirmedAt", attributes["confirmed_at"]}, {"status", "active"},
                              {"provider", "email"},          {"uid", attributes["email"]}};
    if (attributes.contains("role_id")) stored_user["roleId"] = attributes["role_id"];
    const auto data = *paths.app_data_dir();
    fs::create_directories(data);
    // The expiry is stored as absolute milliseconds. For example, an expires_in of 3600 becomes
    // now plus 3,600,000 ms.
    std::ofstream(data / "auth.json") << core::Json{{"accessToken", auth["access_token"]},
                                                    {"refreshToken", auth["refresh_token"]},
                                                    {"expiresAt", now_ms + auth["expires_in"].get<long long>() * 1000},
                                                    {"user", stored_user}}
                                             .dump();

    // Without the platform's base URL in connect-src, the page's requests to the fake platform
    // would fall outside the policy.
    for (auto& directive : config.csp)
        if (directive.name == "connect-src") directive.sources.push_back(base);
    setenv("VELMARIS_DEPLOY_CLOUD_API_BASE", base.c_str(), 1);
    deployment_script_ = fmt::format(
        "window.__VELMARIS_DEPLOYMENT__ = {};",
        core::Json{{"backendUrl", base}, {"authUrl", base}, {"aiUrl", base + "/ai"}, {"publishableKey", kPublishableKey},
                   {"crashDsn", ""}}
            .dump());
    // Every web view is put in its window before it loads its page.
    static const gpointer container_class = g_type_class_ref(GTK_TYPE_CONTAINER);
    (void)container_class;
    hook_ = g_signal_add_emission_hook(g_signal_lookup("add", GTK_TYPE_CONTAINER), 0, on_container_add, this, nullptr);
}

SignedInSession::~SignedInSession() {
    // Removing the hook and the variable keeps later runs in the same test process from seeing
    // this session.
    g_signal_remove_emission_hook(g_signal_lookup("add", GTK_TYPE_CONTAINER), hook_);
    unsetenv("VELMARIS_DEPLOY_CLOUD_API_BASE");
}

gboolean SignedInSession::on_container_add(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
    auto* self = static_cast<SignedInSession*>(data);
    // values[0] holds the emitting container and values[1] the added widget, so a hint with a
    // single value has no child to check.
    auto* child = count > 1 ? static_cast<GObject*>(g_value_get_object(&values[1])) : nullptr;
    if (child && WEBKIT_IS_WEB_VIEW(child)) {
        WebKitUserScript* script =
            webkit_user_script_new(self->deployment_script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(child)),
                                               script);
        webkit_user_script_unref(script);
    }
    // An emission hook that returns FALSE is removed, so TRUE keeps injecting into every later web
    // view.
    return TRUE;  // stay for the next window
}

int run_program_with_page(const fs::path& root) {
    const auto page = built_page_folder();
    setenv("VELMARIS_PAGE_DIR", page.c_str(), 1);
    auto config = program_config();
    const auto paths = core::Paths::rooted_at(root, config.identifier);
    // The session must stay alive for the whole run, because its hook and its environment variable
    // are needed until shell::run returns.
    SignedInSession session(config, paths);
    return shell::run({{"velmaris"}, root.string(), std::move(config), paths, framework::gtk::make_gtk_facilities});
}

fs::path built_page_folder() {
    if (const char* source = std::getenv("VELMARIS_SOURCE_DIR")) return fs::path(source) / "ui" / "dist";
    // The fallback climbs three levels from this source file (file, gtk, tests) to the source
    // root, then goes to ui/dist.
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "ui" / "dist";
}

ScreenResult check_screen(const std::string& route, const std::string& heading, const std::string& ready_text,
                          const std::string& before_probe) {
    prepare_gtk_environment();
    TempDir root("velmaris-screen");

    Check check;
    check.navigate = navigate_script(route);
    check.before_probe = before_probe;
    check.screen_probe = probe_script(heading, ready_text);
    // For "/school-mode" the snapshot is named velmaris-screen-school-mode.png in the temporary
    // folder.
    std::string name = route.substr(1);
    check.result.snapshot_file = fs::temp_directory_path() / ("velmaris-screen-" + name + ".png");
    // The timer is added before the run, so it fires inside the program's own main loop. It is
    // removed after the run, because check is about to go out of scope.
    const guint ticks = g_timeout_add(200, Check::tick, &check);

    check.result.exit_code = run_program_with_page(root.path());
    g_source_remove(ticks);
    return check.result;
}

}  // namespace velmaris::testing
