// Opens one screen of the real built page in the program's own window and
// looks at it through the web view: once the dashboard is up, the page is sent
// to the screen's route, then its heading is looked for (the page's text read
// by a script, the heading's pixels in a snapshot of the view) together with
// any failure the page threw meanwhile.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <cairo.h>
#include <webkit2/webkit2.h>

#include "core/json.hpp"
#include "core/paths.hpp"
#include "fakes/cloud_api.hpp"
#include "framework/app_config.hpp"

namespace velmaris::testing {

struct ScreenResult {
    int exit_code = -1;
    std::string failure;          // empty when the check ran to its end
    std::optional<core::Json> probe;  // {text, shown, x, y, width, height, viewHeight, problems}
    int dark_pixels = -1;         // heading text pixels in the snapshot
    std::filesystem::path snapshot_file;
};

// A user signed in as after an earlier session, for a program run: the fake
// account platform and cloud API serve on 127.0.0.1, the user signed in there
// once and the grant sits in the data folder's auth.json, so the page restores
// the session at start. The page is handed the platform's addresses the way a
// deployment gives them (window.__VELMARIS_DEPLOYMENT__, set before every
// document of the program's web views), its content policy admits the fake,
// and the core's cloud requests go to it. `user` adds to the account
// ({"role_id": 2}: a developer). One at a time.
class SignedInSession {
public:
    SignedInSession(framework::AppConfig& config, const core::Paths& paths, core::Json user = core::Json::object());
    ~SignedInSession();
    SignedInSession(const SignedInSession&) = delete;
    SignedInSession& operator=(const SignedInSession&) = delete;
    fakes::CloudApi& cloud() { return cloud_; }

private:
    fakes::CloudApi cloud_;
    std::string deployment_script_;
    unsigned long hook_ = 0;
    static gboolean on_container_add(GSignalInvocationHint*, guint count, const GValue* values, gpointer data);
};

// `route` is the page path ("/action-items"); `heading` the exact text of its h1,
// looked for once the page's text holds `ready_text`; `before_probe` a script
// run in the page once with the navigation.
ScreenResult check_screen(const std::string& route, const std::string& heading, const std::string& ready_text,
                          const std::string& before_probe = "");

std::filesystem::path built_page_folder();

// Runs the program's own `run` on the built page with its data under `root`
// and a user signed in, until something in its main loop ends it; answers its
// exit code.
int run_program_with_page(const std::filesystem::path& root);

// The visible web view of the main window (not an overlay), or null.
WebKitWebView* find_main_view();

// Text pixels (dark grey on the light background) of a snapshot inside the box {x, y, width, height}.
int count_dark_pixels(cairo_surface_t* surface, const core::Json& box);

}  // namespace velmaris::testing
