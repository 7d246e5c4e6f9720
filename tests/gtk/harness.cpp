/*
 * Builds a real application on the GTK backend for tests, and sets up the process-wide environment
 * it needs: a private session bus, an optional private Xvfb display, and variables for GTK and
 * WebKit. GtkAppHarness roots the program's paths in a temporary folder and puts a stub xdg-open
 * first on PATH. It then creates the App with four test commands and connects the bridge. Pages
 * report through fixture_report into reports_, and wait_report pumps the default GLib main context
 * until a matching report not yet taken appears, marking it in consumed_. The destructor closes
 * every window and waits for the runtime to go idle before the members are torn down.
 */
#include "harness.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sqlite3.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "core/process.hpp"
#include "core/runtime.hpp"
#include "framework/gtk/facilities.hpp"
#include "lib/app_config.hpp"

namespace velmaris::testing {
namespace {

namespace fs = std::filesystem;
using core::Json;

// Names and modes handed to AppOptions; the constructor attaches a handler under each of these
// exact names, so adding a command here needs a matching attach.
constexpr framework::CommandName kTestCommands[] = {
    {"fixture_report", framework::CommandMode::Sync},
    {"echo", framework::CommandMode::Async},
    {"sync_add", framework::CommandMode::Sync},
    {"fails", framework::CommandMode::Async},
};

}  // namespace

namespace {

// A dbus-daemon for this process alone, ended with the process.
void start_private_session_bus() {
    // Both statics live for the whole process, so a second call returns at once and the daemon
    // ends only through the atexit handler below.
    static std::optional<core::Child> daemon;
    static TempDir folder("velmaris-bus");
    if (daemon) return;
    const auto socket = folder / "bus";
    core::SpawnOptions options;
    options.stdout_mode = core::Stdio::Null;
    options.stderr_mode = core::Stdio::Null;
    // --nofork keeps the daemon itself as the tracked child, so kill(SIGTERM) at exit reaches the
    // real bus process; its socket lives inside the temporary folder.
    auto started = core::Child::start(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket.string()}, options);
    if (!started) throw std::runtime_error(started.error().message);
    daemon.emplace(std::move(*started));
    const std::string address = "unix:path=" + socket.string();
    // Ready once a client can really connect (the socket file exists a moment before).
    const auto accepts = [&] {
        if (!fs::exists(socket)) return false;
        // A throwaway client connection that authenticates as a bus client; it is closed and
        // released at once, only its success matters.
        GDBusConnection* probe = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!probe) return false;
        g_dbus_connection_close_sync(probe, nullptr, nullptr);
        g_object_unref(probe);
        return true;
    };
    // Gives the daemon up to 5 s, pumping the main loop between probes.
    if (!pump_until(accepts, std::chrono::seconds(5))) throw std::runtime_error("the private dbus-daemon did not start");
    // Set only after the bus accepts clients, so every later session-bus lookup in this process
    // reaches a live daemon.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    std::atexit([] {
        // The session bus connection would end the process with SIGTERM when its bus goes away.
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_object_unref(bus);
        }
        (void)daemon->kill(SIGTERM);
    });
}

}  // namespace

