// The school import and the sign-out wipe on a migrated database file.
#include <gtest/gtest.h>

#include "unit/api/sync_fixture.hpp"

namespace velmaris::api {
namespace {

using testing::SyncFixture;

// One row for each of the eight tables. The alarm row has no fired_at, so the import must supply
// it.
constexpr const char* kSchoolBatch = R"({
  "folders":[{"id":"f1","name":"Chem","tag":"chem"}],
  "schools":[{"id":"s1","name":"Uni","normalized_name":"uni","updated_at":"2026-01-01"}],
  "terms":[{"id":"t1","school_id":"s1","label":"Fall","kind":"semester"}],
  "courses":[{"id":"co1","school_id":"s1","code":"CHEM 1"}],
  "instructors":[{"id":"i1","school_id":"s1","name":"Ada","normalized_name":"ada"}],
  "classes":[{"id":"c1","folder_id":"f1","name":"Chem","starts_on":"2026-01-01","ends_on":"2026-06-01",
              "weekly_slots":"[]","reminder_minutes_before":10,"updated_at":"2026-01-01"}],
  "class_exceptions":[{"id":"e1","class_id":"c1","original_date":"2026-02-02","slot_index":0,"kind":"cancel",
                       "updated_at":"2026-01-01"}],
  "class_alarm_log":[{"id":"a1","class_id":"c1","occurrence_date":"2026-02-03","alarm_kind":"start"}]
})";

TEST(SchoolSyncImport, ImportsEveryTableAndAnnouncesTheCounts) {
    SyncFixture f;
    auto done = f.import("school_sync_import", kSchoolBatch);
    ASSERT_TRUE(done.ok) << done.value;
    // The reply counts all rows, 8 here, one per table.
    EXPECT_EQ(done.value, (core::Json{{"imported", 8}}));
    // The import also emits an event with a count for each table, in the order shown below.
    ASSERT_TRUE(f.host.wait_for_event("school-sync-imported"));
    EXPECT_EQ(core::to_compact_text(f.host.events("school-sync-imported").front().payload),
              R"({"schools":1,"terms":1,"courses":1,"instructors":1,"classes":1,"class_exceptions":1,)"
              R"("class_alarm_log":1,"folders":1})");
    // The batch gave no fired_at, so the stamp comes from the import, ending in "+00:00".
    EXPECT_EQ(f.text("SELECT substr(fired_at, -6) FROM class_alarm_log"), "+00:00");  // the import time
    EXPECT_EQ(f.count("class_alarm_log"), 1);
}

TEST(SchoolSyncImport, NewerClassStaysInItsFolderAndExceptionsTakeTheirSlot) {
    SyncFixture f;
    ASSERT_TRUE(f.import("school_sync_import", kSchoolBatch).ok);
    // Class c1 comes again with a newer updated_at and a new folder. Exception e2 takes e1's date
    // and slot with an older stamp, and alarm a2 repeats a1's date and kind.
    auto second = f.import("school_sync_import", R"({
      "folders":[{"id":"f2","name":"Other","tag":"other"}],
      "classes":[{"id":"c1","folder_id":"f2","name":"Renamed","starts_on":"a","ends_on":"b","weekly_slots":"[1]",
                  "reminder_minutes_before":5,"updated_at":"2026-03-01"}],
      "class_exceptions":[{"id":"e2","class_id":"c1","original_date":"2026-02-02","slot_index":0,"kind":"reschedule",
                           "updated_at":"2000-01-01"}],
      "class_alarm_log":[{"id":"a2","class_id":"c1","occurrence_date":"2026-02-03","alarm_kind":"start"}]})");
    ASSERT_TRUE(second.ok) << second.value;
    // The reply counts 4, one for each row in the batch, even though a2 is not kept.
    EXPECT_EQ(second.value, (core::Json{{"imported", 4}}));
    // The newer class row changes the name but not folder_id, which stays "f1".
    EXPECT_EQ(f.text("SELECT name || '|' || folder_id FROM classes"), "Renamed|f1");
    // e2 replaces e1 in the same date and slot even though its updated_at is older.
    EXPECT_EQ(f.text("SELECT group_concat(id) FROM class_exceptions"), "e2");
    // a1 already covers that occurrence and kind, so a2 is not stored.
    EXPECT_EQ(f.text("SELECT group_concat(id) FROM class_alarm_log"), "a1");
}

