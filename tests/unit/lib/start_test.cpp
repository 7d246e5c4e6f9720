/*
 * Tests the program's start-up from the first run loop to a clean exit. RunTest runs a first
 * instance in this process on a background thread, using the fixture's headless backend and a
 * temporary root. Each test waits for the run loop and main window to appear, then ends the
 * instance by requesting exit and joining the thread. Second-start and signal tests re-execute
 * this test binary, or a built program beside it, as a child. The child's environment points at
 * the same root and sets kChildMode, so only ProgramChild.Run does work there. The last test
 * checks that start_application sets the log filter to info before it asks for facilities.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "core/deployment.hpp"
#include "core/process.hpp"
#include "framework/headless/program.hpp"
#include "framework/single_instance.hpp"
#include "lib/run.hpp"
#include "support/log_capture.hpp"
#include "unit/lib/shell_fixture.hpp"

namespace velmaris::shell {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;

// ProgramChild.Run only checks that this variable is set; its value ("second" or "primary") is
// never read there.
constexpr const char* kChildMode = "VELMARIS_TEST_CHILD_MODE";
// The data folder is root/data/<identifier>, so the log and permission checks build their paths
// from this value.
constexpr const char* kIdentifier = "app.velmaris.starttest";

// Waits up to five seconds for `done`.
bool eventually(const std::function<bool()>& done) {
    // 500 tries with 10 ms sleeps make about five seconds; the extra check after the loop counts a
    // condition that became true during the last sleep.
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A first instance run in this process on its own thread, with the headless
// backend and every folder under a temporary root.
class RunTest : public testing::ShellTest {
protected:
    // The deployment file has to exist before start() loads it; child processes find the same file
    // through VELMARIS_DEPLOYMENT_FILE.
    RunTest() { testing::write_file(root / "deployment.json", std::string(R"({"identifier":")") + kIdentifier + "\"}"); }
    // A std::thread that is still joinable when destroyed calls std::terminate; stop() checks
    // joinable, so calling it from both TearDown and here is harmless.
    ~RunTest() override { stop(); }
    // The loop ends before the base waits for the background tasks.
    void TearDown() override {
        stop();
        ShellTest::TearDown();
    }

    void start() {
        auto deployment = core::load_deployment_settings(root / "deployment.json");
        ASSERT_TRUE(deployment);
        auto config = build_app_config(*deployment);
        // Kept in installed_ until the fixture is destroyed, and built before the thread starts,
        // so the run thread sees the test's seam overrides for its whole life.
        installed_ = std::make_unique<ScopedSeams>(seams);
        // Paths are rooted at the temporary root under the config's identifier; the facility
        // factory hands back the fixture backend's facilities, so the test can inspect the same
        // windows, tray and run loop the program uses.
        RunOptions options{{"velmaris"}, "/", config, core::Paths::rooted_at(root.path(), config.identifier),
                           [this](const framework::AppConfig&, const core::Paths&) -> core::Result<framework::Facilities> {
                               return backend.facilities();
                           }};
        // run's return value goes into exit_code_, which is read only after join() in stop(); if
        // the thread never started, stop() returns -1.
        loop_ = std::thread([this, options = std::move(options)]() mutable { exit_code_ = run(std::move(options)); });
    }
    bool wait_until_running() {
        // The loop can already be running before setup has made the main window, so both
        // conditions are required.
        return eventually([this] { return backend.run_loop->running() && main_window() != nullptr; });
    }
    int stop() {
        if (loop_.joinable()) {
            backend.run_loop->request_exit(0);
            loop_.join();
        }
        return exit_code_;
    }

    // What a second start gets: the same folders through the environment.
    std::map<std::string, std::string> child_environment(const std::string& mode) {
        // Every folder a child derives from its environment lies under the same root as the
        // in-process instance; kChildMode switches ProgramChild.Run on.
        return {{"HOME", (root / "home").string()},          {"XDG_DATA_HOME", (root / "data").string()},
                {"XDG_CONFIG_HOME", (root / "config").string()}, {"XDG_RUNTIME_DIR", (root / "runtime").string()},
                {"TMPDIR", (root / "tmp").string()},        {"VELMARIS_DEPLOYMENT_FILE", (root / "deployment.json").string()},
                {kChildMode, mode}};
    }

    std::thread loop_;
    int exit_code_ = -1;
    std::unique_ptr<ScopedSeams> installed_;
};

// The built program beside the test program when there is one; else this
// test program again, running ProgramChild.Run.
std::vector<std::string> second_start_command(const std::string& link) {
    std::error_code ec;
    // The path comes from the /proc link to this executable; if the read fails, ec absorbs the
    // error and self stays empty.
    const auto self = fs::read_symlink("/proc/self/exe", ec);
    // Two levels up from the binary: for example, build/tests/unit_tests leads to build/velmaris.
    const auto program = self.parent_path().parent_path() / "velmaris";
    if (fs::exists(program)) return {program.string(), link};
    // The filter makes the re-executed binary run only ProgramChild.Run; the link is passed as a
    // plain argument, which that test picks out by its "velmaris:" prefix.
    return {self.string(), "--gtest_filter=ProgramChild.Run", "--gtest_brief=1", link};
}

// Log records reached standard output (the log facility was set up).
bool has_log_lines(const std::string& output) { return output.find("][app_lib") != std::string::npos; }

// Stands for AppState: what the database set-up places in managed state.
struct PlacedBySetUp {};

// telemetry_queue_path stands for the end of the setup hook and start_detection_on_launch for the
// ready step; the mutex is needed because these seams run on the loop thread while the test thread
// reads order.
TEST_F(RunTest, ReadyComesAfterTheSetupHookWithTheMainWindowPresent) {
    std::vector<std::string> order;
    std::mutex mutex;
    seams.initialize_database = [](framework::App& app) {
        app.state().manage(std::make_shared<PlacedBySetUp>());
        return core::ok();
    };
    seams.telemetry_queue_path = [&](const fs::path&) {
        std::lock_guard lock(mutex);
        order.push_back("setup done");
    };
    seams.start_detection_on_launch = [&](framework::App& app) {
        std::lock_guard lock(mutex);
        order.push_back(app.windows().get("main") ? "ready with main" : "ready without main");
        order.push_back(app.state().has<PlacedBySetUp>() ? "state placed" : "state missing");
        // A restart finds the instance claim there to give it up.
        order.push_back(app.state().has<framework::SingleInstance>() ? "instance placed" : "instance missing");
    };
    LogCapture logs;
    start();
    ASSERT_TRUE(wait_until_running());
    // A running loop with a main window can come before the ready seam fires, so the test waits
    // for all four entries.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return order.size() == 4;
    }));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"setup done", "ready with main", "state placed", "instance placed"}));
    EXPECT_TRUE(logs.contains("App exit requested (code=0) — allowing"));
    EXPECT_TRUE(fs::exists(root / "data" / kIdentifier / "logs" / "velmaris.log"));
    // Masking with perms::all and comparing to owner_all means the data folder must be exactly
    // 0700.
    EXPECT_EQ(fs::status(root / "data" / kIdentifier).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(RunTest, FailedSetupEndsStartUpWithCode1BeforeTheTray) {
    // A register failure makes the setup hook fail, so run returns 1 on its own; that is why the
    // test joins directly instead of calling stop().
    backend.deep_links->failures().fail("register", "Failed to register the deep-link scheme velmaris: read-only");
    LogCapture logs;
    start();
    loop_.join();
    EXPECT_EQ(exit_code_, 1);
    EXPECT_TRUE(logs.contains(
        "error while running the setup hook: Failed to register the deep-link scheme velmaris: read-only"));
    // No tray named main-tray exists, which shows start-up ended before tray creation.
    EXPECT_FALSE(backend.tray->tray("main-tray"));
}

// name becomes the test name; hide chooses hide over minimise; tray_host sets whether tray icons
// can be shown; window_calls lists the calls the second start should cause on the first window, in
// order.
struct SecondStartCase {
    const char* name;
    bool hide;
    bool tray_host;
    std::vector<std::string> window_calls;
};

class SecondStartTest : public RunTest, public ::testing::WithParamInterface<SecondStartCase> {};

TEST_P(SecondStartTest, EndsWithoutWindowsAndBringsTheFirstForward) {
    const auto& c = GetParam();
    backend.tray->set_icons_visible(c.tray_host);
    start();
    ASSERT_TRUE(wait_until_running());
    auto window = main_window();
    const auto hidden_or_minimised = c.hide ? window->hide() : window->minimize();
    ASSERT_TRUE(hidden_or_minimised);
    // Only calls made after this count, so hide or minimise calls from the test itself are left
    // out of the comparison.
    const auto before = window->calls().size();
    LogCapture logs;

    core::SpawnOptions options;
    options.stdout_mode = core::Stdio::Pipe;
    options.stderr_mode = core::Stdio::Pipe;
    options.environment = child_environment("second");
    auto child = core::Child::start(second_start_command("velmaris://auth/confirm?token=secret"), options);
    ASSERT_TRUE(child) << child.error().message;
    auto output = child->read_stdout(std::chrono::seconds(20));
    auto status = child->wait(std::chrono::seconds(20));
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_TRUE(status->success()) << status->describe() << "\n" << child->read_stderr().value_or("");
    ASSERT_TRUE(output);
    // The child writes no log records to standard output, so it exits before its log facility is
    // set up.
    EXPECT_FALSE(has_log_lines(*output)) << *output;

    ASSERT_TRUE(eventually([&] { return logs.contains("🔒 Second instance blocked - focusing existing window"); }));
    ASSERT_TRUE(eventually([&] { return window->calls().size() >= before + c.window_calls.size(); }));
    const auto calls = window->calls();
    // The calls after the first `before` entries must match exactly: for example, "unminimize"
    // then "set_focus", with "show" in between when there is no tray host.
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()), c.window_calls);
    // The second start opened no extra window in the first instance.
    EXPECT_EQ(backend.windows->labels(), (std::vector<std::string>{"main"}));

    // The link reached the page; the log shows it without its query.
    ASSERT_TRUE(eventually([&] { return logs.contains("Deep link received"); }));
    // The token appears in the message delivered to the page but nowhere in the logs.
    EXPECT_FALSE(logs.contains("secret"));
    bool delivered = false;
    for (const auto& message : window->received())
        delivered = delivered || (message.find("\"event\":\"deep-link\"") != std::string::npos &&
                                  message.find("token=secret") != std::string::npos);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    SecondStarts, SecondStartTest,
    ::testing::Values(SecondStartCase{"minimised", false, true, {"unminimize", "set_focus"}},
                      SecondStartCase{"hidden in the tray", true, true, {"unminimize", "set_focus"}},
                      SecondStartCase{"hidden without a tray host", true, false, {"unminimize", "show", "set_focus"}}),
    [](const auto& info) {
        // Spaces become underscores ("hidden in the tray" becomes "hidden_in_the_tray") because
        // test names may hold only letters, digits and underscores.
        std::string name = info.param.name;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// This child runs in "primary" mode without a link, so it becomes the first instance itself; its
// log file under root/data shows when start-up is done and what happened at exit.
TEST_F(RunTest, TerminationSignalEndsTheProgramCleanly) {
    core::SpawnOptions options;
    options.stdout_mode = core::Stdio::Pipe;
    options.stderr_mode = core::Stdio::Pipe;
    options.environment = child_environment("primary");
    std::error_code ec;
    const auto self = fs::read_symlink("/proc/self/exe", ec);
    auto child = core::Child::start({self.string(), "--gtest_filter=ProgramChild.Run", "--gtest_brief=1"}, options);
    ASSERT_TRUE(child);
    const auto log = root / "data" / kIdentifier / "logs" / "velmaris.log";
    const bool ready = eventually([&] {
        // This log line marks a point late in start-up, so SIGTERM arrives only after the program
        // is up.
        return fs::exists(log) && testing::read_file(log).find("Local engines not preloaded") != std::string::npos;
    });
    ASSERT_TRUE(ready) << child->read_stderr(std::chrono::seconds(1)).value_or("");
    // A success exit status plus the exit-request line show the signal went through the normal
    // code-0 exit path.
    ASSERT_TRUE(child->kill(SIGTERM));
    auto status = child->wait(std::chrono::seconds(20));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success()) << status->describe();
    const auto text = testing::read_file(log);
    EXPECT_NE(text.find("App exit requested (code=0) — allowing"), std::string::npos) << text;
    EXPECT_NE(text.find("App exiting"), std::string::npos);
}

// The program as a re-executed child: the headless program backend, with a
// database set-up that succeeds without a database.
TEST(ProgramChild, Run) {
    const char* mode = std::getenv(kChildMode);
    // In a normal test run the variable is absent, so this test is skipped.
    if (!mode) GTEST_SKIP() << "runs only when a start test re-executes this program";
    testing::FakeSubsystems fakes;
    install_seams(fakes.seams());
    std::vector<std::string> args = {"velmaris"};
    // Only arguments starting with "velmaris:" are kept, so the gtest flags never reach
    // start_application.
    for (const auto& arg : ::testing::internal::GetArgvs())
        if (arg.starts_with("velmaris:")) args.push_back(arg);
    std::vector<char*> argv;
    // The pointers refer into the strings in args, which must outlive the start_application call.
    for (auto& arg : args) argv.push_back(arg.data());
    const int code = start_application(static_cast<int>(argv.size()), argv.data(), [](const auto& config, const auto& paths) {
        return framework::headless::make_program_facilities(config, paths);
    });
    // _Exit skips destructors, atexit handlers and gtest's own reporting, and it does not flush
    // stdio, so stdout is flushed first; the parent sees the program's own exit code.
    std::fflush(stdout);
    std::_Exit(code);
}

}  // namespace
}  // namespace velmaris::shell

namespace velmaris::shell {
namespace {

// The filter variable holds "info" once the program runs, whatever it held
// before; the folders of this start all lie under a temporary root.
TEST(StartApplication, ForcesTheLogFilterToInfo) {
    testing::TempDir root;
    testing::write_file(root / "deployment.json", R"({"identifier":"app.velmaris.filtertest"})");
    const std::map<std::string, std::string> environment = {
        {"HOME", (root / "home").string()},       {"XDG_DATA_HOME", (root / "data").string()},
        {"XDG_CONFIG_HOME", (root / "config").string()}, {"XDG_RUNTIME_DIR", (root / "runtime").string()},
        {"VELMARIS_DEPLOYMENT_FILE", (root / "deployment.json").string()}, {"VELMARIS_LOG", "debug"}};
    // These variables are set on this whole process, so the test removes them again once
    // start_application returns.
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    fs::create_directories(root / "runtime");
    // The runtime folder is created owner-only before the start.
    fs::permissions(root / "runtime", fs::perms::owner_all);
    std::string seen;
    char program[] = "velmaris";
    char* argv[] = {program, nullptr};
    const int code = start_application(1, argv, [&](const framework::AppConfig&, const core::Paths&)
                                                    -> core::Result<framework::Facilities> {
        // The factory runs after start_application changed the variable, so it sees the forced
        // value instead of "debug"; returning a failure then ends start-up with code 1.
        seen = std::getenv("VELMARIS_LOG");
        return core::fail("no backend in this test");
    });
    for (const auto& [name, value] : environment) unsetenv(name.c_str());
    EXPECT_EQ(seen, "info");
    EXPECT_EQ(code, 1);
    // The global log level stays at Info after start_application returns.
    EXPECT_EQ(core::log::max_level(), core::log::Level::Info);
}

}  // namespace
}  // namespace velmaris::shell
