// Classes, occurrence exceptions, the alarm log and the sync listings as the
// page calls them.
#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "unit/api/school_fixture.hpp"

namespace velmaris::api {
namespace {

// Adds helpers that build class payloads and look up folders in the sync listing.
class SchoolCommandsTest : public testing::SchoolFixture {
protected:
    // A class on a new folder; answers the ClassRecord.
    core::Json create(const std::string& name, const std::string& extra = "") {
        // The dates and the reminder are fixed. weeklySlots is sent as a JSON-encoded string
        // rather than an array, and extra is appended after the reminder, so it must start with a
        // comma.
        return ok("api_school_create_class",
                  R"({"payload":{"name":")" + name +
                      R"(","startsOn":"2026-01-12","endsOn":"2026-05-01","weeklySlots":"[{\"weekday\":1}]",)"
                      R"("reminderMinutesBefore":0)" +
                      extra + "}}");
    }
    // Wraps a raw payload object so the tests can check refusal texts exactly.
    std::string create_error(const std::string& payload) {
        return error("api_school_create_class", R"({"payload":)" + payload + "}");
    }
    // Searches the sync listing, which also holds deleted folders, so it can find tombstones. It
    // answers a JSON null when no folder has that id.
    core::Json folder(const std::string& id) {
        for (const auto& f : ok("api_school_list_folders_for_sync"))
            if (f["id"] == id) return f;
        return nullptr;
    }
};

// A class made without a folder id gets a new folder. The record answered on creation is the same
// one a later get reads back.
TEST_F(SchoolCommandsTest, CreateMakesTheFolderAndAnswersTheRowAsWritten) {
    const auto made = create("Organic Chemistry I");
    EXPECT_EQ(made["id"].get<std::string>().size(), 42u);
    // No class colour was given, so it stays null, while the new folder still gets a default
    // colour (checked below).
    EXPECT_EQ(made["color"], nullptr);
    EXPECT_EQ(made["reminder_minutes_before"], 0);
    // The weekly slots come back as the same string that was sent, not parsed into an array.
    EXPECT_EQ(made["weekly_slots"], R"([{"weekday":1}])");
    EXPECT_EQ(made["created_at"], made["updated_at"]);
    // Class stamps end in "Z", unlike the "+00:00" on exception tombstones below.
    EXPECT_TRUE(made["created_at"].get<std::string>().ends_with("Z"));
    const auto f = folder(made["folder_id"]);
    // The folder tag is the class name lowercased, with spaces turned into hyphens.
    EXPECT_EQ(f["tag"], "organic-chemistry-i");
    EXPECT_EQ(f["color"], "amber");
    EXPECT_EQ(f["position"], 0);
    EXPECT_EQ(ok("api_school_get_class", R"({"classId":")" + made["id"].get<std::string>() + R"("})"), made);
    // An unknown class id answers null, not an error.
    EXPECT_EQ(ok("api_school_get_class", R"({"classId":"class-none"})"), nullptr);
}

// Each refused create answers a distinct text and writes nothing, so the counts at the end still
// show only the first class and its folder.
TEST_F(SchoolCommandsTest, CreateRefusalsAndTheirTexts) {
    create("Organic Chemistry I");
    // The name differs from the first class only in case, and that is enough for the folder name
    // check to refuse it.
    EXPECT_EQ(create_error(R"({"name":"organic chemistry i","startsOn":"a","endsOn":"b","weeklySlots":"[]",)"
                           R"("reminderMinutesBefore":5})"),
              "encountered unexpected or invalid data: A folder with a similar name already exists");
    // weeklySlots sent as a real array instead of a string is refused as bad `payload` arguments.
    EXPECT_NE(create_error(R"({"name":"X","startsOn":"a","endsOn":"b","weeklySlots":[],"reminderMinutesBefore":5})")
                  .find("invalid args `payload` for command `api_school_create_class`"),
              std::string::npos);
    EXPECT_NE(create_error(R"({"name":"X","startsOn":"a","endsOn":"b","weeklySlots":"[]"})")
                  .find("missing field `reminderMinutesBefore`"),
              std::string::npos);
    // Naming a folder id with no row fails on the foreign key.
    EXPECT_NE(create_error(R"({"name":"X","startsOn":"a","endsOn":"b","weeklySlots":"[]",)"
                           R"("reminderMinutesBefore":5,"folderId":"folder-missing"})")
                  .find("FOREIGN KEY constraint failed"),
              std::string::npos);
    // One class and one folder remain, so no refused request left a folder or class behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM classes"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM folders"), 1);
}

