/*
 * Tests the class repository against the database that RepositoryTest exposes through pool(),
 * using run, text, integer and add_meeting to set up rows or read them directly. The fixture
 * helpers first create a folder named after the class and then attach a class to it with a fixed
 * payload, so each class in these tests gets its own folder. The tests cover creation and
 * read-back, the one-class-per-folder rule that still holds after soft deletion, and listing
 * order. They also cover partial updates, the class-meeting check through folder tags, occurrence
 * exceptions and the alarm log.
 */
#include "database/repositories/class.hpp"

#include <gtest/gtest.h>

#include "database/repositories/folder.hpp"
#include "support/log_capture.hpp"
#include "unit/database/repositories/repository_fixture.hpp"

namespace velmaris::database::repositories {
namespace {

using testing::RepositoryTest;
using velmaris::testing::LogCapture;
using Classes = ClassRepository;

// A weekly slot list stored verbatim in weekly_slots; the JSON check expects it back as an escaped
// string, not as a nested array.
constexpr std::string_view kSlots = R"([{"weekday":1,"start":"10:00","end":"10:50"}])";

class ClassesTest : public RepositoryTest {
protected:
    // Creates the folder a class will hang on. On failure it marks the test failed and returns an
    // empty id, which create_class then receives as the folder id.
    std::string folder(std::string_view name) const {
        auto created = FolderRepository::create_folder(pool(), name, std::nullopt, std::nullopt);
        EXPECT_TRUE(created);
        return created ? created->id : std::string();
    }
    // Builds a full create payload with a fixed location, end date, slots and a 10-minute
    // reminder. Only the name and start date vary, and the start date varies because the listing
    // test orders on it.
    static records::CreateClassPayload values(std::string name, std::string starts_on = "2026-01-10") {
        records::CreateClassPayload v;
        v.name = std::move(name);
        v.location = "Room 4";
        v.starts_on = std::move(starts_on);
        v.ends_on = "2026-05-30";
        v.weekly_slots = std::string(kSlots);
        v.reminder_minutes_before = 10;
        return v;
    }
    // If creation fails, it reports the error text and returns a default ClassRecord, so the later
    // checks fail on values instead of throwing on an empty result.
    ClassRecord create(std::string_view name, std::string starts_on = "2026-01-10") const {
        auto created = Classes::create_class(pool(), folder(name), values(std::string(name), std::move(starts_on)));
        EXPECT_TRUE(created) << (created ? "" : created.error().text());
        return created.value_or(ClassRecord{});
    }
};

TEST_F(ClassesTest, CreatedClassReadsBackAsReturned) {
    LogCapture logs;
    const auto created = create("Chemistry");
    EXPECT_TRUE(created.id.starts_with("class-"));
    EXPECT_EQ(created.deleted_at, std::nullopt);
    EXPECT_EQ(created.created_at, created.updated_at);
    // get_class returns a result that wraps an optional record, so the dereference compares the
    // optional itself with the created record.
    EXPECT_EQ(*Classes::get_class(pool(), created.id), std::optional<ClassRecord>(created));
    EXPECT_TRUE(logs.contains("Created class 'Chemistry' (id=" + created.id + ", folder=" + created.folder_id + ")"));

    // to_text writes weekly_slots as a string with escaped quotes, and it keeps deleted_at as an
    // explicit null rather than dropping the key.
    const auto json = core::record::to_text(created);
    EXPECT_NE(json.find(R"("weekly_slots":"[{\"weekday\":1,\"start\":\"10:00\",\"end\":\"10:50\"}]")"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("deleted_at":null)"), std::string::npos);
}

TEST_F(ClassesTest, AFolderTakesOneClassEvenAfterItWasDeleted) {
    const auto first = create("Physics");
    // The soft-deleted class still holds its folder. A second create on that folder fails with the
    // invalid-data message and logs exactly one error naming the folder.
    ASSERT_EQ(Classes::soft_delete_class(pool(), first.id), true);
    LogCapture logs;
    auto second = Classes::create_class(pool(), first.folder_id, values("Physics again"));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text(), "encountered unexpected or invalid data: A class already exists for this folder");
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].level, core::log::Level::Error);
    EXPECT_EQ(logs.records()[0].message, "A class is already attached to folder '" + first.folder_id + "'");

