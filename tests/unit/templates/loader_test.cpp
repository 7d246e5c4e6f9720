// The template loader over a custom folder, a shipped folder and the
// built-in documents.
#include <gtest/gtest.h>

#include "summary/templates/loader.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::templates {
namespace {

using velmaris::testing::TempDir;
using velmaris::testing::write_file;

// The built-in ids in the order the loader lists them when no template files exist.
const std::vector<std::string> kBuiltinsSorted = {"daily_standup", "project_sync", "psychatric_session",
                                                  "retrospective", "sales_marketing_client_call", "standard_meeting"};

// A minimal valid template whose name shows which source it was loaded from.
std::string document(const std::string& name) {
    return R"({"name":")" + name + R"(","description":"From a file","sections":[{"title":"Only","instruction":"I","format":"list"}]})";
}

// Each test gets its own temporary root. SetUp points the shipped-templates folder inside it, and
// TearDown points the setting at a folder that is never created. Custom files go under
// root/roaming/templates, and roaming() passes root/roaming to the loader as a successful result.
class Loader : public ::testing::Test {
protected:
    void SetUp() override { set_resource_templates_dir(root / "resources" / "templates"); }
    void TearDown() override { set_resource_templates_dir(root / "never-created"); }
    std::filesystem::path custom(const std::string& file) const { return root / "roaming" / "templates" / file; }
    std::filesystem::path shipped(const std::string& file) const { return root / "resources" / "templates" / file; }
    core::Result<std::filesystem::path> roaming() const { return root / "roaming"; }

    TempDir root;
};

// With neither folder present, only the six built-ins are listed, sorted by id. Each is reduced to
// id, name and description, and the record text shows that key order.
TEST_F(Loader, WithoutFilesListsTheSixBuiltInsInIdOrder) {
    auto list = list_templates(roaming());
    ASSERT_EQ(list.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(list[i].id, kBuiltinsSorted[i]);
    EXPECT_EQ(list[0], (TemplateInfo{"daily_standup", "Daily Standup",
                                     "Time-boxed daily updates for engineering/product teams."}));
    EXPECT_EQ(core::record::to_text(list[0]),
              R"({"id":"daily_standup","name":"Daily Standup","description":"Time-boxed daily updates for engineering/product teams."})");
}

// Lookup tries the custom folder, then the shipped folder, then the built-ins, and a listing shows
// each id once. A custom file that exists but fails to parse is an error and does not fall back to
// the next source. Listing logs that file and skips it, which leaves five entries. Removing both
// files brings the built-in back.
TEST_F(Loader, CustomShadowsShippedShadowsBuiltInAndABrokenFileDoesNotFallBack) {
    write_file(shipped("standard_meeting.json"), document("Shipped"));
    EXPECT_EQ(get_template(roaming(), "standard_meeting")->name, "Shipped");
    write_file(custom("standard_meeting.json"), document("Mine"));
    EXPECT_EQ(get_template(roaming(), "standard_meeting")->name, "Mine");
    auto list = list_templates(roaming());
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& i) { return i.id == "standard_meeting"; }), 1);

    write_file(custom("standard_meeting.json"), "{not json");
    auto broken = get_template(roaming(), "standard_meeting");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message.starts_with("Failed to parse template JSON: ")) << broken.error().message;
    velmaris::testing::LogCapture log;
    list = list_templates(roaming());
    EXPECT_EQ(list.size(), 5u);
    EXPECT_TRUE(log.contains("Failed to load template 'standard_meeting': Failed to parse template JSON: "));

    std::filesystem::remove(custom("standard_meeting.json"));
    std::filesystem::remove(shipped("standard_meeting.json"));
    EXPECT_EQ(get_template(roaming(), "standard_meeting")->name, "Standard Meeting Notes");
}

// Bytes that are not valid UTF-8 make the loader pass the custom file over, so the built-in with
// the same id is served. A parse failure, by contrast, is an error.
TEST_F(Loader, AFileThatIsNotUtf8IsPassedOver) {
    write_file(custom("retrospective.json"), "\xFF\xFE{}");
    EXPECT_EQ(get_template(roaming(), "retrospective")->name, "Retrospective (Agile)");
}

// Ids come back sorted, and shipped ids join the list. From these two custom names "weekly" is
// listed exactly once, yet loading it reports not found. A listing therefore logs that failure and
// leaves the id out.
TEST_F(Loader, FileNamesGiveIdsByTheirJsonEnding) {
    write_file(custom("Weekly.JSON"), document("Upper"));
    write_file(custom("weekly.json.json"), document("Double"));
    write_file(shipped("zeta.json"), document("Zeta"));
    auto ids = list_template_ids(roaming());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "weekly"), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "Weekly.JSON"), 0);
    EXPECT_EQ(ids.back(), "zeta");
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    velmaris::testing::LogCapture log;
    auto list = list_templates(roaming());
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](auto& i) { return i.id == "weekly"; }));
    EXPECT_TRUE(log.contains("Failed to load template 'weekly': Template 'weekly' not found."));
}

// Ids containing a parent folder, a backslash or a drive prefix do not reach the file placed
// outside the templates folder. They fail like any unknown id, and the message lists the available
// ids comma-separated in order.
TEST_F(Loader, UnknownIdsAndPathsFailWithTheAvailableIds) {
    write_file(root / "roaming" / "secret.json", document("Outside"));
    for (std::string id : {"no_such", "../secret", "..\\secret", "c:secret"}) {
        auto found = get_template(roaming(), id);
        ASSERT_FALSE(found) << id;
        EXPECT_EQ(found.error().message,
                  "Template '" + id +
                      "' not found. Available templates: daily_standup, project_sync, psychatric_session, "
                      "retrospective, sales_marketing_client_call, standard_meeting");
    }
}

// When the roaming folder could not be resolved, the custom source is skipped instead of failing
// the lookup, and the built-in answers.
TEST_F(Loader, UnknownRoamingFolderSkipsTheCustomSource) {
    write_file(custom("standard_meeting.json"), document("Mine"));
    const core::Result<std::filesystem::path> unknown = core::fail("unknown path");
    EXPECT_EQ(get_template(unknown, "standard_meeting")->name, "Standard Meeting Notes");
}

// Built-in documents carry no section ids, so each load generates new ones while everything else
// stays equal.
TEST_F(Loader, TwoLoadsOfABuiltInDifferOnlyInSectionIds) {
    auto a = get_template(roaming(), "project_sync");
    auto b = get_template(roaming(), "project_sync");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->sections.size(), 8u);
    for (std::size_t i = 0; i < a->sections.size(); ++i) {
        EXPECT_EQ(a->sections[i].title, b->sections[i].title);
        EXPECT_EQ(a->sections[i].item_format, b->sections[i].item_format);
        EXPECT_NE(a->sections[i].id, b->sections[i].id);
    }
}

}  // namespace
}  // namespace velmaris::templates