// Deleting marks rows with a deleted_at stamp instead of removing them. The live listing hides
// them, and the sync listings still carry them.
TEST_F(SchoolCommandsTest, DeleteLeavesTombstonesThatTheSyncListingsCarry) {
    // The extra field "teal" is spliced into the payload through create's extra parameter.
    const auto kept = create("Physics", R"(,"color":"teal")");
    const auto gone = create("Chemistry");
    const std::string gone_id = gone["id"];
    EXPECT_EQ(ok("api_school_delete_class", R"({"classId":")" + gone_id + R"(","deleteFolder":true})").dump(),
              R"({"deleted":true,"folderDeleted":true})");
    // A second delete of the same class answers false for both flags, because the tombstone no
    // longer counts as a live class.
    EXPECT_EQ(ok("api_school_delete_class", R"({"classId":")" + gone_id + R"(","deleteFolder":true})").dump(),
              R"({"deleted":false,"folderDeleted":false})");
    EXPECT_EQ(ok("api_school_delete_class", R"({"classId":"class-none","deleteFolder":true})").dump(),
              R"({"deleted":false,"folderDeleted":false})");

    // The live listing leaves out the deleted Chemistry class.
    const auto live = ok("api_school_list_classes");
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]["id"], kept["id"]);
    // The sync listing holds both classes. Here the tombstone comes first and carries its
    // deleted_at stamp.
    const auto all = ok("api_school_list_classes_for_sync");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["name"], "Chemistry");
    EXPECT_NE(all[0]["deleted_at"], nullptr);
    const auto tomb = folder(gone["folder_id"]);
    EXPECT_NE(tomb["deleted_at"], nullptr);
    // The deleted folder's tag is changed to begin with "chemistry__del_", which frees the plain
    // tag for the next create of the same name.
    EXPECT_TRUE(tomb["tag"].get<std::string>().starts_with("chemistry__del_"));

    // The name is free again; with the folder kept, the folder still holds the class.
    create("Chemistry");
    const std::string kept_id = kept["id"];
    // With deleteFolder false, the class is tombstoned and its folder stays live.
    EXPECT_EQ(ok("api_school_delete_class", R"({"classId":")" + kept_id + R"(","deleteFolder":false})").dump(),
              R"({"deleted":true,"folderDeleted":false})");
    // The kept folder still holds the deleted class, so a new class on that folder is refused.
    EXPECT_EQ(create_error(R"({"name":"Again","startsOn":"a","endsOn":"b","weeklySlots":"[]",)"
                           R"("reminderMinutesBefore":5,"folderId":")" +
                           kept["folder_id"].get<std::string>() + R"("})"),
              "encountered unexpected or invalid data: A class already exists for this folder");
}