TEST(SchoolSyncImport, FailingLastAlarmRollsBackEverything) {
    SyncFixture f;
    std::string batch = kSchoolBatch;
    // The find lands on the alarm row, the only one with "class_id":"c1" followed by
    // "occurrence_date". The 15 replaced characters are exactly "class_id":"c1", so only its class
    // id changes, to zz.
    batch.replace(batch.find(R"("class_id":"c1","occurrence_date")"), 15, R"("class_id":"zz")");
    auto failed = f.import("school_sync_import", batch.c_str());
    EXPECT_FALSE(failed.ok);
    // The error text starts with the failing alarm's id.
    EXPECT_EQ(failed.value.get<std::string>().rfind("alarm a1 failed: ", 0), 0u) << failed.value;
    // Rows from tables imported before the alarms are gone as well, so the whole batch is undone
    // when one row fails.
    EXPECT_EQ(f.count("folders"), 0);
    EXPECT_EQ(f.count("schools"), 0);
    EXPECT_EQ(f.count("classes"), 0);
}

TEST(SchoolSyncImport, MalformedExceptionRefusesTheBatch) {
    SyncFixture f;
    // The batch is refused while the arguments are read, because 1.0 is a float where an i32 slot
    // index is expected.
    auto bad = f.import("school_sync_import",
                        R"({"class_exceptions":[{"id":"e","class_id":"c","original_date":"d","slot_index":1.0,"kind":"k"}]})");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.value, "invalid args `data` for command `school_sync_import`: invalid type: floating point `1.0`, expected i32");
}

TEST(SchoolSyncWipe, KeepsPrivateAndUnpushedMeetingsAndTheCatalog) {
    SyncFixture f;
    ASSERT_TRUE(f.import("school_sync_import", kSchoolBatch).ok);
    // Meetings "private" and "unpushed" are imported next to "pushed", with transcripts, notes and
    // a summary hanging off them, plus one template.
    ASSERT_TRUE(f.import("cloud_sync_import", R"({
      "meetings":[{"id":"pushed","title":"a","is_private":false},{"id":"private","title":"b"},
                  {"id":"unpushed","title":"c","is_private":false}],
      "transcripts":[{"id":"t1","meeting_id":"pushed","transcript":"x","timestamp":"0"},
                     {"id":"t2","meeting_id":"private","transcript":"x","timestamp":"0"},
                     {"id":"t3","meeting_id":"unpushed","transcript":"x","timestamp":"0"}],
      "user_notes":[{"id":"n1","meeting_id":"pushed","content_json":[]},{"id":"n2","meeting_id":"private","content_json":[]}],
      "summaries":[{"meeting_id":"unpushed","status":"completed"}],
      "templates":[{"id":"tp","name":"T"}]})").ok);
    // "unpushed" is named in keepMeetingIds, so it and its transcript and summary are kept.
    auto wiped = f.host.invoke("school_sync_clear_local_db", core::Json{{"keepMeetingIds", {"unpushed"}}});
    ASSERT_TRUE(wiped.ok) << wiped.value;
    EXPECT_TRUE(wiped.value.is_null());
    // Only "pushed" is deleted, along with its transcript t1 and note n1 below.
    EXPECT_EQ(f.text("SELECT group_concat(id, ',') FROM (SELECT id FROM meetings ORDER BY id)"), "private,unpushed");
    EXPECT_EQ(f.text("SELECT group_concat(id, ',') FROM (SELECT id FROM transcripts ORDER BY id)"), "t2,t3");
    EXPECT_EQ(f.text("SELECT group_concat(id) FROM user_notes"), "n2");
    EXPECT_EQ(f.count("summary_processes"), 1);
    // The class tables and folders are emptied, while the school catalogue tables and templates
    // each keep their single row.
    for (const char* table : {"folders", "classes", "class_exceptions", "class_alarm_log"}) EXPECT_EQ(f.count(table), 0) << table;
    for (const char* table : {"schools", "terms", "courses", "instructors"}) EXPECT_EQ(f.count(table), 1) << table;
    EXPECT_EQ(f.count("templates"), 1);
}

TEST(SchoolSyncWipe, FailingDeleteLeavesEverythingInPlace) {
    SyncFixture f;
    ASSERT_TRUE(f.import("cloud_sync_import", R"({"meetings":[{"id":"m","title":"a","is_private":false}]})").ok);
    // The trigger makes every delete on meetings abort.
    ASSERT_TRUE(f.db.pool().execute_batch(
        "CREATE TRIGGER refuse BEFORE DELETE ON meetings BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    auto wiped = f.host.invoke("school_sync_clear_local_db");
    EXPECT_FALSE(wiped.ok);
    // The error names the failing DELETE statement and then the database's error.
    EXPECT_EQ(wiped.value.get<std::string>().rfind("DELETE FROM meetings failed: error returned from database:", 0), 0u)
        << wiped.value;
    // The meeting is still there after the failed wipe.
    EXPECT_EQ(f.count("meetings"), 1);
}

}  // namespace
}  // namespace velmaris::api
