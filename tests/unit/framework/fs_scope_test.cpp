#include "framework/fs_scope.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace velmaris::framework {
namespace {

namespace fs = std::filesystem;

class FileScopeTest : public ::testing::Test {
protected:
    testing::TempDir root;
    // Paths rooted at the temp directory. The home and app_data members below are where it
    // resolves $HOME and $APPDATA, as the expected results show.
    core::Paths paths = core::Paths::rooted_at(root.path(), "app.velmaris.test");
    fs::path home = root / "home";
    fs::path app_data = root / "data" / "app.velmaris.test";

    void SetUp() override {
        testing::write_file(home / "Documents" / "notes.txt", "n");
        testing::write_file(home / "Downloads" / "timetable.png", "p");
        testing::write_file(home / "Downloads" / "deep" / "inner.png", "i");
        testing::write_file(home / ".ssh" / "id_ed25519", "secret");
        testing::write_file(home / ".bashrc", "rc");
        testing::write_file(app_data / "recordings" / "a.wav", "w");
        testing::write_file(root / "elsewhere" / "secret.txt", "s");
        // Two links from inside Documents: one points to a file outside home, the other to the
        // hidden .ssh folder.
        fs::create_symlink(root / "elsewhere" / "secret.txt", home / "Documents" / "link-out.txt");
        fs::create_symlink(home / ".ssh", home / "Documents" / "ssh-link");
    }
};

TEST_F(FileScopeTest, PatternsGrantTheirFoldersOnCanonicalPaths) {
    // "**" grants every depth below its folder, while "*" grants only direct entries.
    const auto scope = FileScope::from_patterns({"$APPDATA/**", "$HOME/**", "$DOWNLOAD/*"}, paths);
    struct Case {
        fs::path path;
        bool allowed;
    };
    const Case cases[] = {
        {home / "Documents" / "notes.txt", true},
        {home / "Downloads" / "deep" / "inner.png", true},
        {app_data / "recordings" / "a.wav", true},  // below ~/.local: its own pattern grants it
        {home / ".ssh" / "id_ed25519", false},      // hidden entries under home stay closed
        {home / ".bashrc", false},
        {home / "Documents" / ".." / ".ssh" / "id_ed25519", false},
        {home / "Documents" / "ssh-link" / "id_ed25519", false},  // a link into a hidden folder
        {home / "Documents" / "link-out.txt", false},             // a link out of every scope
        {root / "elsewhere" / "secret.txt", false},
        {home / "Documents" / "missing.txt", false},
        {fs::path("Documents/notes.txt"), false},  // relative paths name nothing
    };
    // allows is false for a path that does not exist and for a relative path, even when its text
    // would match a granted folder.
    for (const auto& c : cases) EXPECT_EQ(scope.allows(c.path), c.allowed) << c.path;
    // check returns the canonical path when the path is allowed, so the "." segment is gone from
    // the result.
    EXPECT_EQ(*scope.check(home / "Documents" / "." / "notes.txt"), fs::canonical(home / "Documents" / "notes.txt"));
}

TEST_F(FileScopeTest, OneLevelPatternsStopAtDirectEntries) {
    const auto scope = FileScope::from_patterns({"$DOWNLOAD/*"}, paths);
    EXPECT_TRUE(scope.allows(home / "Downloads" / "timetable.png"));
    EXPECT_FALSE(scope.allows(home / "Downloads" / "deep" / "inner.png"));
    EXPECT_FALSE(scope.allows(home / "Documents" / "notes.txt"));
}

TEST_F(FileScopeTest, UnresolvableAndMalformedPatternsAreLeftOut) {
    // None of these grants anything: an unknown variable, a pattern with no variable, and a last
    // segment other than a bare "*" or "**". With Paths built from empty inputs, even $HOME cannot
    // resolve.
    const auto scope = FileScope::from_patterns({"$NOWHERE/**", "relative/**", "$HOME/*.txt"}, paths);
    EXPECT_FALSE(scope.allows(home / "Documents" / "notes.txt"));
    const auto unresolved = FileScope::from_patterns({"$HOME/**"}, core::Paths("x", core::PathInputs{}));
    EXPECT_FALSE(unresolved.allows(home / "Documents" / "notes.txt"));
}

TEST_F(FileScopeTest, DroppedFilesAreGrantedOneByOne) {
    FileScope scope;
    EXPECT_FALSE(scope.allows(root / "elsewhere" / "secret.txt"));
    // allow_file grants one existing file regardless of patterns. A folder passed the same way
    // stays closed.
    scope.allow_file(root / "elsewhere" / "secret.txt");
    EXPECT_TRUE(scope.allows(root / "elsewhere" / "secret.txt"));
    EXPECT_FALSE(scope.allows(root / "elsewhere"));
    scope.allow_file(root / "elsewhere");  // folders are never granted this way
    EXPECT_FALSE(scope.allows(root / "elsewhere"));
}

TEST_F(FileScopeTest, WindowsReachOnlyTheScopesOfTheirCapabilities) {
    AppConfig config;
    config.capabilities = {{"main", "", {"main"}, {"fs:allow-read-file"}, {"$HOME/**"}, {}},
                           {"overlays", "", {"dictation-pill"}, {"core:event:default"}, {}, {}}};
    WindowFileScopes scopes(config, paths);
    EXPECT_TRUE(scopes.check("main", home / "Documents" / "notes.txt"));
    EXPECT_FALSE(scopes.check("dictation-pill", home / "Documents" / "notes.txt"));
    // A label that no capability names gets an empty scope.
    EXPECT_FALSE(scopes.check("stray", home / "Documents" / "notes.txt"));
    // A dropped file opens to the named window even though its capabilities grant no file
    // patterns.
    scopes.allow_dropped_file("dictation-pill", home / "Documents" / "notes.txt");
    EXPECT_TRUE(scopes.check("dictation-pill", home / "Documents" / "notes.txt"));
    EXPECT_FALSE(scopes.check("main", root / "elsewhere" / "secret.txt"));
}

}  // namespace
}  // namespace velmaris::framework
