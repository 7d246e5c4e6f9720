/*
 * Checks that XdgDeepLinks registers URL schemes by writing a hidden handler desktop entry under
 * the data folder. It also names that entry as both the default and an added association in
 * mimeapps.list under the config folder. Each fixture test roots every path in a fresh temporary
 * folder, so where the files go follows from the identifier given to core::Paths::rooted_at. The
 * tests cover a first write, merging into an existing list, a repeat call that must touch nothing,
 * writing through a symlinked list, quoting of the Exec line, and the wording of failures.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "framework/xdg_deep_links.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::framework {
namespace {

namespace fs = std::filesystem;

// The two expected file paths are built from the same root as paths, so they match where
// XdgDeepLinks writes only while the identifier, the folder names and the -handler.desktop suffix
// agree.
class XdgDeepLinksTest : public ::testing::Test {
protected:
    // Declared first so it is constructed before the members below that call root.path() or root /
    // ...; moving it lower would make them read an unconstructed object.
    testing::TempDir root;
    core::Paths paths = core::Paths::rooted_at(root.path(), "app.velmaris.desktop");
    fs::path desktop_file = root / "data" / "applications" / "app.velmaris.desktop-handler.desktop";
    fs::path mimeapps = root / "config" / "mimeapps.list";
};

// With no list present, this pins the exact output. The entry is hidden from menus by
// NoDisplay=true and receives the link through %u. The new list puts Default Applications before
// Added Associations, with one blank line between them.
TEST_F(XdgDeepLinksTest, RegistersAHiddenHandlerAndMakesItTheDefault) {
    XdgDeepLinks links(paths, "/opt/velmaris/bin/velmaris", "Velmaris");
    ASSERT_TRUE(links.register_schemes({"velmaris"}));
    EXPECT_EQ(testing::read_file(desktop_file),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Velmaris\n"
              "Exec=\"/opt/velmaris/bin/velmaris\" %u\n"
              "Terminal=false\n"
              "NoDisplay=true\n"
              "MimeType=x-scheme-handler/velmaris;\n");
    EXPECT_EQ(testing::read_file(mimeapps),
              "[Default Applications]\n"
              "x-scheme-handler/velmaris=app.velmaris.desktop-handler.desktop;\n"
              "\n"
              "[Added Associations]\n"
              "x-scheme-handler/velmaris=app.velmaris.desktop-handler.desktop;\n");
}

// The existing list names the scheme in both sections, once with spaces around the equals sign.
// After registration, our handler leads each value. other.desktop is kept behind it in Added
// Associations but dropped from Default Applications. The comment line, the unrelated keys, the
// blank lines and Removed Associations stay byte for byte.
TEST_F(XdgDeepLinksTest, KeepsEveryOtherLineOfAnExistingListAndReplacesAnOldHandler) {
    testing::write_file(mimeapps,
                        "# mine\n"
                        "[Added Associations]\n"
                        "x-scheme-handler/velmaris=other.desktop;app.velmaris.desktop-handler.desktop;\n"
                        "text/plain=gedit.desktop;\n"
                        "\n"
                        "[Default Applications]\n"
                        "text/html=firefox.desktop\n"
                        "x-scheme-handler/velmaris = other.desktop\n"
                        "\n"
                        "[Removed Associations]\n"
                        "image/png=gimp.desktop;\n");
    XdgDeepLinks links(paths, "/usr/bin/velmaris", "Velmaris");
    ASSERT_TRUE(links.register_schemes({"velmaris"}));
    EXPECT_EQ(testing::read_file(mimeapps),
              "# mine\n"
              "[Added Associations]\n"
              "x-scheme-handler/velmaris=app.velmaris.desktop-handler.desktop;other.desktop;\n"
              "text/plain=gedit.desktop;\n"
              "\n"
              "[Default Applications]\n"
              "text/html=firefox.desktop\n"
              "x-scheme-handler/velmaris=app.velmaris.desktop-handler.desktop;\n"
              "\n"
              "[Removed Associations]\n"
              "image/png=gimp.desktop;\n");
}

// A repeat call with the same arguments must leave both files alone. The list's modification time
// and the entry's inode stay the same, so neither file is rewritten or swapped for a new one.
TEST_F(XdgDeepLinksTest, ASecondRegistrationWritesNothing) {
    XdgDeepLinks links(paths, "/usr/bin/velmaris", "Velmaris");
    ASSERT_TRUE(links.register_schemes({"velmaris"}));
    const auto written = fs::last_write_time(mimeapps);
    const auto entry_inode = [&] {
        struct stat info {};
        ::stat(desktop_file.c_str(), &info);
        return info.st_ino;
    };
    const auto inode = entry_inode();
    ASSERT_TRUE(links.register_schemes({"velmaris"}));
    EXPECT_EQ(fs::last_write_time(mimeapps), written);
    EXPECT_EQ(entry_inode(), inode);  // not replaced by a new file
}

// The list is a relative symlink resolved against its own folder, config, which leads to
// home/dotfiles. Registration must edit that target file and leave the link itself in place.
TEST_F(XdgDeepLinksTest, AListKeptAsASymbolicLinkIsWrittenThroughTheLink) {
    const auto dotfiles = root / "home" / "dotfiles" / "mimeapps.list";
    testing::write_file(dotfiles, "[Default Applications]\ntext/html=firefox.desktop\n");
    fs::create_directories(mimeapps.parent_path());
    fs::create_symlink("../home/dotfiles/mimeapps.list", mimeapps);  // relative, as dotfile managers make them
    XdgDeepLinks links(paths, "/usr/bin/velmaris", "Velmaris");
    ASSERT_TRUE(links.register_schemes({"velmaris"}));
    EXPECT_TRUE(fs::is_symlink(mimeapps));
    // The key is appended at the end of the existing Default Applications section, and the missing
    // Added Associations section is added after a blank line.
    EXPECT_EQ(testing::read_file(dotfiles),
              "[Default Applications]\n"
              "text/html=firefox.desktop\n"
              "x-scheme-handler/velmaris=app.velmaris.desktop-handler.desktop;\n"
              "\n"
              "[Added Associations]\n"
              "x-scheme-handler/velmaris=app.velmaris.desktop-handler.desktop;\n");
}

TEST(HandlerDesktopEntry, QuotesTheProgramPathForTheExecLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/a b/velmaris", R"(Exec="/home/a b/velmaris" %u)"},
        {"/x/\"q\"/v", R"(Exec="/x/\\"q\\"/v" %u)"},
        {"/x/$HOME/`v`", R"(Exec="/x/\\$HOME/\\`v\\`" %u)"},
        {"/x/back\\slash", R"(Exec="/x/back\\\\slash" %u)"},
        {"/x/100%/v", R"(Exec="/x/100%%/v" %u)"},
    };
    for (const auto& [path, exec] : cases) {
        auto entry = handler_desktop_entry("Velmaris", path, {"velmaris"});
        ASSERT_TRUE(entry) << path;
        // Surrounding the expected text with newlines makes the Exec line match whole rather than
        // as part of a longer line.
        EXPECT_NE(entry->find("\n" + exec + "\n"), std::string::npos) << *entry;
    }
    EXPECT_FALSE(handler_desktop_entry("Velmaris", "/x/new\nline", {"velmaris"}));
}

// Every message starts with the first scheme's name, followed by the cause. An invalid scheme name
// (uppercase plus a colon) and a relative program path each give their own fixed cause.
TEST_F(XdgDeepLinksTest, FailuresNameTheSchemeAndTheCause) {
    struct Case {
        const char* name;
        std::vector<std::string> schemes;
        fs::path executable;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"bad scheme", {"Velmaris:"}, "/usr/bin/velmaris", "`Velmaris:` is not a valid scheme name"},
        {"relative program", {"velmaris"}, "velmaris", "the program's own path is unknown"},
    };
    for (const auto& c : cases) {
        XdgDeepLinks links(paths, c.executable, "Velmaris");
        auto registered = links.register_schemes(c.schemes);
        ASSERT_FALSE(registered) << c.name;
        EXPECT_EQ(registered.error().message, "Failed to register the deep-link scheme " + c.schemes.front() + ": " + c.cause);
    }
    // The configuration folder is a file: nothing can be written there.
    testing::write_file(root / "config", "not a folder");
    XdgDeepLinks links(paths, "/usr/bin/velmaris", "Velmaris");
    auto registered = links.register_schemes({"velmaris"});
    ASSERT_FALSE(registered);
    // Only the prefix is fixed, because the rest carries the text of whichever file operation
    // failed on the blocked config folder.
    EXPECT_TRUE(registered.error().message.starts_with("Failed to register the deep-link scheme velmaris: Failed to "))
        << registered.error().message;

    // An empty scheme list succeeds even with the config folder still blocked by a file.
    EXPECT_TRUE(XdgDeepLinks(paths, "/usr/bin/velmaris", "Velmaris").register_schemes({}));
}

}  // namespace
}  // namespace velmaris::framework
