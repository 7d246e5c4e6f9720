// A real application on the GTK backend for the gtk tests: GTK under the
// private X server of the test run, the fixture page of tests/gtk/fixtures,
// the bridge, and a few test commands. The fixture page reports through
// `fixture_report`; tests wait for those reports while the GTK loop runs.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "framework/app.hpp"
#include "framework/bridge.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::testing {

// Sets the variables GTK and WebKit need under Xvfb and gives the process a
// session bus of its own (tests run side by side on one X server and must
// not see each other's bus names); call before GTK starts.
void prepare_gtk_environment();
// For tests that drive the pointer: an X server of this process's own, so
// that tests running side by side cannot cover or move each other's windows.
// Only before GTK starts; later calls keep the display GTK uses.
void use_private_x_server();

// The folder of the fixture page.
std::filesystem::path fixture_page_folder();

// Runs the GTK main loop until `done` holds or the time is up; true when it held.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs SQL statements on a database file the running program has open
// (waiting up to 5 s for its lock); a failure is added to the test. For
// storing what a screen check needs to find.
bool run_sql_on_file(const std::filesystem::path& database, const std::string& statements);
// Runs the loop for a while.
void pump_for(std::chrono::milliseconds duration);

struct PageReport {
    std::string window;
    std::string tag;
    core::Json data;
};

class GtkAppHarness {
public:
    // `config` defaults to the program's own configuration (capabilities, CSP).
    explicit GtkAppHarness(std::optional<framework::AppConfig> config = std::nullopt);
    ~GtkAppHarness();

    framework::App& app() { return *app_; }
    const core::Paths& paths() const { return app_->paths(); }
    const std::filesystem::path& root() const { return root_.path(); }

    // Creates the window and waits until its page reported "ready".
    std::shared_ptr<framework::Window> open_window(const std::string& label, const std::string& url = "index.html",
                                                   bool visible = true);
    // Runs a script in the window's page (fixture.* is there).
    void run_script(const std::string& label, const std::string& script);
    // Waits for the oldest report not yet taken with `tag` from `window` (any window when empty).
    std::optional<PageReport> wait_report(const std::string& tag, const std::string& window = "",
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<PageReport> reports() const { return reports_; }
    // Links handed to the desktop's opener (a stub xdg-open records them).
    std::vector<std::string> opened_links() const;

private:
    TempDir root_;
    std::unique_ptr<framework::App> app_;
    std::shared_ptr<framework::Bridge> bridge_;
    std::vector<PageReport> reports_;
    std::vector<bool> consumed_;  // reports already handed to a test
};

// The configuration of the program, as the harness uses it.
framework::AppConfig program_config();

// JSON compared without regard to member order (the page's objects may reorder keys).
inline core::SortedJson unordered(const core::Json& value) {
    return core::SortedJson::parse(core::to_compact_text(value));
}

}  // namespace velmaris::testing
