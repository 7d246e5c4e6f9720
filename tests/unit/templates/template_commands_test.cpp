// The template commands by name through the dispatcher: the table commands
// on a migrated database seeded as at start-up, and the file commands over
// the loader's folders.
#include "database/setup.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "summary/templates/builtin.hpp"
#include "summary/templates/loader.hpp"
#include "templates/commands.hpp"
#include "unit/api/api_fixture.hpp"

namespace velmaris::templates {
namespace {

using core::Json;

// Builds a template argument. A null sections value is replaced by one valid section, so tests
// pass an explicit array, even an empty one, only when checking section rules.
Json tmpl(const std::string& name, Json sections = nullptr) {
    if (sections.is_null())
        sections = Json::array({Json{{"title", "Overview"}, {"instruction", "Summarise."}, {"format", "prose"}}});
    return Json{{"name", name}, {"description", "Mine"}, {"sections", sections}};
}

// Runs the table-backed commands on the fixture's database. seed() inserts the built-ins the same
// way start-up does, and create() returns the id that template_create answers with.
class TemplateTable : public api::testing::ApiTest {
protected:
    void seed() { database::setup::seed_builtin_templates(db_.manager()); }
    std::string create(const std::string& name) { return ok("template_create", {{"template", tmpl(name)}}).get<std::string>(); }
};

// Slugs lowercase letters in any script and turn each run of spaces and punctuation into one
// underscore, trimmed at both ends. A name made only of separators gives an empty slug.
TEST(NameSlug, FoldsCaseAndSeparators) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Weekly Sync!", "weekly_sync"},         {"  Plan 2025 / Q1  ", "plan_2025_q1"},
        {"Café Résumé", "café_résumé"},          {"ΟΔΟΣ", "οδος"},
        {"__--!!", ""},                          {"a_b", "a_b"},
        {"Straße", "straße"},
    };
    for (const auto& [name, slug] : cases) EXPECT_EQ(name_slug(name), slug) << name;
    EXPECT_EQ(name_slug("ΟΔΟΣ"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");  // ends in the final sigma
}

// After seeding, every row is built-in, has source "Default" and a UTC creation time, and the log
// reports the counts. Setting a favourite twice is accepted and returns null. Favourites are
// listed first; with two favourites, the built-in retrospective comes before the custom one.
TEST_F(TemplateTable, ListsBuiltInsAsDefaultAndFavouritesFirst) {
    seed();
    velmaris::testing::LogCapture log;
    auto list = ok("template_list_all");
    ASSERT_EQ(list.size(), 6u);
    for (const auto& item : list) {
        EXPECT_TRUE(item["isBuiltin"].get<bool>());
        EXPECT_EQ(item["source"], "Default");
        EXPECT_TRUE(item["createdAt"].get<std::string>().ends_with("+00:00"));
    }
    EXPECT_TRUE(log.contains("Found 6 total templates (6 built-in, 0 custom)"));
    // The id key comes first in each listed item.
    EXPECT_TRUE(core::to_compact_text(list[0]).starts_with(R"({"id":)"));

    const auto id = create("Favourite custom");
    EXPECT_TRUE(ok("template_set_favorite", {{"templateId", id}, {"isFavorite", true}}).is_null());
    EXPECT_TRUE(ok("template_set_favorite", {{"templateId", id}, {"isFavorite", true}}).is_null());
    list = ok("template_list_all");
    EXPECT_EQ(list[0]["id"], id);
    EXPECT_EQ(list[0]["source"], "Custom");
    ok("template_set_favorite", {{"templateId", "retrospective"}, {"isFavorite", true}});
    list = ok("template_list_all");
    EXPECT_EQ(list[0]["id"], "retrospective");
    EXPECT_EQ(list[1]["id"], id);
}

// An id is "custom_" plus the slug, and a taken id gets "_1", "_2" and so on. Names that differ
// only in case or punctuation share a slug, and an empty slug still gives "custom_".
TEST_F(TemplateTable, CreateDerivesIdsFromTheNameSlug) {
    EXPECT_EQ(create("Weekly Sync!"), "custom_weekly_sync");
    EXPECT_EQ(create("Weekly Sync!"), "custom_weekly_sync_1");
    EXPECT_EQ(create("weekly sync"), "custom_weekly_sync_2");
    EXPECT_EQ(create("!!!"), "custom_");

    // Filling custom_x and custom_x_1 to custom_x_99 takes all 100 candidates. Creation then fails
    // without inserting a row.
    for (int i = 1; i <= 99; ++i)
        run("INSERT INTO templates (id, name, description, content) VALUES (?, 'x', 'x', '{}')",
            "custom_x_" + std::to_string(i));
    run("INSERT INTO templates (id, name, description, content) VALUES ('custom_x', 'x', 'x', '{}')");
    const auto before = integer("SELECT COUNT(*) FROM templates");
    EXPECT_EQ(error("template_create", {{"template", tmpl("x")}}),
              "Failed to generate unique template ID after 100 attempts. Please use a more distinctive name.");
    EXPECT_EQ(integer("SELECT COUNT(*) FROM templates"), before);
}

TEST_F(TemplateTable, CreateStoresTheCheckedTemplateWithStableSectionIds) {
    // Checks run before anything is written. A missing required field is reported by argument
    // decoding, and no row exists after these three failures.
    EXPECT_EQ(error("template_create", {{"template", tmpl("")}}), "Template name cannot be empty");
    EXPECT_EQ(error("template_create", {{"template", tmpl("N", Json::array())}}),
              "Template must have at least one section");
    EXPECT_EQ(error("template_create", {{"template", Json{{"name", "N"}}}}),
              "invalid args `template` for command `template_create`: missing field `description`");
    EXPECT_EQ(integer("SELECT COUNT(*) FROM templates"), 0);

    // A new custom row is neither built-in nor a favourite, and its created and updated times are
    // equal. Its generated section ids are stored, so two reads match and each id has the
    // 36-character UUID form. The written JSON starts with name and then description.
    const auto id = create("Weekly");
    EXPECT_EQ(integer("SELECT is_builtin FROM templates WHERE id = ?", id), 0);
    EXPECT_EQ(integer("SELECT is_favorite FROM templates WHERE id = ?", id), 0);
    EXPECT_EQ(text("SELECT created_at FROM templates WHERE id = ?", id),
              text("SELECT updated_at FROM templates WHERE id = ?", id));
    const auto first = ok("template_get", {{"templateId", id}});
    const auto second = ok("template_get", {{"templateId", id}});
    EXPECT_EQ(first, second);
    EXPECT_EQ(first["sections"][0]["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(core::to_compact_text(first).substr(0, 30), R"({"name":"Weekly","description")");
}

// Unknown ids and unparsable stored content are both errors. Update checks the template before
// looking up the row, so an invalid template on a missing id reports the rule. A successful update
// keeps the favourite flag and the creation time.
TEST_F(TemplateTable, GetUpdateDeleteAndTheirErrors) {
    seed();
    EXPECT_EQ(error("template_get", {{"templateId", "weekly_sync"}}), "Template 'weekly_sync' not found");
    run("INSERT INTO templates (id, name, description, content) VALUES ('broken', 'b', 'b', 'nope')");
    EXPECT_TRUE(error("template_get", {{"templateId", "broken"}}).starts_with("Invalid template JSON: "));

    EXPECT_EQ(error("template_update", {{"templateId", "missing"}, {"template", tmpl("Valid")}}),
              "Template 'missing' not found");
    EXPECT_EQ(error("template_update", {{"templateId", "missing"}, {"template", tmpl("")}}),
              "Template name cannot be empty");

    const auto id = create("Weekly");
    ok("template_set_favorite", {{"templateId", id}, {"isFavorite", true}});
    const auto created = text("SELECT created_at FROM templates WHERE id = ?", id);
    EXPECT_TRUE(ok("template_update", {{"templateId", id}, {"template", tmpl("Renamed")}}).is_null());
    EXPECT_EQ(text("SELECT name FROM templates WHERE id = ?", id), "Renamed");
    EXPECT_EQ(integer("SELECT is_favorite FROM templates WHERE id = ?", id), 1);
    EXPECT_EQ(text("SELECT created_at FROM templates WHERE id = ?", id), created);

    // A built-in can be edited and stays marked as built-in, and seeding again does not overwrite
    // the edit.
    EXPECT_TRUE(ok("template_update", {{"templateId", "standard_meeting"}, {"template", tmpl("Edited built-in")}}).is_null());
    EXPECT_EQ(integer("SELECT is_builtin FROM templates WHERE id = 'standard_meeting'"), 1);
    // The next start's seeding keeps the user's edit.
    seed();
    EXPECT_EQ(text("SELECT name FROM templates WHERE id = 'standard_meeting'"), "Edited built-in");

    // Built-ins cannot be deleted. Once a custom row is deleted, get and set_favorite report it
    // missing. isFavorite must be a boolean, so 1 is rejected at argument decoding.
    EXPECT_EQ(error("template_delete", {{"templateId", "standard_meeting"}}),
              "Built-in templates cannot be deleted. You can edit them if you'd like to customize them.");
    EXPECT_EQ(error("template_delete", {{"templateId", "missing"}}), "Template 'missing' not found");
    EXPECT_TRUE(ok("template_delete", {{"templateId", id}}).is_null());
    EXPECT_EQ(error("template_get", {{"templateId", id}}), "Template '" + id + "' not found");
    EXPECT_EQ(error("template_set_favorite", {{"templateId", id}, {"isFavorite", false}}),
              "Template '" + id + "' not found");
    EXPECT_TRUE(error("template_set_favorite", {{"templateId", "retrospective"}, {"isFavorite", 1}})
                    .starts_with("invalid args `isFavorite` for command `template_set_favorite`: "));
}

// custom() dereferences the resolved roaming folder directly and points into its templates
// subfolder.
class TemplateFiles : public api::testing::ApiTest {
protected:
    std::filesystem::path custom(const std::string& file) { return *h.app().paths().roaming_dir() / "templates" / file; }
};

// These commands read the loader's folders, not the database table. The six built-ins are listed
// first; a custom file dropped in adds a seventh, which also appears in the not-found message.
// Details return section titles only. Validation answers with the template's name, logs rule
// failures, and a non-string argument is rejected at decoding.
TEST_F(TemplateFiles, ListDetailsAndValidate) {
    auto list = ok("api_list_templates");
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(core::to_compact_text(list[0]),
              R"({"id":"daily_standup","name":"Daily Standup","description":"Time-boxed daily updates for engineering/product teams."})");
    EXPECT_EQ(list[5]["id"], "standard_meeting");

    EXPECT_EQ(ok("api_get_template_details", {{"templateId", "standard_meeting"}}),
              (Json{{"id", "standard_meeting"},
                    {"name", "Standard Meeting Notes"},
                    {"description", "Comprehensive meeting notes with summary, decisions, action items, and discussion highlights."},
                    {"sections", Json::array({"Title", "Summary", "Key Decisions", "Action Items", "Discussion Highlights"})}}));
    velmaris::testing::write_file(
        custom("weekly.json"),
        R"({"name":"Weekly","description":"Mine","sections":[{"title":"Wins","instruction":"I","format":"list"}]})");
    EXPECT_EQ(ok("api_get_template_details", {{"templateId", "weekly"}})["sections"], Json::array({"Wins"}));
    EXPECT_EQ(ok("api_list_templates").size(), 7u);
    EXPECT_EQ(error("api_get_template_details", {{"templateId", "nothing"}}),
              "Template 'nothing' not found. Available templates: daily_standup, project_sync, psychatric_session, "
              "retrospective, sales_marketing_client_call, standard_meeting, weekly");

    for (const auto& builtin : builtin_templates())
        EXPECT_TRUE(ok("api_validate_template", {{"templateJson", std::string(builtin.json)}}).is_string());
    // Entry 3 of the built-in list is the retrospective document.
    EXPECT_EQ(ok("api_validate_template", {{"templateJson", std::string(builtin_templates()[3].json)}}),
              "Retrospective (Agile)");
    velmaris::testing::LogCapture log;
    EXPECT_EQ(error("api_validate_template", {{"templateJson", R"({"name":"N","description":"D","sections":[]})"}}),
              "Template must have at least one section");
    EXPECT_TRUE(log.contains("Template validation failed: Template must have at least one section"));
    EXPECT_TRUE(error("api_validate_template", {{"templateJson", "nope"}}).starts_with("Failed to parse template JSON: "));
    EXPECT_TRUE(error("api_validate_template", {{"templateJson", 5}})
                    .starts_with("invalid args `templateJson` for command `api_validate_template`: "));
}

}  // namespace
}  // namespace velmaris::templates
