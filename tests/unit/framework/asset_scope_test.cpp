#include "framework/asset_scope.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/temp_dir.hpp"

namespace velmaris::framework {
namespace {

namespace fs = std::filesystem;

TEST(AssetScope, GrantsAppDataAndTheFolderNamedAtEachRequest) {
    testing::TempDir root;
    const auto paths = core::Paths::rooted_at(root.path(), "app.velmaris.test");
    const fs::path app_data = root / "data" / "app.velmaris.test";
    testing::write_file(app_data / "cache" / "a.png", "p");
    testing::write_file(root / "rec1" / "m" / "audio.mp4", "a");
    testing::write_file(root / "rec2" / "m" / "audio.mp4", "b");
    testing::write_file(root / "elsewhere" / "secret.mp4", "s");
    fs::create_symlink(root / "elsewhere" / "secret.mp4", root / "rec1" / "m" / "out.mp4");

    // The shared pointer lets the test change the folder after the scope is built. Because the
    // callback is run on every check, the change takes effect at once.
    auto current = std::make_shared<fs::path>(root / "rec1");
    AppConfig config;
    config.asset_scope = {"$APPDATA/**"};
    const AssetScope scope(config, paths,
                           [current](const core::Paths&) { return std::vector<fs::path>{*current}; });

    EXPECT_TRUE(scope.check(app_data / "cache" / "a.png"));
    EXPECT_TRUE(scope.check(root / "rec1" / "m" / "audio.mp4"));
    // The link sits inside rec1 but points into "elsewhere". The path is judged by where the link
    // leads, so it is refused.
    EXPECT_FALSE(scope.check(root / "rec1" / "m" / "out.mp4"));  // a link out of the folder
    EXPECT_FALSE(scope.check(root / "rec1" / ".." / "elsewhere" / "secret.mp4"));
    // rec2 is outside the folder returned at this moment.
    EXPECT_FALSE(scope.check(root / "rec2" / "m" / "audio.mp4"));

    *current = root / "rec2";  // the user moved the recordings folder
    EXPECT_TRUE(scope.check(root / "rec2" / "m" / "audio.mp4"));
    EXPECT_FALSE(scope.check(root / "rec1" / "m" / "audio.mp4"));
}

TEST(AssetScope, AudioIsServedAsAudio) {
    EXPECT_EQ(asset_content_type("/r/audio.mp4"), "audio/mp4");
    EXPECT_EQ(asset_content_type("/r/AUDIO.M4A"), "audio/mp4");
    EXPECT_EQ(asset_content_type("/r/a.png"), "image/png");
}

}  // namespace
}  // namespace velmaris::framework
