// The cloud import on a migrated database file: newer rows win, one batch is
// one transaction, a local folder with the cloud folder's tag is merged.
#include <gtest/gtest.h>

#include "core/deployment.hpp"
#include "fakes/cloud_api.hpp"
#include "unit/api/sync_fixture.hpp"

namespace velmaris::api {
namespace {

using testing::SyncFixture;

// Seven rows: one folder, two meetings, one transcript, one summary, one note and one template;
// the object members come in unsorted order.
constexpr const char* kSeed = R"({
  "folders":[{"id":"f1","name":"Work","tag":"work","updated_at":"2026-01-01T00:00:00Z"}],
  "meetings":[{"id":"m1","title":"Old","updated_at":"2026-01-01T00:00:00Z","tags":["work"],
               "speaker_names":{"A":"Ann"},"is_private":false},
              {"id":"m2","title":"Gone","updated_at":"2026-01-01T00:00:00Z"}],
  "transcripts":[{"id":"t1","meeting_id":"m1","transcript":"hi","timestamp":"2026-01-01T00:00:00Z",
                  "speaker_label":"spk0","summary":"s"}],
  "summaries":[{"meeting_id":"m1","status":"completed","result":{"b":1,"a":2},"revision":2}],
  "user_notes":[{"id":"n1","meeting_id":"m1","content_json":[{"type":"p"}]}],
  "templates":[{"id":"tp1","name":"T","content":{"z":1,"a":[1]}}]
})";

TEST(CloudSyncImport, AddsUpdatesAndKeepsNewerRows) {
    SyncFixture f;
    auto first = f.import("cloud_sync_import", kSeed);
    ASSERT_TRUE(first.ok) << first.value;
    // The answer counts rows in the batch: 2 meetings plus one of each other kind makes 7.
    EXPECT_EQ(first.value, (core::Json{{"imported", 7}}));
    ASSERT_TRUE(f.host.wait_for_event("cloud-sync-imported"));
    EXPECT_EQ(core::to_compact_text(f.host.events("cloud-sync-imported").front().payload),
              R"({"meetings":2,"transcripts":1,"summaries":1,"user_notes":1,"folders":1,"templates":1})");
    // The tags list is stored as compact JSON text.
    EXPECT_EQ(f.text("SELECT tags FROM meetings WHERE id='m1'"), R"(["work"])");
    // Objects are stored with their members sorted: {"b":1,"a":2} reads back as {"a":2,"b":1}.
    EXPECT_EQ(f.text("SELECT result FROM summary_processes WHERE meeting_id='m1'"), R"({"a":2,"b":1})");
    EXPECT_EQ(f.text("SELECT content FROM templates WHERE id='tp1'"), R"({"a":[1],"z":1})");
    // speaker_label from the cloud lands in speaker_id.
    EXPECT_EQ(f.text("SELECT speaker_id FROM transcripts WHERE id='t1'"), "spk0");

    // Newer meeting without speaker names keeps them; older one changes nothing;
    // equal timestamps change nothing; newer transcript without a speaker keeps it
    // and clears its absent summary; a lower summary revision keeps the result.
    auto second = f.import("cloud_sync_import", R"({
      "meetings":[{"id":"m1","title":"New","updated_at":"2026-02-01T00:00:00Z","is_private":true},
                  {"id":"m2","title":"Older","updated_at":"2025-01-01T00:00:00Z"}],
      "transcripts":[{"id":"t1","meeting_id":"m1","transcript":"changed","timestamp":"x",
                      "updated_at":"2026-02-01T00:00:00Z"}],
      "summaries":[{"meeting_id":"m1","status":"failed","result":"r","revision":1}]})");
    ASSERT_TRUE(second.ok) << second.value;
    // m1 is newer, so its title is replaced.
    EXPECT_EQ(f.text("SELECT title FROM meetings WHERE id='m1'"), "New");
    // speaker_names missing from the newer row leaves the stored map in place.
    EXPECT_EQ(f.text("SELECT speaker_names FROM meetings WHERE id='m1'"), R"({"A":"Ann"})");
    // Tags missing from the newer row clear the column instead.
    EXPECT_EQ(f.text("SELECT tags FROM meetings WHERE id='m1'"), "<null>");
    EXPECT_EQ(f.text("SELECT CAST(is_private AS TEXT) FROM meetings WHERE id='m1'"), "0");
    // m2's batch row is older than the stored one, so nothing changes.
    EXPECT_EQ(f.text("SELECT title FROM meetings WHERE id='m2'"), "Gone");
    EXPECT_EQ(f.text("SELECT transcript || '|' || speaker_id || '|' || COALESCE(summary,'none') FROM transcripts"),
              "hi|spk0|none");
    // Revision 1 is below the stored 2: the status follows the batch, but the stored result stays.
    EXPECT_EQ(f.text("SELECT status || '|' || result FROM summary_processes"), R"(failed|{"a":2,"b":1})");
}