    auto payload = values("Nowhere");
    payload.folder_id = first.folder_id;  // not read: the argument names the folder
    // An unknown folder is not caught by the duplicate check; the failure comes back with the
    // Database error kind instead of the invalid-data text.
    auto unknown_folder = Classes::create_class(pool(), "folder-missing", payload);
    ASSERT_FALSE(unknown_folder);
    EXPECT_EQ(unknown_folder.error().kind(), sql::ErrorKind::Database);  // the foreign key, unchanged
}

// Listing skips soft-deleted classes and sorts by start date, then name. Art (2026-01-01) is
// deleted, and the two 2026-02-01 classes tie on date, so Algebra comes before Biology.
TEST_F(ClassesTest, ListsLiveClassesByStartThenName) {
    create("Biology", "2026-02-01");
    const auto gone = create("Art", "2026-01-01");
    create("Algebra", "2026-02-01");
    ASSERT_TRUE(Classes::soft_delete_class(pool(), gone.id));
    // Soft-deleting an already deleted class returns false rather than touching it again.
    EXPECT_EQ(Classes::soft_delete_class(pool(), gone.id), false);
    auto listed = Classes::list_classes(pool());
    ASSERT_TRUE(listed);
    std::vector<std::string> names;
    for (const auto& c : *listed) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Algebra", "Biology"}));
    // get_class still finds the soft-deleted row, with deleted_at set, although list_classes
    // leaves it out.
    auto tombstone = Classes::get_class(pool(), gone.id);
    ASSERT_TRUE(tombstone && *tombstone);
    EXPECT_TRUE((*tombstone)->deleted_at.has_value());
}

TEST_F(ClassesTest, UpdateSetsOnlyTheGivenColumns) {
    const auto created = create("History");
    // Backdating updated_at lets the test tell whether a later update touched the row.
    run("UPDATE classes SET updated_at = '2020-01-01T00:00:00+00:00'");
    // An empty payload changes nothing: it returns false and leaves the backdated updated_at in
    // place.
    EXPECT_EQ(Classes::update_class(pool(), created.id, {}), false);
    EXPECT_EQ(text("SELECT updated_at FROM classes"), "2020-01-01T00:00:00+00:00");

    records::UpdateClassPayload rename;
    rename.name = "Modern History";
    // Setting only name leaves location as it was created and refreshes updated_at.
    EXPECT_EQ(Classes::update_class(pool(), created.id, rename), true);
    EXPECT_EQ(text("SELECT name FROM classes"), "Modern History");
    EXPECT_EQ(text("SELECT location FROM classes"), "Room 4");
    EXPECT_NE(text("SELECT updated_at FROM classes"), "2020-01-01T00:00:00+00:00");

    // Tristate separates leaving a column alone from writing NULL or a value. null() clears
    // location and of() sets term_id, while a zero reminder is written as 0 rather than treated as
    // absent.
    records::UpdateClassPayload clear;
    clear.location = core::record::Tristate<std::string>::null();
    clear.term_id = core::record::Tristate<std::string>::of("term-1");
    clear.reminder_minutes_before = 0;
    EXPECT_EQ(Classes::update_class(pool(), created.id, clear), true);
    EXPECT_EQ(text("SELECT location FROM classes"), std::nullopt);
    EXPECT_EQ(text("SELECT term_id FROM classes"), "term-1");
    EXPECT_EQ(integer("SELECT reminder_minutes_before FROM classes"), 0);
    // An unknown id returns false rather than an error.
    EXPECT_EQ(Classes::update_class(pool(), "class-missing", rename), false);
}

