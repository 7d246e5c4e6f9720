// The console commands: made by the first show, then only shown and hidden.
#include <gtest/gtest.h>

#include "framework/console_window.hpp"
#include "support/headless_app.hpp"
#include "system/console.hpp"

namespace velmaris::system {
namespace {

// Shared by the fixture's maker and each FakeConsole: made counts the maker's calls, visible holds
// the last show or hide, and log_file holds the path given to the maker.
struct Counts {
    int made = 0;
    bool visible = false;
    std::filesystem::path log_file;
};

// Records show and hide in the fixture's Counts through a reference, so each fake must not outlive
// the fixture.
class FakeConsole final : public framework::ConsoleWindow {
public:
    explicit FakeConsole(Counts& counts) : counts_(counts) {}
    void show() override { counts_.visible = true; }
    void hide() override { counts_.visible = false; }

private:
    Counts& counts_;
};

class Console : public ::testing::Test {
protected:
    // The console state is reset before and after each test, so a console made in one test does
    // not carry into the next.
    void SetUp() override { console::reset_for_tests(); }
    void TearDown() override {
        console::reset_for_tests();
        // Puts back the maker that was installed before the test, which allow_consoles or a test
        // saved in previous_.
        framework::install_console_window_maker(previous_);
    }
    void allow_consoles() {
        // The maker counts each call and keeps the file it was given, so tests can tell making a
        // console from only showing it.
        previous_ = framework::install_console_window_maker([this](const std::filesystem::path& file) {
            ++counts_.made;
            counts_.log_file = file;
            return std::make_unique<FakeConsole>(counts_);
        });
    }
    // Checks only that the command was handled, not that it succeeded, so a failure message is
    // returned as text too.
    std::string answer(const std::string& command) {
        auto reply = h_.invoke(command);
        EXPECT_TRUE(reply.handled);
        return reply.value.get<std::string>();
    }

    Counts counts_;
    framework::ConsoleWindowMaker previous_;
    velmaris::testing::HeadlessApp h_;
};

TEST_F(Console, ShowHideAndToggleFollowTheConsoleThatExists) {
    allow_consoles();
    // Hiding before any console was made does not make one.
    EXPECT_EQ(answer("hide_console"), "No console window found");
    EXPECT_EQ(answer("show_console"), "Console shown");
    EXPECT_EQ(answer("show_console"), "Console shown");
    EXPECT_EQ(counts_.made, 1);  // the second show only makes it visible
    // The maker gets a path whose file name is velmaris.log.
    EXPECT_EQ(counts_.log_file.filename(), "velmaris.log");
    EXPECT_EQ(answer("hide_console"), "Console hidden");
    EXPECT_FALSE(counts_.visible);
    EXPECT_EQ(answer("toggle_console"), "Console hidden");  // a console exists: toggle hides
    EXPECT_FALSE(counts_.visible);
    EXPECT_EQ(answer("show_console"), "Console shown");
    EXPECT_TRUE(counts_.visible);
}

TEST_F(Console, ToggleWithoutAConsoleMakesOne) {
    allow_consoles();
    EXPECT_EQ(answer("toggle_console"), "Console shown");
    EXPECT_TRUE(counts_.visible);
    EXPECT_EQ(answer("toggle_console"), "Console hidden");
}

TEST_F(Console, WithoutAWindowMakerNoConsoleCanBeMade) {
    // The return value is kept so TearDown restores the maker installed before.
    previous_ = framework::install_console_window_maker(nullptr);
    auto reply = h_.invoke("show_console");
    EXPECT_FALSE(reply.ok);
    // Show reports the failure as not ok; toggle, read through answer, gives the same message.
    EXPECT_EQ(reply.value, "Failed to allocate console");
    EXPECT_EQ(answer("toggle_console"), "Failed to allocate console");
    // The failed show left no console behind.
    EXPECT_EQ(answer("hide_console"), "No console window found");
}

}  // namespace
}  // namespace velmaris::system