// Import is idempotent: the answer still counts the 7 batch rows, yet nothing in the stored rows
// changes.
TEST(CloudSyncImport, TheSameBatchTwiceChangesNothingTheSecondTime) {
    SyncFixture f;
    ASSERT_TRUE(f.import("cloud_sync_import", kSeed).ok);
    // Joins the key columns of meetings, folders and transcripts into one string to compare before
    // and after.
    const auto dump = [&] {
        return f.text("SELECT group_concat(id || title || updated_at || COALESCE(tags,'') || "
                      "COALESCE(speaker_names,''), ';') FROM meetings") +
               f.text("SELECT group_concat(id || name || tag || updated_at, ';') FROM folders") +
               f.text("SELECT group_concat(id || transcript || COALESCE(summary,''), ';') FROM transcripts");
    };
    const auto before = dump();
    auto again = f.import("cloud_sync_import", kSeed);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.value, (core::Json{{"imported", 7}}));
    EXPECT_EQ(dump(), before);
}

// One bad row refuses the whole batch: m9, though well-formed, is not written, and the two seed
// meetings remain.
TEST(CloudSyncImport, MalformedRowRefusesTheWholeBatchAndLeavesTheFile) {
    SyncFixture f;
    ASSERT_TRUE(f.import("cloud_sync_import", kSeed).ok);
    auto bad = f.import("cloud_sync_import", R"({"meetings":[{"id":"m9","title":"x"},{"title":1,"id":2}]})");
    EXPECT_FALSE(bad.ok);
    // Keys are read in ascending order: the bad `id` is reported, not the bad `title`.
    EXPECT_EQ(bad.value, "invalid args `data` for command `cloud_sync_import`: invalid type: integer `2`, expected a string");
    EXPECT_EQ(f.count("meetings"), 2);
}

// The transcript refers to a meeting that exists nowhere, so the database refuses it; the folder
// and meeting written earlier in the same batch are rolled back and no event is raised.
TEST(CloudSyncImport, FailingRowRollsBackEverythingWithItsText) {
    SyncFixture f;
    auto failed = f.import("cloud_sync_import", R"({
      "folders":[{"id":"f9","name":"N","tag":"n"}],
      "meetings":[{"id":"m9","title":"x"}],
      "transcripts":[{"id":"t9","meeting_id":"nowhere","transcript":"x","timestamp":"0"}]})");
    EXPECT_FALSE(failed.ok);
    // The error text names the row kind and id first, then the database's message.
    EXPECT_EQ(failed.value.get<std::string>().rfind("transcript t9 failed: error returned from database: (code: 787)", 0), 0u)
        << failed.value;
    EXPECT_EQ(f.count("folders"), 0);
    EXPECT_EQ(f.count("meetings"), 0);
    EXPECT_TRUE(f.host.events("cloud-sync-imported").empty());

    // This note row fails as well, and the meeting written before it in the batch is rolled back.
    auto note = f.import("cloud_sync_import", R"({"meetings":[{"id":"m1","title":"x"}],
      "user_notes":[{"id":"n","meeting_id":"m1"}]})");
    EXPECT_FALSE(note.ok);
    EXPECT_EQ(note.value.get<std::string>().rfind("user_note n failed: ", 0), 0u) << note.value;
    EXPECT_EQ(f.count("meetings"), 0);
}

// Unknown members such as summary_revisions and has_more are ignored; with no rows the answer is 0
// and no event is raised.
TEST(CloudSyncImport, EmptyBatchAnswersZeroWithoutAnEvent) {
    SyncFixture f;
    auto empty = f.import("cloud_sync_import", R"({"summary_revisions":[1],"has_more":true})");
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.value, (core::Json{{"imported", 0}}));
    EXPECT_TRUE(f.host.events("cloud-sync-imported").empty());
}

// Local folder L already holds tag chem; cloud folder C carries the same tag but an older
// timestamp.
TEST(CloudSyncImport, LocalFolderWithTheCloudTagMergesIntoTheCloudId) {
    SyncFixture f;
    ASSERT_TRUE(f.db.pool().execute_batch(
        "INSERT INTO folders (id, name, tag, created_at, updated_at) VALUES ('L', 'Local', 'chem', 'a', '2026-01-01');"
        "INSERT INTO classes (id, folder_id, name, starts_on, ends_on, weekly_slots, created_at, updated_at) "
        "VALUES ('c1', 'L', 'Chem', 'a', 'b', '[]', 'a', 'a');"
        "INSERT INTO meetings (id, title, created_at, updated_at, folder_id) VALUES ('m1', 't', 'a', 'a', 'L');"));
    auto merged = f.import("cloud_sync_import",
                           R"({"folders":[{"id":"C","name":"Cloud","tag":"chem","updated_at":"2025-01-01"}]})");
    ASSERT_TRUE(merged.ok) << merged.value;
    // L's row takes the cloud id C but keeps its local name, because the local row is newer.
    EXPECT_EQ(f.text("SELECT id || '|' || name FROM folders"), "C|Local");  // the cloud row is older
    EXPECT_EQ(f.text("SELECT folder_id FROM classes"), "C");
    // The class and the meeting in L follow it to C.
    EXPECT_EQ(f.text("SELECT folder_id FROM meetings"), "C");
}

