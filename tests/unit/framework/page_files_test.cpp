/*
 * Checks how page requests map onto files of the built page folder, how that folder is searched
 * for, and the helpers for MIME types, percent decoding and the placeholder page. The fixture
 * builds dist with index.html and an asset whose name holds a space. It also places a file outside
 * dist that is reachable through a link inside dist/assets. A resolved request is compared by its
 * canonical file path. Its fallback flag is set when an unmatched route is answered with
 * index.html.
 */
#include "framework/page_files.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace velmaris::framework {
namespace {

namespace fs = std::filesystem;

class PageFilesTest : public ::testing::Test {
protected:
    testing::TempDir root;
    fs::path dist = root / "dist";
    void SetUp() override {
        testing::write_file(dist / "index.html", "<!doctype html>");
        testing::write_file(dist / "assets" / "app 1.js", "js");
        testing::write_file(root / "secret.txt", "s");
        // out.txt lies inside dist by name, but its target is secret.txt outside, so following it
        // would serve a file from outside the folder.
        fs::create_symlink(root / "secret.txt", dist / "assets" / "out.txt");
    }
};

TEST_F(PageFilesTest, RequestsMapToFilesInsideTheFolder) {
    struct Case {
        std::string_view request;
        fs::path file;
        bool fallback;
    };
    // "%20" must decode to the space in the file name. Unknown routes, including a missing asset,
    // fall back to index.html with fallback true. A doubled slash and a "." segment are normalised
    // away.
    const Case cases[] = {
        {"/", "index.html", false},
        {"/index.html", "index.html", false},
        {"/assets/app%201.js", "assets/app 1.js", false},
        {"/settings", "index.html", true},  // a browser-history route
        {"/meetings/42/notes", "index.html", true},
        {"/assets/missing.js", "index.html", true},
        {"//assets/./app%201.js", "assets/app 1.js", false},
    };
    for (const auto& c : cases) {
        auto file = resolve_page_request(dist, c.request);
        ASSERT_TRUE(file) << c.request << ": " << file.error().message;
        EXPECT_EQ(file->file, fs::canonical(dist / c.file)) << c.request;
        EXPECT_EQ(file->fallback, c.fallback) << c.request;
    }
}

TEST_F(PageFilesTest, NothingOutsideTheFolderIsServed) {
    // Each must fail as InvalidInput: plain and percent-encoded ".." escapes, a link leading out,
    // an encoded NUL, and a malformed escape.
    for (const std::string_view request :
         {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt", "/assets/out.txt", "/a%00b", "/%zz"}) {
        auto file = resolve_page_request(dist, request);
        ASSERT_FALSE(file) << request;
        EXPECT_EQ(file.error().kind, core::ErrorKind::InvalidInput) << request;
    }
}

TEST_F(PageFilesTest, FolderIsFoundInLookupOrder) {
    // The executable is never created; only its folder is used for the lookups beside it and under
    // ../share.
    const fs::path exe = root / "bin" / "velmaris";
    testing::write_file(root / "bin" / "dist" / "index.html", "beside");
    testing::write_file(root / "share" / "velmaris" / "dist" / "index.html", "installed");
    // An explicit folder holding index.html wins. With the value unset (nullopt) or empty, the
    // lookup tries bin/dist beside the executable, then share/velmaris/dist one level up.
    EXPECT_EQ(find_page_folder({dist.string(), exe}), dist);
    EXPECT_EQ(find_page_folder({std::nullopt, exe}), root / "bin" / "dist");
    fs::remove_all(root / "bin" / "dist");
    EXPECT_EQ(find_page_folder({std::string(), exe}), root / "share" / "velmaris" / "dist");
    // A variable naming a folder without index.html does not count.
    EXPECT_EQ(find_page_folder({(root / "bin").string(), exe}), root / "share" / "velmaris" / "dist");
    fs::remove_all(root / "share");
    // With no candidate left holding index.html, the result is nullopt rather than an error.
    EXPECT_EQ(find_page_folder({std::nullopt, exe}), std::nullopt);
}

TEST_F(PageFilesTest, BuildFolderProgramFindsTheSourceTreePage) {
    const fs::path source = root / "source";
    testing::write_file(source / "ui" / "dist" / "index.html", "dev");
    // The cache line names the source tree among other entries. A program in build, or in a
    // subfolder such as build/tests, is then led to source/ui/dist.
    testing::write_file(root / "build" / "CMakeCache.txt",
                        "# cache\nCMAKE_HOME_DIRECTORY:INTERNAL=" + source.string() + "\nOTHER:STRING=x\n");
    EXPECT_EQ(find_page_folder({std::nullopt, root / "build" / "velmaris"}), source / "ui" / "dist");
    EXPECT_EQ(find_page_folder({std::nullopt, root / "build" / "tests" / "velmaris_gtk_tests"}),
              source / "ui" / "dist");
}

TEST(PageFileTypes, CommonTypesAndPercentDecoding) {
    // Extension matching ignores case ("B.JS"), and an unknown extension gets
    // application/octet-stream. percent_decode rejects a truncated escape and an encoded NUL with
    // nullopt.
    EXPECT_EQ(mime_type_for("index.html"), "text/html");
    EXPECT_EQ(mime_type_for("a/B.JS"), "text/javascript");
    EXPECT_EQ(mime_type_for("x.woff2"), "font/woff2");
    EXPECT_EQ(mime_type_for("x.unknown"), "application/octet-stream");
    EXPECT_EQ(percent_decode("a%20b%2Fc"), "a b/c");
    EXPECT_EQ(percent_decode("%4"), std::nullopt);
    EXPECT_EQ(percent_decode("%00"), std::nullopt);
    EXPECT_NE(placeholder_page().find("<title>Velmaris</title>"), std::string_view::npos);
}

}  // namespace
}  // namespace velmaris::framework
