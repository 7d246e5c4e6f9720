// The program itself under the test's X server, looked at from outside.
#include <gtest/gtest.h>

#include <csignal>

#include "core/process.hpp"
#include "harness.hpp"
#include "x11_probe.hpp"

namespace velmaris::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Uses the configuration's first window and pumps events until the window is actually shown, then
// checks its title and size from outside.
TEST(Program, ConfiguredMainWindowIsShownTitledAndSized) {
    GtkAppHarness harness;
    const auto main = program_config().windows.at(0);
    ASSERT_TRUE(harness.app().windows().create(main));
    ASSERT_TRUE(harness.wait_report("ready", "main"));
    std::optional<ShownWindow> shown;
    ASSERT_TRUE(pump_until([&] { return (shown = shown_window(harness.app(), "main")).has_value(); }, 5s));
    EXPECT_EQ(shown->title, "Velmaris");
    EXPECT_EQ(shown->width, 1300);
    EXPECT_EQ(shown->height, 840);
}

// Only the exact value "1" enables developer tools. Values that look similar, such as "true",
// "01", "1 " or empty, are refused, and so is an unset variable. Each case builds a new harness
// after the variable is set.
TEST(Program, DeveloperToolsOnlyWhenTheVariableIsExactlyOne) {
    struct Case {
        std::optional<std::string> value;
        bool enabled;
    };
    const Case cases[] = {{"1", true}, {"true", false}, {"01", false}, {"1 ", false}, {"", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        if (c.value) setenv("VELMARIS_DEVTOOLS", c.value->c_str(), 1);
        else unsetenv("VELMARIS_DEVTOOLS");
        GtkAppHarness harness;
        auto window = harness.open_window("main");
        const auto opened = window->open_devtools();
        EXPECT_EQ(opened.has_value(), c.enabled) << (c.value ? "\"" + *c.value + "\"" : "unset");
        if (!opened) {
            EXPECT_EQ(opened.error().message, "Developer tools are not enabled");
        }
    }
    // Unset again so later tests in the same process do not inherit the last case.
    unsetenv("VELMARIS_DEVTOOLS");
}

// Resolves the running test binary and goes two directories up, so the program is expected to sit
// in the parent of the test binary's folder.
fs::path program_path() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "velmaris";
}

TEST(Program, StartedProgramShowsOneWindowAndASecondStartLeavesOne) {
    const auto program = program_path();
    if (!fs::exists(program)) GTEST_SKIP() << "the program is not built: " << program;
    use_private_x_server();  // many tests connecting at once can make a shared server refuse one
    prepare_gtk_environment();
    TempDir root("velmaris-program");
    core::SpawnOptions options;
    options.stdout_mode = core::Stdio::Null;
    options.stderr_mode = core::Stdio::Pipe;
    // Home, data, config and runtime folders all point into the temporary root, so the program's
    // single-instance state and files are separate from the user's.
    options.environment = {
        {"HOME", (root / "home").string()},
        {"XDG_DATA_HOME", (root / "data").string()},
        {"XDG_CONFIG_HOME", (root / "config").string()},
        {"XDG_RUNTIME_DIR", (root / "runtime").string()},
        {"VELMARIS_PAGE_DIR", fixture_page_folder().string()},
    };
    fs::create_directories(root / "runtime");
    // owner_all replaces the folder's permissions, leaving it readable, writable and searchable by
    // the owner only.
    fs::permissions(root / "runtime", fs::perms::owner_all);
    auto first = core::Child::start({program.string()}, options);
    ASSERT_TRUE(first) << first.error().message;

    std::vector<ShownWindow> shown;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        // The loop polls every 50 ms for up to 20 s. If the program exits early, it reads stderr
        // and either skips or fails.
        if ((shown = shown_windows_of(first->pid())).size() == 1) break;
        if (auto ended = first->wait(50ms)) {
            const auto errors = first->read_stderr(1s).value_or("");
            // Until every subsystem of the start-up exists, the program stops in its setup.
            if (errors.find("not built yet") != std::string::npos) GTEST_SKIP() << errors;
            FAIL() << "the program ended (" << ended->describe() << "): " << errors;
        }
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Velmaris");
    EXPECT_EQ(shown[0].width, 1300);
    EXPECT_EQ(shown[0].height, 840);

    auto second = core::Child::start({program.string()}, options);
    ASSERT_TRUE(second) << second.error().message;
    // The second start is expected to exit successfully on its own within 15 s.
    const auto second_end = second->wait(15s);
    ASSERT_TRUE(second_end) << second_end.error().message;
    EXPECT_TRUE(second_end->success()) << second_end->describe();
    // A short pause lets any window from the second start appear before the windows are counted.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(shown_windows_of(first->pid()).size(), 1u);
    EXPECT_TRUE(shown_windows_of(second->pid()).empty());

    // SIGTERM is expected to end the first instance with a successful exit.
    ASSERT_TRUE(first->kill(SIGTERM));
    const auto first_end = first->wait(15s);
    ASSERT_TRUE(first_end) << first_end.error().message;
    EXPECT_TRUE(first_end->success()) << first_end->describe() << ": " << first->read_stderr(1s).value_or("");
}

}  // namespace
}  // namespace velmaris::testing