// C already exists locally under another tag; the newer cloud row updates it, moves L's class and
// meeting into C, and retires L.
TEST(CloudSyncImport, CloudFolderIdThatExistsLocallyUnderAnotherTagImports) {
    SyncFixture f;
    ASSERT_TRUE(f.db.pool().execute_batch(
        "INSERT INTO folders (id, name, tag, created_at, updated_at) VALUES ('L', 'Local', 'chem', 'a', '2026-01-01');"
        "INSERT INTO folders (id, name, tag, created_at, updated_at) VALUES ('C', 'Old', 'chemistry', 'a', '2026-01-01');"
        "INSERT INTO classes (id, folder_id, name, starts_on, ends_on, weekly_slots, created_at, updated_at) "
        "VALUES ('c1', 'L', 'Chem', 'a', 'b', '[]', 'a', 'a');"
        "INSERT INTO meetings (id, title, created_at, updated_at, folder_id) VALUES ('m1', 't', 'a', 'a', 'L');"));
    auto merged = f.import("cloud_sync_import",
                           R"({"folders":[{"id":"C","name":"Cloud","tag":"chem","updated_at":"2026-05-01"}]})");
    ASSERT_TRUE(merged.ok) << merged.value;
    EXPECT_EQ(f.text("SELECT name || '|' || tag FROM folders WHERE id='C'"), "Cloud|chem");
    EXPECT_EQ(f.text("SELECT folder_id FROM classes"), "C");
    EXPECT_EQ(f.text("SELECT folder_id FROM meetings"), "C");
    // L stays as a row with deleted_at set and a tag matching the pattern, which leaves chem free
    // for C; in LIKE each underscore matches any one character.
    EXPECT_EQ(f.text("SELECT CASE WHEN tag LIKE 'chem__del_%' AND deleted_at IS NOT NULL THEN 'retired' END "
                     "FROM folders WHERE id='L'"),
              "retired");
}

// End to end: the fake cloud serves the seed as its pull batch, cloud_request fetches it through
// the proxy, and the returned body text, once parsed, goes into the import.
TEST(CloudSyncImport, APulledBatchTravelsFromTheCloudThroughTheProxyIntoTheDatabase) {
    fakes::CloudApi cloud;
    cloud.set_pull_batch(kSeed);
    core::DeploymentSettings deployment;
    deployment.cloud_api_base = cloud.base_url();
    // Points the deployment's cloud base at the fake before the fixture is built.
    core::set_process_deployment_settings(deployment);
    SyncFixture f;
    auto pulled = f.host.invoke("cloud_request", core::Json{{"url", cloud.url("/api/v1/sync/pull?since=0")},
                                                            {"method", "GET"}, {"authToken", "t"}, {"apiKey", "k"}});
    ASSERT_TRUE(pulled.ok) << pulled.value;
    auto imported = f.host.invoke("cloud_sync_import",
                                  core::Json{{"data", core::Json::parse(pulled.value["body"].get<std::string>())}});
    ASSERT_TRUE(imported.ok) << imported.value;
    EXPECT_EQ(imported.value, (core::Json{{"imported", 7}}));
    EXPECT_EQ(f.count("meetings"), 2);
}

// Both folders hold a class here: C takes tag chem, but L keeps its class c1 and stays live rather
// than being retired.
TEST(CloudSyncImport, TaggedFolderKeepsItsClassWhenTheCloudFolderHasOne) {
    SyncFixture f;
    ASSERT_TRUE(f.db.pool().execute_batch(
        "INSERT INTO folders (id, name, tag, created_at, updated_at) VALUES ('L', 'Local', 'chem', 'a', '2026-01-01');"
        "INSERT INTO folders (id, name, tag, created_at, updated_at) VALUES ('C', 'Old', 'other', 'a', '2026-01-01');"
        "INSERT INTO classes (id, folder_id, name, starts_on, ends_on, weekly_slots, created_at, updated_at) "
        "VALUES ('c1', 'L', 'Chem', 'a', 'b', '[]', 'a', 'a'), ('c2', 'C', 'Other', 'a', 'b', '[]', 'a', 'a');"));
    auto merged = f.import("cloud_sync_import",
                           R"({"folders":[{"id":"C","name":"Cloud","tag":"chem","updated_at":"2026-05-01"}]})");
    ASSERT_TRUE(merged.ok) << merged.value;
    EXPECT_EQ(f.text("SELECT group_concat(id || '>' || folder_id) FROM classes"), "c1>L,c2>C");
    EXPECT_EQ(f.text("SELECT COALESCE(deleted_at, 'live') FROM folders WHERE id='L'"), "live");
    EXPECT_EQ(f.text("SELECT tag FROM folders WHERE id='C'"), "chem");
}

}  // namespace
}  // namespace velmaris::api