TEST_F(ClassesTest, ClassMeetingsCarryTheTagOfALiveClassFolder) {
    const auto created = create("Geology");
    // The folder's generated tag is read from the database so that the test meeting can carry it
    // among other tags.
    const auto tag = text("SELECT tag FROM folders WHERE id = ?", created.folder_id).value_or("");
    add_meeting("lecture", "t", R"(["other",")" + tag + R"("])");
    add_meeting("plain", "t", R"(["other"])");
    add_meeting("untagged", "t", std::nullopt);
    // Only the meeting whose tags hold the class folder's tag counts. Other tags or NULL tags give
    // false.
    EXPECT_EQ(Classes::is_class_meeting(pool(), "lecture"), true);
    EXPECT_EQ(Classes::is_class_meeting(pool(), "plain"), false);
    EXPECT_EQ(Classes::is_class_meeting(pool(), "untagged"), false);
    ASSERT_TRUE(Classes::soft_delete_class(pool(), created.id));
    // Once the class is soft deleted, the same meeting no longer counts as a class meeting.
    EXPECT_EQ(Classes::is_class_meeting(pool(), "lecture"), false);
}

TEST_F(ClassesTest, AnOccurrenceHasOneLiveExceptionAtATime) {
    const auto created = create("Music");
    // The same Occurrence value is used in every call below, so all of them target one occurrence
    // of the class.
    const Occurrence monday{created.id, "2026-01-12", 0};
    auto moved = Classes::reschedule_occurrence(pool(), monday,
                                                {"2026-01-13", "11:00", "11:50", std::nullopt, "Trip"});
    ASSERT_TRUE(moved) << moved.error().text();
    EXPECT_TRUE(moved->id.starts_with("classexc-"));
    EXPECT_EQ(moved->kind, "reschedule");
    auto cancelled = Classes::cancel_occurrence(pool(), monday, "Ill");
    ASSERT_TRUE(cancelled);
    // Each cancel creates a new exception with a fresh id. The listing then shows that only the
    // latest stays live, and as a cancellation it has no new_date.
    auto again = Classes::cancel_occurrence(pool(), monday, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_NE(again->id, cancelled->id);

    auto live = Classes::list_exceptions(pool(), created.id);
    ASSERT_TRUE(live);
    ASSERT_EQ(live->size(), 1u);
    EXPECT_EQ(live->front(), *again);
    EXPECT_EQ(live->front().new_date, std::nullopt);

    // remove_exception returns true the first time and false for an id already removed, which
    // leaves the live list empty.
    EXPECT_EQ(Classes::remove_exception(pool(), again->id), true);
    EXPECT_EQ(Classes::remove_exception(pool(), again->id), false);
    EXPECT_TRUE(Classes::list_exceptions(pool(), created.id)->empty());
    ASSERT_TRUE(Classes::cancel_occurrence(pool(), monday, std::nullopt));  // over its own tombstone
    EXPECT_EQ(Classes::list_exceptions(pool(), created.id)->size(), 1u);
    // Cancelling an occurrence of an unknown class fails.
    EXPECT_FALSE(Classes::cancel_occurrence(pool(), {"class-missing", "2026-01-12", 0}, std::nullopt));
}

// Alarms are keyed by class, date and kind. Recording the same triple again returns the first
// record without adding a row, and a different kind adds one, which gives the count of 2.
TEST_F(ClassesTest, AlarmsAreRecordedOnce) {
    const auto created = create("Drama");
    EXPECT_EQ(Classes::has_alarm_fired(pool(), created.id, "2026-01-12", "start"), false);
    auto first = Classes::record_alarm_fired(pool(), created.id, "2026-01-12", "start");
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_TRUE(first->id.starts_with("classalarm-"));
    EXPECT_EQ(Classes::record_alarm_fired(pool(), created.id, "2026-01-12", "start"), first);
    EXPECT_EQ(Classes::has_alarm_fired(pool(), created.id, "2026-01-12", "start"), true);
    ASSERT_TRUE(Classes::record_alarm_fired(pool(), created.id, "2026-01-12", "reminder"));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM class_alarm_log"), 2);
}

}  // namespace
}  // namespace velmaris::database::repositories
