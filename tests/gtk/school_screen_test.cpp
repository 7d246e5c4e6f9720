// The school page in the program's own window, with school mode on.
#include <gtest/gtest.h>

#include "screen_check.hpp"

namespace velmaris::testing {
namespace {

TEST(SchoolScreen, RendersTheClassesSectionWithSchoolModeOn) {
    if (!std::filesystem::exists(built_page_folder() / "index.html")) GTEST_SKIP() << "the page is not built";
    // School mode is switched on the way the settings do it: the stored mode and its window event.
    const auto result = check_screen("/school-mode", "School Mode", "New class", R"(
        localStorage.setItem('velmaris.school.onboardingState', 'completed');
        localStorage.setItem('velmaris.appMode', 'school');
        dispatchEvent(new CustomEvent('velmaris:app-mode-changed', { detail: 'school' })))");
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_EQ(result.failure, "");
    ASSERT_TRUE(result.probe);
    const auto& probe = *result.probe;
    EXPECT_TRUE(probe.at("shown").get<bool>());
    const auto text = probe.at("text").get<std::string>();
    EXPECT_NE(text.find("Import from image"), std::string::npos) << text;
    EXPECT_NE(text.find("New class"), std::string::npos) << text;
    EXPECT_EQ(probe.at("problems"), core::Json::array());
    EXPECT_GT(result.dark_pixels, 50) << "snapshot kept in " << result.snapshot_file;
}

}  // namespace
}  // namespace velmaris::testing
