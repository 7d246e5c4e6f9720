/*
 * Tests of Paths, which works out per-user folders either from a PathInputs snapshot (an
 * environment map plus the path of the executable) or from a single root given to rooted_at. Each
 * accessor returns a Result, and a folder that cannot be worked out gives an error with the
 * message "unknown path". Asking for a folder never creates one. User folders are read from
 * user-dirs.dirs in the config folder, with existing folders under home as the fallback, and the
 * resource folder comes from an override variable or is searched for beside the executable.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::core {
namespace {
namespace fs = std::filesystem;
using velmaris::testing::TempDir;
using velmaris::testing::write_file;

constexpr const char* kId = "app.velmaris.desktop";

// Builds the inputs from an environment map and an executable path; the path stays empty unless
// one is given.
PathInputs inputs(std::map<std::string, std::string> environment, fs::path executable = {}) {
    PathInputs in;
    in.environment = std::move(environment);
    in.executable = std::move(executable);
    return in;
}

// The streamed *result is only evaluated when the assertion fails, that is, when a path did
// resolve, so the failure message shows that path.
void expect_unknown(const Result<fs::path>& result) {
    ASSERT_FALSE(result.has_value()) << *result;
    EXPECT_EQ(result.error().message, "unknown path");
}

// Under a root, app data is data/<identifier>, logs go beneath it, the roaming folder is a fixed
// name under data, and home, config, runtime and tmp each sit directly under the root.
TEST(Paths, RootedFoldersLieUnderTheRoot) {
    TempDir root;
    const auto paths = Paths::rooted_at(root.path(), kId);
    EXPECT_EQ(paths.app_data_dir(), root / "data" / kId);
    EXPECT_EQ(paths.app_log_dir(), root / "data" / kId / "logs");
    EXPECT_EQ(paths.roaming_dir(), root / "data" / "Velmaris");
    EXPECT_EQ(paths.home_dir(), root / "home");
    EXPECT_EQ(paths.config_dir(), root / "config");
    EXPECT_EQ(paths.runtime_dir(), root / "runtime");
    EXPECT_EQ(paths.temp_dir(), root / "tmp");
    // Nothing is created by asking.
    EXPECT_FALSE(fs::exists(root / "data"));
    EXPECT_FALSE(fs::exists(root / "home"));
}

// The trailing slash of HOME is dropped. A relative XDG_DATA_HOME and an empty XDG_CONFIG_HOME are
// both ignored, which leads to $HOME/.local/share and $HOME/.config. Temp falls back to /tmp, but
// runtime_dir has no fallback based on home.
TEST(Paths, FallsBackToHomeWhenXdgVariablesAreUnsetOrRelative) {
    const Paths paths(kId, inputs({{"HOME", "/home/ada/"},
                                   {"XDG_DATA_HOME", "relative/data"},
                                   {"XDG_CONFIG_HOME", ""}}));
    EXPECT_EQ(paths.home_dir(), fs::path("/home/ada"));
    EXPECT_EQ(paths.app_data_dir(), fs::path("/home/ada/.local/share") / kId);
    EXPECT_EQ(paths.roaming_dir(), fs::path("/home/ada/.local/share/Velmaris"));
    EXPECT_EQ(paths.config_dir(), fs::path("/home/ada/.config"));
    EXPECT_EQ(paths.temp_dir(), fs::path("/tmp"));
    expect_unknown(paths.runtime_dir());
}

// With no environment at all, every folder derived from home fails. An empty identifier makes
// app_data_dir fail even when HOME is set.
TEST(Paths, NothingResolvesWithoutHomeOrIdentifier) {
    const Paths no_home(kId, {});
    for (const auto& result : {no_home.home_dir(), no_home.app_data_dir(), no_home.app_log_dir(),
                               no_home.roaming_dir(), no_home.config_dir(), no_home.music_dir(),
                               no_home.document_dir(), no_home.resource_dir()})
        expect_unknown(result);
    expect_unknown(Paths("", inputs({{"HOME", "/home/ada"}})).app_data_dir());
}

// rooted_at makes root/config the config folder, so user_dirs writes the file where Paths reads
// it.
class UserDirs : public ::testing::Test {
protected:
    TempDir root;
    Paths paths = Paths::rooted_at(root.path(), kId);
    fs::path home = root / "home";
    void user_dirs(std::string_view text) { write_file(root / "config" / "user-dirs.dirs", text); }
};

// The file wins over folders on disk. Comment lines are skipped, a leading $HOME is replaced by
// the home folder, trailing slashes are dropped, blanks around the key and the = sign are allowed,
// and escaped quotes are kept. The last of a repeated key wins, and a key must match exactly, so
// XDG_MUSIC_DIRECTORY is ignored. The entry is used even though home/Musik does not exist.
TEST_F(UserDirs, EntriesOfTheFileWin) {
    user_dirs(
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/Downloads/\"\n"
        "  XDG_DOCUMENTS_DIR = \"/mnt/shared/Docs\"\n"
        "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n"
        "XDG_MUSIC_DIR=\"$HOME/Old\"\n"
        "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
        "XDG_MUSIC_DIRECTORY=\"$HOME/Wrong\"\n");
    EXPECT_EQ(paths.desktop_dir(), home / "Schreibtisch");
    EXPECT_EQ(paths.download_dir(), home / "Downloads");
    EXPECT_EQ(paths.document_dir(), fs::path("/mnt/shared/Docs"));
    EXPECT_EQ(paths.picture_dir(), home / "My \"Pics\"");
    EXPECT_EQ(paths.music_dir(), home / "Musik");
    EXPECT_FALSE(fs::exists(home / "Musik"));
}

// $HOME alone, a relative value, $HOME not followed by a slash, and an unclosed quote are each
// rejected. Each rejected entry falls back to a folder of the usual name under home, but only if
// it exists, so pictures and downloads, which have no such folder, stay unknown.
TEST_F(UserDirs, WithoutAUsableEntryAnExistingHomeFolderIsUsed) {
    user_dirs(
        "XDG_MUSIC_DIR=\"$HOME\"\n"               // disabled
        "XDG_DOCUMENTS_DIR=\"Documents\"\n"       // neither $HOME nor absolute
        "XDG_DESKTOP_DIR=\"$HOMEDesk\"\n"
        "XDG_PICTURES_DIR=\"$HOME/Unclosed\n");
    fs::create_directories(home / "Music");
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "Desktop");
    EXPECT_EQ(paths.music_dir(), home / "Music");
    EXPECT_EQ(paths.document_dir(), home / "Documents");
    EXPECT_EQ(paths.desktop_dir(), home / "Desktop");
    expect_unknown(paths.picture_dir());
    expect_unknown(paths.download_dir());
}

// Existence is checked again on every call, so the same Paths object resolves the folder once it
// has been created.
TEST_F(UserDirs, NoFileAndNoFolderIsUnknown) {
    expect_unknown(paths.music_dir());
    fs::create_directories(home / "Music");
    EXPECT_EQ(paths.music_dir(), home / "Music");
}

// Search order seen here: the override variable first, then resources next to the executable, then
// share/velmaris one level above the executable's folder. The override is used without checking
// that it exists, and its trailing slash is dropped.
TEST(Paths, ResourcesBesideTheProgramOrFromTheOverride) {
    TempDir root;
    const fs::path exe = root / "bin" / "velmaris";
    const Paths installed(kId, inputs({}, exe));
    expect_unknown(installed.resource_dir());

    fs::create_directories(root / "share" / "velmaris");
    EXPECT_EQ(installed.resource_dir(), root / "share" / "velmaris");
    fs::create_directories(root / "bin" / "resources");
    EXPECT_EQ(installed.resource_dir(), root / "bin" / "resources");

    const Paths overridden(kId, inputs({{"VELMARIS_RESOURCE_DIR", (root / "mine/").string()}}, exe));
    EXPECT_EQ(overridden.resource_dir(), root / "mine");
}

// Relies on the test process having HOME set.
TEST(Paths, FromProcessReadsTheEnvironment) {
    const auto paths = Paths::from_process(kId);
    EXPECT_TRUE(paths.home_dir().has_value());
    EXPECT_EQ(paths.identifier(), kId);
}

}  // namespace
}  // namespace velmaris::core