// Display numbers start at 100 + pid % 400 to spread parallel test processes apart; e.g. pid 12345
// starts at 445 and climbs toward 999, skipping any number with a lock file or socket. Returns
// early if a server was already started or GTK already has a display.
void use_private_x_server() {
    static std::optional<core::Child> server;
    if (server || gdk_display_get_default()) return;
    for (int number = 100 + ::getpid() % 400; number < 1000; ++number) {
        if (fs::exists(fmt::format("/tmp/.X{}-lock", number)) || fs::exists(fmt::format("/tmp/.X11-unix/X{}", number)))
            continue;
        core::SpawnOptions options;
        options.stdout_mode = core::Stdio::Null;
        options.stderr_mode = core::Stdio::Null;
        auto started = core::Child::start(
            {"Xvfb", fmt::format(":{}", number), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, options);
        if (!started) throw std::runtime_error(started.error().message);
        const auto socket = fmt::format("/tmp/.X11-unix/X{}", number);
        const bool up =
            pump_until([&] { return fs::exists(socket) || started->wait(std::chrono::milliseconds(1)).has_value(); },
                       std::chrono::seconds(5));
        // Without a socket, the attempt is abandoned and the next number is tried.
        if (!up || !fs::exists(socket)) continue;  // lost the race for this number
        server.emplace(std::move(*started));
        setenv("DISPLAY", fmt::format(":{}", number).c_str(), 1);
        std::atexit([] { (void)server->kill(SIGTERM); });
        return;
    }
    throw std::runtime_error("no free X display number");
}

// The bus starts first so that any GIO or GTK connection made afterwards reads the private
// DBUS_SESSION_BUS_ADDRESS; each setenv overwrites a value already present.
void prepare_gtk_environment() {
    start_private_session_bus();
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    setenv("GTK_USE_PORTAL", "0", 1);
}

fs::path fixture_page_folder() {
    // VELMARIS_SOURCE_DIR takes precedence; otherwise the folder is resolved beside the path this
    // file was compiled from.
    if (const char* source = std::getenv("VELMARIS_SOURCE_DIR")) return fs::path(source) / "tests" / "gtk" / "fixtures";
    return fs::path(__FILE__).parent_path() / "fixtures";
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before each iteration, so one that already holds returns true
    // without pumping; the deadline is checked only after it fails.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // A non-blocking iteration returns false when nothing was dispatched; the 2 ms sleep then
        // keeps the loop from spinning.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool run_sql_on_file(const fs::path& database, const std::string& statements) {
    sqlite3* db = nullptr;
    // sqlite3_open can hand back a handle even when it fails, hence the close on this path as
    // well.
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << database << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    // sqlite3_exec runs every semicolon-separated statement in turn and stops at the first error.
    const bool ok = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok) ADD_FAILURE() << "storing failed: " << (error ? error : "?");
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

void pump_for(std::chrono::milliseconds duration) {
    // The condition never holds, so this always runs for the full duration.
    pump_until([] { return false; }, duration);
}

std::vector<std::string> GtkAppHarness::opened_links() const {
    std::vector<std::string> links;
    // A missing file, meaning no link was opened yet, yields an empty list; lines keep the order
    // the stub appended them.
    std::istringstream lines(std::filesystem::exists(root_ / "bin" / "opened") ? read_file(root_ / "bin" / "opened")
                                                                               : "");
    for (std::string line; std::getline(lines, line);) links.push_back(line);
    return links;
}

framework::AppConfig program_config() {
    core::DeploymentSettings deployment;
    deployment.identifier = "app.velmaris.gtktest";
    // Only the identifier is set; everything else comes from build_app_config.
    return shell::build_app_config(deployment);
}

GtkAppHarness::GtkAppHarness(std::optional<framework::AppConfig> config) : root_("velmaris-gtk") {
    prepare_gtk_environment();
    // Links the page opens land in a file instead of a real browser.
    write_file(root_ / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
    // owner_all replaces the permission bits with read, write and execute for the owner, so the
    // script can run.
    fs::permissions(root_ / "bin" / "xdg-open", fs::perms::owner_all);
    // Prepended so the stub is found before any system xdg-open.
    setenv("PATH", ((root_ / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
    setenv("VELMARIS_PAGE_DIR", fixture_page_folder().c_str(), 1);
    auto app_config = config ? std::move(*config) : program_config();
    // All program folders live under root_, separated by the identifier.
    auto paths = core::Paths::rooted_at(root_.path(), app_config.identifier);
    auto facilities = framework::gtk::make_gtk_facilities(app_config, paths);
    if (!facilities) throw std::runtime_error(facilities.error().message);
    framework::AppOptions options{std::move(app_config), std::move(paths), kTestCommands,
                                  [](std::function<void()> task) { core::runtime().spawn(std::move(task)); }};
    app_ = std::make_unique<framework::App>(std::move(options), std::move(*facilities));
    auto& commands = app_->commands();
    (void)commands.attach("fixture_report", [this](framework::Invocation& in) -> core::Status {
        // Reports are appended in arrival order; a missing tag or data argument makes VEL_TRY
        // return that error and nothing is stored.
        reports_.push_back({in.window_label(), VEL_TRY(in.arg<std::string>("tag")), VEL_TRY(in.arg<Json>("data"))});
        return core::ok();
    });
    (void)commands.attach("echo", [](framework::Invocation& in) { return in.arg<Json>("value"); });
    (void)commands.attach("sync_add", [](framework::Invocation& in) -> core::Result<int> {
        // e.g. a = 2, b = 3 returns 5; a missing or non-integer argument returns its error
        // instead.
        return VEL_TRY(in.arg<int>("a")) + VEL_TRY(in.arg<int>("b"));
    });
    (void)commands.attach("fails", [](framework::Invocation&) -> core::Status {
        // Always fails with a fixed message, giving tests a command whose error path they can
        // observe.
        return core::fail("Failed to start recording: no microphone");
    });
    // Kept in a member so the bridge stays connected for the harness's lifetime.
    bridge_ = framework::connect_bridge(*app_);
}

GtkAppHarness::~GtkAppHarness() {
    // Closing happens first, then 50 ms of pumping lets the close handlers run, then up to 2 s for
    // runtime tasks. After that, members are destroyed in reverse order: bridge_ before app_, and
    // the temporary folder last.
    for (const auto& label : app_->windows().labels())
        if (auto window = app_->windows().get(label)) (void)window->close();
    pump_for(std::chrono::milliseconds(50));
    core::runtime().wait_idle(std::chrono::seconds(2));
}

std::shared_ptr<framework::Window> GtkAppHarness::open_window(const std::string& label, const std::string& url,
                                                              bool visible) {
    framework::WindowConfig config;
    config.label = label;
    config.url = url;
    config.title = label;
    // Fixed 640 by 400 size, titled with the label.
    config.width = 640;
    config.height = 400;
    config.visible = visible;
    auto window = app_->windows().create(config);
    if (!window) throw std::runtime_error(window.error().message);
    // Blocks until the page in this window reports ready; on timeout the window stays open and an
    // exception is thrown.
    if (!wait_report("ready", label)) throw std::runtime_error("the page of " + label + " never reported ready");
    return *window;
}

void GtkAppHarness::run_script(const std::string& label, const std::string& script) {
    // An unknown label is silently ignored and the script's result is discarded.
    if (auto window = app_->windows().get(label)) (void)window->eval(script);
}

std::optional<PageReport> GtkAppHarness::wait_report(const std::string& tag, const std::string& window,
                                                     std::chrono::milliseconds timeout) {
    std::optional<PageReport> found;
    pump_until(
        [&] {
            // consumed_ grows to match reports_ on every check, new entries starting as not taken.
            consumed_.resize(reports_.size(), false);
            // Scanning from index 0 returns the oldest match; e.g. two "ready" reports from one
            // window are handed out one per call, in order. On timeout nothing is marked and
            // nullopt is returned.
            for (std::size_t i = 0; i < reports_.size(); ++i) {
                const auto& r = reports_[i];
                if (consumed_[i] || r.tag != tag || (!window.empty() && r.window != window)) continue;
                consumed_[i] = true;
                found = r;
                return true;
            }
            return false;
        },
        timeout);
    return found;
}

}  // namespace velmaris::testing