// A patch touches only the fields it names. Renaming the class renames its folder but keeps the
// folder's tag.
TEST_F(SchoolCommandsTest, UpdateChangesGivenFieldsAndRenamesTheFolder) {
    const auto made = create("Biology", R"(,"instructor":"Dr. Who")");
    const std::string id = made["id"];
    // A null instructor in the patch clears the field. The name, which the patch leaves out, is
    // unchanged.
    const auto cleared = ok("api_school_update_class", R"({"classId":")" + id + R"(","patch":{"instructor":null}})");
    EXPECT_EQ(cleared["instructor"], nullptr);
    EXPECT_EQ(cleared["name"], "Biology");
    // The update stamp is compared with >= because both writes can fall in the same second.
    EXPECT_GE(cleared["updated_at"].get<std::string>(), made["updated_at"].get<std::string>());

    velmaris::testing::LogCapture logs;
    // A null startsOn does not clear the start date; starts_on stays "2026-01-12" below. So a null
    // has different effects for different fields.
    const auto renamed = ok("api_school_update_class",
                            R"({"classId":")" + id + R"(","patch":{"name":"Marine Biology","startsOn":null}})");
    EXPECT_EQ(renamed["name"], "Marine Biology");
    EXPECT_EQ(renamed["starts_on"], "2026-01-12");
    const auto f = folder(made["folder_id"]);
    EXPECT_EQ(f["name"], "Marine Biology");
    // The tag stays "biology" after the rename, so only the folder's display name follows the
    // class.
    EXPECT_EQ(f["tag"], "biology");
    // A successful update logs the command name followed by the class id.
    EXPECT_TRUE(logs.contains("api_school_update_class: " + id));

    EXPECT_EQ(error("api_school_update_class", R"({"classId":"class-none","patch":{"name":"X"}})"), "Class not found");
    // An empty patch on an existing class answers the same "Class not found" text as an unknown
    // id.
    EXPECT_EQ(error("api_school_update_class", R"({"classId":")" + id + R"(","patch":{}})"), "Class not found");
    // A float, even 10.0, is refused for the integer reminder field while the arguments are read.
    EXPECT_NE(error("api_school_update_class", R"({"classId":")" + id + R"(","patch":{"reminderMinutesBefore":10.0}})")
                  .find("invalid args `patch`"),
              std::string::npos);
}

// Each original date and slot keeps one exception. A later one replaces it, and removing one
// leaves a tombstone for sync.
TEST_F(SchoolCommandsTest, ExceptionsReplaceEachOtherAndLeaveTombstones) {
    const std::string id = create("History")["id"];
    // This is a shared prefix without its closing brace; each call adds its own fields and the
    // brace.
    const auto occurrence = R"({"classId":")" + id + R"(","originalDate":"2026-02-02","slotIndex":0)";
    const auto first = ok("api_school_cancel_occurrence", occurrence + R"(,"reason":""})");
    EXPECT_EQ(first["kind"], "cancel");
    // An empty reason is stored as "", not as null.
    EXPECT_EQ(first["reason"], "");
    EXPECT_EQ(first["id"].get<std::string>().size(), 45u);
    // A reschedule of the same date and slot replaces the cancel and gets a new id.
    const auto moved = ok("api_school_reschedule_occurrence",
                          R"({"payload":{"classId":")" + id +
                              R"(","originalDate":"2026-02-02","slotIndex":0,"newDate":"2026-02-03",)"
                              R"("newStart":"10:00","newEnd":"11:00"}})");
    EXPECT_EQ(moved["kind"], "reschedule");
    EXPECT_EQ(moved["new_location"], nullptr);
    EXPECT_NE(moved["id"], first["id"]);
    // The replaced cancel is no longer live, so removing it answers false.
    EXPECT_EQ(ok("api_school_remove_exception", R"({"exceptionId":")" + first["id"].get<std::string>() + R"("})"),
              false);
    ok("api_school_cancel_occurrence", R"({"classId":")" + id + R"(","originalDate":"2026-01-15","slotIndex":1})");
    const auto listed = ok("api_school_list_exceptions", R"({"classId":")" + id + R"("})");
    ASSERT_EQ(listed.size(), 2u);
    // The exception created second, but dated 2026-01-15, is listed before the 2026-02-02 one.
    EXPECT_EQ(listed[0]["original_date"], "2026-01-15");

    EXPECT_EQ(ok("api_school_remove_exception", R"({"exceptionId":")" + moved["id"].get<std::string>() + R"("})"),
              true);
    // A second removal of the same exception answers false.
    EXPECT_EQ(ok("api_school_remove_exception", R"({"exceptionId":")" + moved["id"].get<std::string>() + R"("})"),
              false);
    EXPECT_EQ(ok("api_school_list_exceptions", R"({"classId":")" + id + R"("})").size(), 1u);
    // The sync listing has two rows: the live cancel and the removed reschedule with its
    // deleted_at.
    const auto synced = ok("api_school_list_exceptions_for_sync", R"({"classId":")" + id + R"("})");
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_NE(synced[1]["deleted_at"], nullptr);
    // Tombstone stamps end in "+00:00", not the "Z" used on class stamps.
    EXPECT_TRUE(synced[1]["deleted_at"].get<std::string>().ends_with("+00:00"));
    EXPECT_EQ(ok("api_school_list_exceptions_for_sync", R"({"classId":"class-none"})").size(), 0u);

    EXPECT_NE(error("api_school_cancel_occurrence", R"({"classId":"class-none","originalDate":"d","slotIndex":0})")
                  .find("(code: 787) FOREIGN KEY constraint failed"),
              std::string::npos);
    // A fractional slot index is refused while the arguments are read, before any database work.
    EXPECT_NE(error("api_school_cancel_occurrence", R"({"classId":")" + id + R"(","originalDate":"d","slotIndex":1.5})")
                  .find("invalid args `slotIndex`"),
              std::string::npos);
}

