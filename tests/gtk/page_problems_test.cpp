// The page's own failures reach velmaris.log through the real web view.
#include <gtest/gtest.h>

#include <sstream>

#include "core/log.hpp"
#include "core/log_file_sink.hpp"
#include "harness.hpp"

namespace velmaris::testing {
namespace {

// Keeps only the lines carrying the web layer's tag. A log file that does not exist yet gives no
// lines.
std::vector<std::string> web_layer_lines(const std::filesystem::path& log) {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(log)) return lines;
    std::istringstream text(read_file(log));
    for (std::string line; std::getline(text, line);)
        if (line.find("[app_lib::gtk::web]") != std::string::npos) lines.push_back(line);
    return lines;
}

// info and log calls are not written. A warning, an error, an uncaught throw and an unhandled
// rejection each give one line; a URL's query and fragment are dropped, and a multi-line message
// is joined with " | ".
TEST(PageProblems, ConsoleWarningsErrorsAndUncaughtFailuresAreLoggedOneLineEach) {
    GtkAppHarness harness;
    const auto folder = harness.root() / "logs";
    auto sink = core::log::RotatingFileSink::open(folder, "velmaris");
    ASSERT_TRUE(sink) << sink.error().message;
    core::log::add_sink(*sink);
    harness.open_window("main");
    harness.run_script("main", R"(
        console.info('only information');
        console.log('only a log');
        console.warn('careful:', { step: 2 });
        console.error('sign-in failed at https://auth.example.invalid/callback?code=secret-code#state=s2');
        setTimeout(() => { throw new TypeError('thrown on purpose\nsecond line'); }, 0);
        Promise.reject(new Error('rejected on purpose'));
        setTimeout(() => fixture.report('done', null), 200);)");
    ASSERT_TRUE(harness.wait_report("done"));
    const auto log = folder / "velmaris.log";
    // Polls until at least four web lines exist, then waits 200 ms more so that any extra line
    // would appear before the count is checked.
    const bool all = pump_until([&] { return web_layer_lines(log).size() >= 4; }, std::chrono::seconds(5));
    pump_for(std::chrono::milliseconds(200));
    // The sink is removed before the final read, so nothing more is written while the lines are
    // checked.
    core::log::remove_sink(*sink);
    const auto lines = web_layer_lines(log);
    ASSERT_TRUE(all) << read_file(log);

    const auto line_with = [&](std::string_view text) {
        std::vector<std::string> found;
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    };
    // Exactly four lines are expected: the info and log calls add none.
    ASSERT_EQ(lines.size(), 4u) << read_file(log);
    ASSERT_EQ(line_with("[WARN] window main: console: careful: {\"step\":2}").size(), 1u);
    ASSERT_EQ(line_with("[ERROR] window main: console: sign-in failed at https://auth.example.invalid/callback").size(),
              1u);
    ASSERT_EQ(line_with("[ERROR] window main: uncaught error: TypeError: thrown on purpose | second line").size(), 1u);
    ASSERT_EQ(line_with("[ERROR] window main: unhandled rejection: Error: rejected on purpose").size(), 1u);
    // Neither the secret query value nor the fragment may appear anywhere in the web lines.
    EXPECT_TRUE(line_with("secret-code").empty());
    EXPECT_TRUE(line_with("state=").empty());
    EXPECT_TRUE(line_with("only").empty());
}

}  // namespace
}  // namespace velmaris::testing
