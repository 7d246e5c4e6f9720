/*
 * Tests XdgOpener by pointing it at a shell script in a temporary folder, which appends each
 * argument it receives as its own line to an args file. Comparing that file with the expected text
 * shows whether a path or URL reached the program unchanged and as a single argument. The file's
 * absence shows that nothing was launched.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "framework/xdg_opener.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::framework {
namespace {

namespace fs = std::filesystem;

// A stand-in for xdg-open that writes its arguments, one per line, to a file.
class OpenerTest : public ::testing::Test {
protected:
    // The args file path is written into the script as an absolute, double-quoted path. chmod 0755
    // makes the script executable so it can be started directly.
    OpenerTest() {
        testing::write_file(stub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + (dir / "args").string() +
                                      "\"; done\n");
        ::chmod(stub.c_str(), 0755);
    }
    // The program's output is not awaited by the opener, so this polls up to 300 times at 10 ms
    // each, about 3 s. It then waits 20 ms more for later lines and returns an empty string if the
    // file never appears.
    std::string arguments_written() {
        for (int i = 0; i < 300 && !fs::exists(dir / "args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fs::exists(dir / "args") ? testing::read_file(dir / "args") : "";
    }
    testing::TempDir dir;
    fs::path stub = dir / "xdg-open";
};

// A folder name holding a semicolon and a shell command arrives as one literal argument, so no
// shell splitting happens on the way.
TEST_F(OpenerTest, OpensAFolderByItsAbsolutePathAsOneArgument) {
    fs::create_directories(dir / "my folder; rm -rf x");
    XdgOpener opener(stub.string());
    ASSERT_TRUE(opener.open_path(dir / "my folder; rm -rf x"));
    EXPECT_EQ(arguments_written(), (dir / "my folder; rm -rf x").string() + "\n");
}

TEST_F(OpenerTest, OpensALinkUnchanged) {
    XdgOpener opener(stub.string());
    ASSERT_TRUE(opener.open_url("https://example.org/a?b=c&d=$(e)"));
    EXPECT_EQ(arguments_written(), "https://example.org/a?b=c&d=$(e)\n");
}

// Each refused URL gives "invalid URL": a leading dash the program could take as an option, an
// empty string, text with no scheme, an empty scheme before the colon, and a scheme starting with
// a digit.
TEST_F(OpenerTest, RefusesWhatCouldReadAsAnOptionOrDoesNotExist) {
    XdgOpener opener(stub.string());
    for (const std::string url : {"--help", "", "no scheme here", ":x", "1http://x"}) {
        auto opened = opener.open_url(url);
        ASSERT_FALSE(opened) << url;
        EXPECT_EQ(opened.error().message, "invalid URL");
    }
    auto missing = opener.open_path(dir / "gone");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, (dir / "gone").string() + ": No such file or directory");
    // Gives any wrongly started program time to write before checking that none did.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(dir / "args"));
}

TEST_F(OpenerTest, AMissingProgramIsReported) {
    XdgOpener opener((dir / "no-such-opener").string());
    auto opened = opener.open_url("https://example.org");
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().message.starts_with("Failed to start")) << opened.error().message;
}

}  // namespace
}  // namespace velmaris::framework