// An alarm is logged once per class, occurrence date and alarm kind. Recording it again answers
// the stored row, and the log lists the oldest entry first.
TEST_F(SchoolCommandsTest, AlarmsAreRecordedOnceAndListedOldestFirst) {
    const std::string id = create("Art")["id"];
    const auto key = R"({"classId":")" + id + R"(","occurrenceDate":"2026-02-02","alarmKind":"reminder"})";
    EXPECT_EQ(ok("api_school_has_alarm_fired", key), false);
    const auto first = ok("api_school_record_alarm_fired", key);
    EXPECT_TRUE(first["id"].get<std::string>().starts_with("classalarm-"));
    EXPECT_TRUE(first["fired_at"].get<std::string>().ends_with("Z"));
    // A repeat record answers the first row unchanged, with the same id and fired_at.
    EXPECT_EQ(ok("api_school_record_alarm_fired", key), first);
    EXPECT_EQ(ok("api_school_has_alarm_fired", key), true);
    // Another alarm kind on the same date is a separate entry, so the log has two rows.
    ok("api_school_record_alarm_fired",
       R"({"classId":")" + id + R"(","occurrenceDate":"2026-02-02","alarmKind":"start"})");
    const auto log = ok("api_school_list_alarms");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], first);

    velmaris::testing::LogCapture logs;
    EXPECT_NE(error("api_school_record_alarm_fired",
                    R"({"classId":"class-none","occurrenceDate":"2026-02-02","alarmKind":"start"})")
                  .find("FOREIGN KEY constraint failed"),
              std::string::npos);
    // A failed record is also logged with the command name and the database error text.
    EXPECT_TRUE(logs.contains("api_school_record_alarm_fired failed: error returned from database"));
}

// The folders are inserted directly, bypassing the class commands, to control position and name.
TEST_F(SchoolCommandsTest, FoldersForSyncCoverEveryFolderByPositionThenName) {
    ASSERT_TRUE(db_.pool().execute(
        "INSERT INTO folders (id, name, tag, position, created_at, updated_at) VALUES "
        "('f-b', 'beta', 'beta', 1, '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00'), "
        "('f-a', 'Zeta', 'zeta', 1, '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00'), "
        "('f-0', 'zzz', 'zzz', 0, '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')"));
    const auto folders = ok("api_school_list_folders_for_sync");
    ASSERT_EQ(folders.size(), 3u);
    // Position comes first, so the position-0 folder leads even though its name "zzz" is last in
    // every ordering.
    EXPECT_EQ(folders[0]["id"], "f-0");
    // Names at the same position are compared case-sensitively, not alphabetically with case
    // ignored.
    EXPECT_EQ(folders[1]["id"], "f-a");  // "Z" sorts before "b"
    EXPECT_EQ(folders[2]["id"], "f-b");
}

TEST_F(SchoolCommandsTest, CommandsWaitForTheDatabase) {
    // This second app has no AppState managed on it, unlike the fixture's app.
    velmaris::testing::HeadlessApp bare;
    const auto reply = bare.invoke("api_school_list_classes");
    EXPECT_FALSE(reply.ok);
    // The command fails before it runs with the dispatcher's "state not managed" text, not with a
    // database error.
    EXPECT_EQ(reply.value, "state not managed for field `state` on command `api_school_list_classes`. You must call "
                           "`.manage()` before using this command");
}

}  // namespace
}  // namespace velmaris::api
