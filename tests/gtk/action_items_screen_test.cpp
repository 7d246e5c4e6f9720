// The action-items page in the program's own window.
#include <gtest/gtest.h>

#include "screen_check.hpp"

namespace velmaris::testing {
namespace {

TEST(ActionItemsScreen, RendersItsHeadingAndAddFieldWithoutPageFailures) {
    if (!std::filesystem::exists(built_page_folder() / "index.html")) GTEST_SKIP() << "the page is not built";
    const auto result = check_screen("/action-items", "Action Items", "All clear");
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_EQ(result.failure, "");
    ASSERT_TRUE(result.probe);
    const auto& probe = *result.probe;
    EXPECT_EQ(probe.at("path").get<std::string>(), "/action-items");
    EXPECT_TRUE(probe.at("shown").get<bool>());
    // Without a cloud the list is empty: the empty state and the briefing card are shown.
    const auto text = probe.at("text").get<std::string>();
    EXPECT_NE(text.find("Daily Briefing"), std::string::npos) << text;
    EXPECT_NE(text.find("All clear"), std::string::npos) << text;
    EXPECT_EQ(probe.at("problems"), core::Json::array());
    EXPECT_GT(result.dark_pixels, 50) << "snapshot kept in " << result.snapshot_file;
}

}  // namespace
}  // namespace velmaris::testing
