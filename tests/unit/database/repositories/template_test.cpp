/*
 * Tests for the template repository: create, read, exists, update, favourite, delete and listing,
 * each on a migrated database. Each test builds its own rows through a create helper that fills in
 * a fixed name, description and content. The failure tests pin the exact user-facing messages,
 * while the underlying database cause goes only to the log, which LogCapture reads back. Dropping
 * the table makes every method take its database-error branch.
 */
#include "database/repositories/template.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "unit/database/repositories/repository_fixture.hpp"

namespace velmaris::database::repositories {
namespace {

using testing::RepositoryTest;
using velmaris::testing::LogCapture;
using Templates = TemplateRepository;

class TemplatesTest : public RepositoryTest {
protected:
    // The name is "Name of " followed by the id. The description is "d", the content "{}", and the
    // built-in flag comes from the caller.
    TemplateRecord create(std::string_view id, bool builtin = false) const {
        auto created = Templates::create_template(pool(), id, std::string("Name of ") + std::string(id), "d", "{}",
                                                  builtin);
        // A failed create is recorded but the test goes on with a default-constructed record, and
        // the error is read only when the call failed.
        EXPECT_TRUE(created) << (created ? "" : created.error().message);
        return created.value_or(TemplateRecord{});
    }
};

TEST_F(TemplatesTest, NewTemplateReadsBackAsCreated) {
    // An unknown id, even an empty one, gives a successful false rather than an error.
    EXPECT_EQ(Templates::exists(pool(), ""), false);
    const auto created = create("custom_1");
    EXPECT_FALSE(created.is_favorite);
    EXPECT_FALSE(created.is_builtin);
    EXPECT_EQ(created.created_at, created.updated_at);
    EXPECT_EQ(created.content, "{}");
    EXPECT_EQ(Templates::exists(pool(), "custom_1"), true);
    // The read-back record equals the created one in every field, timestamps included.
    EXPECT_EQ(Templates::get_template(pool(), "custom_1"), created);
}

TEST_F(TemplatesTest, MissingTemplatesReadAsNotFoundWithTheCauseLogged) {
    LogCapture logs;
    auto missing = Templates::get_template(pool(), "x");
    ASSERT_FALSE(missing);
    // Callers get a fixed not-found sentence, while the driver's own wording appears only in the
    // log line.
    EXPECT_EQ(missing.error().message, "Template 'x' not found");
    EXPECT_TRUE(logs.contains("Failed to get template 'x': no rows returned by a query that expected to return at "
                              "least one row"));
    // Delete, favourite and update share the same not-found sentence for a missing id.
    EXPECT_EQ(Templates::delete_template(pool(), "x").error().message, "Template 'x' not found");
    EXPECT_EQ(Templates::set_favorite(pool(), "x", true).error().message, "Template 'x' not found");
    EXPECT_EQ(Templates::update_template(pool(), "x", "n", "d", "{}").error().message, "Template 'x' not found");
}

TEST_F(TemplatesTest, DuplicateIdsAreRefusedAndTheStoredRowStays) {
    const auto first = create("x");
    auto again = Templates::create_template(pool(), "x", "Other", "other", "[]", true);
    ASSERT_FALSE(again);
    // A duplicate id is refused and the stored row still equals the first one, so nothing in it
    // was overwritten.
    EXPECT_EQ(again.error().message, "UNIQUE constraint failed: template 'x' already exists");
    EXPECT_EQ(Templates::get_template(pool(), "x"), first);
}

TEST_F(TemplatesTest, UpdateKeepsTheBuiltInAndFavouriteFlags) {
    create("standard_meeting", true);
    ASSERT_TRUE(Templates::set_favorite(pool(), "standard_meeting", true));
    // updated_at is backdated so that the refreshed stamp is strictly later.
    run("UPDATE templates SET updated_at = '2025-01-01 00:00:00'");
    auto updated = Templates::update_template(pool(), "standard_meeting", "Standard", "Edited", R"({"s":1})");
    ASSERT_TRUE(updated) << updated.error().message;
    // The update leaves is_builtin and is_favorite as they were, changes description and refreshes
    // updated_at.
    EXPECT_TRUE(updated->is_builtin);
    EXPECT_TRUE(updated->is_favorite);
    EXPECT_EQ(updated->description, "Edited");
    EXPECT_GT(updated->updated_at, *DateTimeUtc::parse("2025-01-01 00:00:00"));

    run("UPDATE templates SET updated_at = '2025-01-01 00:00:00'");
    ASSERT_TRUE(Templates::set_favorite(pool(), "standard_meeting", false));
    // Changing only the favourite flag leaves updated_at untouched.
    EXPECT_EQ(text("SELECT updated_at FROM templates"), "2025-01-01 00:00:00");
}

TEST_F(TemplatesTest, ListPutsFavouritesThenBuiltInsThenTheNewest) {
    create("builtin", true);
    create("old_custom");
    create("favourite_custom");
    create("new_custom");
    // Each row's creation day is its rowid, so insertion order becomes creation order and
    // new_custom, inserted last, is the newest.
    run("UPDATE templates SET created_at = '2025-01-0' || (rowid) || ' 00:00:00'");
    ASSERT_TRUE(Templates::set_favorite(pool(), "favourite_custom", true));
    auto listed = Templates::list_all(pool());
    ASSERT_TRUE(listed);
    std::vector<std::string> ids;
    for (const auto& t : *listed) ids.push_back(t.id);
    // Favourites come first, then built-ins, then the rest newest first.
    EXPECT_EQ(ids, (std::vector<std::string>{"favourite_custom", "builtin", "new_custom", "old_custom"}));

    ASSERT_TRUE(Templates::delete_template(pool(), "old_custom"));
    EXPECT_EQ(Templates::exists(pool(), "old_custom"), false);
}

TEST_F(TemplatesTest, DatabaseFailuresBecomeFixedSentences) {
    // With the table gone, every method takes its database-error branch.
    run("DROP TABLE templates");
    LogCapture logs;
    EXPECT_EQ(Templates::list_all(pool()).error().message, "Unable to load templates. Please restart the app.");
    EXPECT_EQ(Templates::exists(pool(), "a").error().message, "Unable to check template. Please try again.");
    EXPECT_EQ(Templates::create_template(pool(), "a", "n", "d", "{}", false).error().message,
              "Unable to create template. Please try again.");
    EXPECT_EQ(Templates::update_template(pool(), "a", "n", "d", "{}").error().message,
              "Unable to update template. Please try again.");
    EXPECT_EQ(Templates::delete_template(pool(), "a").error().message, "Unable to delete template. Please try again.");
    EXPECT_EQ(Templates::set_favorite(pool(), "a", true).error().message,
              "Unable to update favorite status. Please try again.");
    // The fixed sentences hide the cause, and the log keeps it together with the operation and,
    // where there is one, the id.
    EXPECT_TRUE(logs.contains("Failed to list templates: error returned from database"));
    EXPECT_TRUE(logs.contains("Failed to set favorite for template 'a': error returned from database"));
}

}  // namespace
}  // namespace velmaris::database::repositories
