/*
 * Ties the built-in migration list to a fixed table of versions, descriptions, byte lengths and
 * SHA-384 checksums, and checks the embedded texts against the .sql files of the source tree. It
 * also runs run_migrations on fresh temporary databases in many starting states: new, already
 * current, stopped at a prefix of the list, with an applied migration edited, with records the
 * list lacks or records marked failed, and with a failing entry. Prefixes come from first() and
 * index_of(), so "at the version before X" means every migration listed before X has run and X has
 * not. kDataCases writes rows at such a prefix, runs the rest of the list and sums up the rows in
 * one text to show that rebuilds and fills keep values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "database/migrations.hpp"
#include "unit/database/database_fixture.hpp"

namespace velmaris::database {
namespace {

using testing::TempDatabase;

// length is the byte count of the SQL text; sha384 is the lower-case hex form of its checksum, as
// hex() renders it.
struct GoldenMigration {
    std::int64_t version;
    const char* description;
    std::size_t length;
    const char* sha384;
};

// Versions and descriptions as the schema history defines them; lengths and
// checksums of the texts as first shipped. A change here means an applied
// migration was edited, which every existing database would refuse.
constexpr GoldenMigration kGolden[] = {
    {20250916100000, "initial schema", 1972, "e4f16d6809dc92387845db6e8a95305ee58508019da300e710dc20745b40cd7df57ca3b3f686defec70fe5dbb5062a8c"},
    {20250920155811, "add openrouter api key", 835, "f96cbb003a9a02678c311a54a3a3f42e64b90560c217a7a0ffdeefe722c70d50754a84d66b8009919d25fdc93de47ea5"},
    {20251006000000, "add audio sync fields", 338, "e298acae34b43d06419da9cf0266386d2a82dfb837221b2935fe02af0243941e46249f309549e439a70920d0eae3ca65"},
    {20251010153942, "add ollama endpoint", 135, "f32e2db12f7deda7e92873e645e2e9cbeefb73c6d1bc1c1b57322bce1a99dbc9a3dfe5ea26e9a875a9db991c14ac0b75"},
    {20251113000000, "add meeting chunks", 565, "b5bfb6f0e19d45ca3e5496bcd8c556cb8db934aff04ebea000db24e43332ddcb99199a194a861982305b9365332a8bec"},
    {20251113000001, "add embedding metadata", 411, "97e1c61360cabd0a9f06256b234ee60fac391c45193092f1fa752b58890b2686af5e00dce88bdc1f8cc22ffa8c6e700d"},
    {20251113000002, "drop redundant index", 156, "3fe6034d0814dc004bde84b485531c95bac9886a6e9f2bbc782a8493fc22f313689125a994412c7889360c298e0305f4"},
    {20251116000000, "add templates", 519, "fe153362d8493a131e90413ff11c4cada0936215ea9ce60409c46b2f71e7005cbd9bd8c61a4a05b5492a5a565ff3b898"},
    {20251117000000, "add settings", 720, "948586f55553c7d1d80ef199275a2349037b990608c0a9ed1733e50e3796bbcb5a858bf66e5f7eb2864281497ee8a19a"},
    {20251219000000, "add template favorites", 131, "1dc9d67adf889ad0f6c3d0339e94251288fcaa20337baf3fa596346936161e3dc076c1a02e4daf11e352ac013152222e"},
    {20251219120000, "add summary revisions", 733, "cbc8e3df32ea29b914e8b2e558c30683aa170871cf46df3e097880fc73aa65dfab94c2d131a572c640f8a31cdb2d5b90"},
    {20251220000000, "add revision reason", 319, "56df9233b2edcc175c0f572ea4c79d7eaa2d298cf186c3943cda36c857d93e0ebeec5e18006226b21fc5d2d6ba721ba3"},
    {20251223000000, "add meeting status", 201, "9d60dc249aaf69acf2cf3e749d57531477e83ff12d68bd407dc5b2478e1c9776ec434c83024e527129a1b05b02452b0a"},
    {20251223010000, "add transcript sequence id", 289, "0671011cdd043892f35bd4522cab77f2a44d560ff3e49317be1058009ecd953d8a9303d9f3fdd6690baa035c505e7db8"},
    {20251228000000, "add auto summary state", 184, "087a6d16e32279e18b107fd1af17b5aad8c977aec1588e568e3a8bf42240ffe6f6d4ad8b1073baad88bef9c862536700"},
    {20251229000000, "add user notes", 527, "ca9a8d8f995c04447d47f840a04fcc298c5c95cdeb0a47b4497ae4ca752bf6fdfe0e4eed491cc4885b96275dedf4c730"},
    {20260115000000, "add folders and tags", 431, "3defce0e11cf3160741e54c62f7ca721e9d48516dcfd1bf32b0c18508994b05f7c392d44043a8d2e154f7e4b74d791a7"},
    {20260116000000, "add folder color", 60, "37ab78b45eb6b35a6aa3b0f5b4f3d98dcf959bddd095a75c96705c75e84255b7ba90a0c90e734f5810ecdb62a8a36e81"},
    {20260120000000, "add performance indexes", 314, "4be0a985df4043a674aa89823f12b8192119df8b4046bdb6dafc446e3a0c14629bb0394e96fa8dab51e74ed189b4e6ed"},
    {20260205000000, "add title user set", 152, "c98e410793a074a1b13a70a70c25466d7f0ece9743c21ea4ff5b275f6230baa0a34abce7acc7b8736eee8d2e940c58d5"},
    {20260220000000, "add meeting template id", 163, "7064a41d5f0e348fe39a1f0f45850e4ebdf653d0ee0e8962fc431ebffb41f3289a1f6aa581485c883375cc11831a159c"},
    {20260220100000, "add action items", 1063, "b60500d47c3be64e7e4ff82dfad9d382ec015e081c6995daa9b512e05419e1cf284450f52d7a4303916d13619215302c"},
    {20260221000000, "add is private", 180, "d9670a8610c9f4c5b98f630d015545d4a6e1b1247971cba3378bd1e312a573c15a359a2ffd8bcda001c7aff6984ed540"},
    {20260221100000, "add action item priority", 109, "c4d70a01e5506547b86c9bdf59a56ee91ccf5e1ca619b63cdeb8dbfb682558a3bfbe65bf4f04d96c26cde480a1a33b7a"},
    {20260222100000, "action items nullable meeting", 1318, "9a2dc029b9c7a8c240da2112e2dcf38549299e85bf727637f8a401f3777fb5c0ca1ee340a7349328e3e097639a690674"},
    {20260222200000, "add due date to action items", 185, "5cfe1a7f349f1c4a98da9e42991aef4544bdba277a511a348470127dc1f7b4e3ea15605416c54ce31d627fefffc2af45"},
    {20260223000000, "create notifications table", 644, "09c78e620d9e0f000005a9cefebadef300976ad328e3a9bb8275573cc86b1f6e326d8ee85de75f4a7f7debfcdaaf51af"},
    {20260224000000, "add speaker id", 130, "b035006045452ede1256109cc12c6076183dd000ae28fd96b9a67581a08d88a7b948c8cebc3eb3562af9a865b591675d"},
    {20260224000001, "add word timestamps", 58, "c46aa61a2af9c3f3f840eeb5448b8cb556dc9a19835d38f869409946ca952b39b89e800f8985f71d7c8ec4825815bde8"},
    {20260317000000, "add transcript cleaning", 698, "447918b6841e75fb05f4e90c66fabc759e313be578061a589f13df7b5bdd25791347153ca610f182f51daa7e7056f13b"},
    {20260406000000, "add school mode", 1745, "7b3f3ff37646bb9bff635c5379585af59571a4bfce0c4b821ea1f7ddad9b27cbebbb094cb37b0bde45f100be924d701f"},
    {20260410180000, "pin cleaning endpoint for existing users", 422, "0e387b68ed95919c381809949e4f6e5c31f5ae246a371329d7cae360299ea1ca64db70a2f864137e9eff5253f02b68d7"},
    {20260413000000, "add google api key", 92, "cb183ca86472d501ddca3900b082b84ef3b3600bd301f10b7d47e85c86b25db0e7a0e372299343d1df84eb10e76403d0"},
    {20260414000000, "add transcription mode", 129, "6beb9c629f8377be8a4fa6364a04c1149180cc110d5387f63317c4b434ae29e7b8e4a9698ebf3ec342a38c5cb77ac979"},
    {20260419000000, "add school entities", 2171, "a404d93ce8672dfc32b76081a6bd7362f3ab56976801eb71c570ed8b0a3fd9238cd7645cb025b7a2c9c29687adaebc43"},
    {20260427000000, "add school sync columns", 1061, "a4600210b87e2ff4ade06a60f0d1c8710309bf780537cb23365f637151620e3a8c3988b38f525b5e2db7aee31079ccde"},
    {20260428000000, "add school seeding columns", 3266, "8442e060926433ed8774e49527ba4520f18d3c0c79a3155a97749c237ddb7338d53bec054816acc5f91db42fc61421e9"},
    {20260504000000, "add folder deleted at", 254, "f7d492b6a82038e0946a47fecdbaf651033e1f545914000157ae9e9607055411205f1126552e86f27c9dc3e3cf406dc4"},
    {20260505000000, "add transcript updated at", 287, "c77461e1bdeea593dd7557fc3c94f04ca7cd7b74971329ec6027aaa74d71a6fe508d8f4ecf641e9d3003d0198e4c778d"},
    {20260506000000, "meetings folder id", 249, "0e1683a27c4249940496ed43204e02ac363f5c80b9f862f55aa1bc7d0900c80269bfa1c79795d846516f115cf9ed1984"},
    {20260506000001, "class exceptions tombstones", 168, "9bd9643b591d3e722d6bc8f6678970c82642928e9758abde44d08ecf8e13fc9141ee6ae33ada927a32b206dd751cbac0"},
    {20260706000000, "add meeting speaker names", 186, "5b61cb9c7bfcab931a24706df3b9f6049551b5192e62b52d98e92214bef50cc8c1a0ddcb46eb4368c95259056264a5fe"},
};

// Two lower-case hex digits per byte in order, so a 48-byte digest becomes 96 characters.
std::string hex(const Checksum& digest) {
    std::string text;
    for (auto byte : digest) text += fmt::format("{:02x}", byte);
    return text;
}

// A failed query records a non-fatal test failure and gives -1, which no expected count matches.
std::int64_t count_of(const sql::Pool& pool, const std::string& query) {
    auto row = pool.fetch_one(query);
    EXPECT_TRUE(row.has_value()) << row.error().text();
    return row ? row->get<std::int64_t>(0).value_or(-1) : -1;
}

// SQL NULL, or a value that cannot be read as text, gives "<null>"; a failed query gives the empty
// string and records a test failure.
std::string text_of(const sql::Pool& pool, const std::string& query) {
    auto row = pool.fetch_one(query);
    EXPECT_TRUE(row.has_value()) << row.error().text();
    if (!row) return {};
    return row->get<std::optional<std::string>>(0).value_or(std::nullopt).value_or("<null>");
}

// Takes the first count entries in list order; count must not exceed the list's size.
std::span<const Migration> first(std::size_t count) { return std::span(builtin_migrations()).first(count); }

// The position of a version equals the number of migrations before it; an unknown version gives
// the list's size, and then first() of it is the whole list.
std::size_t index_of(std::int64_t version) {
    const auto& all = builtin_migrations();
    const auto found = std::find_if(all.begin(), all.end(), [&](const Migration& m) { return m.version == version; });
    return static_cast<std::size_t>(found - all.begin());
}

TEST(EmbeddedMigrations, AreTheShippedTextsByteForByte) {
    const auto& migrations = builtin_migrations();
    // The list must have exactly as many entries as the fixed table, so adding a migration means
    // adding a row there.
    ASSERT_EQ(migrations.size(), std::size(kGolden));
    bool some_non_ascii = false;
    for (std::size_t i = 0; i < migrations.size(); ++i) {
        const auto& migration = migrations[i];
        SCOPED_TRACE(migration.version);
        EXPECT_EQ(migration.version, kGolden[i].version);
        EXPECT_EQ(migration.description, kGolden[i].description);
        EXPECT_EQ(migration.sql.size(), kGolden[i].length);
        EXPECT_EQ(hex(migration.checksum), kGolden[i].sha384);
        // Every line ends in CR LF, the last one included.
        for (std::size_t at = migration.sql.find('\n'); at != std::string::npos; at = migration.sql.find('\n', at + 1))
            ASSERT_TRUE(at > 0 && migration.sql[at - 1] == '\r') << "bare line feed at byte " << at;
        EXPECT_TRUE(migration.sql.ends_with("\r\n"));
        // At least one text in the list must contain a byte of 0x80 or above, so the embedded
        // texts must keep their non-ASCII bytes.
        some_non_ascii |= std::any_of(migration.sql.begin(), migration.sql.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }
    EXPECT_TRUE(some_non_ascii);
}

TEST(EmbeddedMigrations, EqualTheFilesOfTheSourceTree) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(testing::source_dir() / "migrations"))
        if (entry.path().extension() == ".sql") files.push_back(entry.path());
    // File names start with a fixed-width 14-digit version, so sorting by name gives version
    // order, the order in which the embedded entries are compared.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), kEmbeddedMigrations.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(kEmbeddedMigrations[i].name, files[i].filename().string());
        EXPECT_EQ(kEmbeddedMigrations[i].bytes, velmaris::testing::read_file(files[i])) << files[i];
    }
}

TEST(MigrationFileNames, GiveVersionAndDescription) {
    // The name gives the version from its 14 leading digits, and the underscores of the rest
    // become spaces in the description.
    auto migration = migration_from_file("20260410180000_pin_cleaning_endpoint_for_existing_users.sql", "SELECT 1;");
    ASSERT_TRUE(migration.has_value());
    EXPECT_EQ(migration->version, 20260410180000);
    EXPECT_EQ(migration->description, "pin cleaning endpoint for existing users");
    // Rejected: 13 digits, a dash instead of the underscore, a wrong extension, a letter among the
    // digits, and an empty description.
    for (const char* bad : {"2026041018000_short.sql", "20260410180000-dash.sql", "20260410180000_x.txt",
                            "2026041018000x_letter.sql", "20260410180000_.sql"})
        EXPECT_FALSE(migration_from_file(bad, "").has_value()) << bad;
}

TEST(Migrations, FreshDatabaseGetsTheWholeSchemaAndFortyTwoRecords) {
    TempDatabase db;
    auto pool = db.pool();
    // A new database runs the whole list.
    ASSERT_TRUE(run_migrations(pool).has_value());

    auto rows = pool.fetch_all("SELECT * FROM _migrations ORDER BY version");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), std::size(kGolden));
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const auto& row = (*rows)[i];
        EXPECT_EQ(row.get<std::int64_t>("version").value(), kGolden[i].version);
        EXPECT_EQ(row.get<std::string>("description").value(), kGolden[i].description);
        EXPECT_TRUE(row.get<bool>("success").value());
        const auto checksum = row.get<sql::Blob>("checksum").value();
        // A SHA-384 digest is 48 bytes, and the stored value must equal the built-in checksum byte
        // for byte.
        ASSERT_EQ(checksum.size(), 48u);
        EXPECT_TRUE(std::equal(checksum.begin(), checksum.end(), builtin_migrations()[i].checksum.begin()));
        EXPECT_GE(row.get<std::int64_t>("execution_time").value(), 0);
        EXPECT_EQ(row.get<std::string>("installed_on").value().size(), 19u);  // YYYY-MM-DD HH:MM:SS
    }

    // The rendered schema must equal the checked-in text exactly, so any schema change means
    // updating that file.
    EXPECT_EQ(testing::describe_schema(pool), testing::read_source_file("tests/unit/database/golden/final_schema.txt"));
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                             "AND name <> '_migrations'"),
              24);
    // Indexes that SQLite makes itself for keys and UNIQUE constraints have no SQL text, so only
    // explicitly created indexes are counted.
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 61);
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 1);
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM sqlite_master WHERE type = 'view'"), 0);
}

TEST(Migrations, CurrentDatabaseRunsNothing) {
    TempDatabase db;
    auto pool = db.pool();
    ASSERT_TRUE(run_migrations(pool).has_value());
    // The versions, install times and durations are joined into one text, so any rewritten record
    // would change it.
    const auto before = text_of(pool, "SELECT group_concat(version || installed_on || execution_time) FROM _migrations");
    const auto changes_before = count_of(pool, "SELECT total_changes()");
    ASSERT_TRUE(run_migrations(pool).has_value());
    EXPECT_EQ(text_of(pool, "SELECT group_concat(version || installed_on || execution_time) FROM _migrations"), before);
    // The change counter read through the pool stays the same, so the second run wrote no rows.
    EXPECT_EQ(count_of(pool, "SELECT total_changes()"), changes_before);
}

TEST(Migrations, ChangedTextOfAnAppliedMigrationIsRefused) {
    struct Change {
        const char* what;
        std::function<void(std::string&)> apply;
    };
    const std::vector<Change> changes{
        {"one byte", [](std::string& sql) { sql[sql.size() / 2] ^= 0x01; }},
        {"line ends", [](std::string& sql) { sql.erase(std::remove(sql.begin(), sql.end(), '\r'), sql.end()); }},
        {"final line end", [](std::string& sql) { sql.resize(sql.size() - 2); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        TempDatabase db;
        auto pool = db.pool();
        // The ten applied entries include entry 4, the one edited below.
        ASSERT_TRUE(run_migrations(pool, first(10)).has_value());
        // auto makes a copy, so the edits never touch the built-in list.
        auto edited = builtin_migrations();
        change.apply(edited[4].sql);
        // The checksum is recomputed so the entry stays self-consistent; only the comparison with
        // the recorded checksum can catch the edit.
        edited[4].checksum = checksum_of(edited[4].sql);
        auto result = run_migrations(pool, edited);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text(), "migration 20251113000000 was previously applied but has been modified");
        // Still ten records, so the check stops the run before any later migration.
        EXPECT_EQ(count_of(pool, "SELECT count(*) FROM _migrations"), 10);  // nothing later ran
    }
}

TEST(Migrations, RecordedVersionsTheListLacksArePassedOver) {
    TempDatabase db;
    auto pool = db.pool();
    ASSERT_TRUE(run_migrations(pool, first(41)).has_value());
    // This version is absent from the list and its checksum doesn't match anything, yet the run
    // must skip it rather than refuse.
    ASSERT_TRUE(pool.execute("INSERT INTO _migrations (version, description, success, checksum, execution_time) "
                             "VALUES (20991231000000, 'from a newer build', TRUE, x'00', 5)")
                    .has_value());
    ASSERT_TRUE(run_migrations(pool).has_value());
    // 43 records: the 41 applied, the extra record and the last built-in migration.
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM _migrations"), 43);
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM pragma_table_info('meetings') WHERE name = 'speaker_names'"), 1);
}

TEST(Migrations, PartiallyAppliedRecordIsRefused) {
    TempDatabase db;
    auto pool = db.pool();
    ASSERT_TRUE(run_migrations(pool, first(12)).has_value());
    // Marks the records of entries 10 to 12 as failed; the error names the earliest of them.
    ASSERT_TRUE(pool.execute("UPDATE _migrations SET success = FALSE WHERE version >= 20251219000000").has_value());
    auto result = run_migrations(pool);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(),
              "migration 20251219000000 is partially applied; fix the database and remove its row from the "
              "`_migrations` table");
    // Still 12 records: nothing was deleted and nothing later ran.
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM _migrations"), 12);
}

TEST(Migrations, FailingEntryLeavesNothingAndTheNextRunResumes) {
    TempDatabase db;
    auto pool = db.pool();
    std::vector<Migration> list(first(3).begin(), first(3).end());
    // Uses the same file name and version as the real fourth migration; its first statement
    // succeeds and its second fails on the existing title column.
    auto broken = migration_from_file("20251010153942_add_ollama_endpoint.sql",
                                      "CREATE TABLE half_done (x TEXT);\r\nALTER TABLE meetings ADD COLUMN title TEXT;\r\n");
    ASSERT_TRUE(broken.has_value());
    list.push_back(*broken);
    auto result = run_migrations(pool, list);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(),
              "while executing migration 20251010153942: error returned from database: (code: 1) duplicate column "
              "name: title");
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM _migrations"), 3);
    // The table made by the failing entry's first statement is gone, so an entry is applied whole
    // or not at all.
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM sqlite_master WHERE name = 'half_done'"), 0);

    // The broken entry was never recorded, so the full list applies its real fourth migration
    // without a checksum conflict.
    ASSERT_TRUE(run_migrations(pool).has_value());
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM _migrations"), 42);
}

TEST(Migrations, DatabaseAtTheVersionBeforeGetsOnlyTheLast) {
    TempDatabase db;
    auto pool = db.pool();
    ASSERT_TRUE(run_migrations(pool, first(41)).has_value());
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM pragma_table_info('meetings') WHERE name = 'speaker_names'"), 0);
    // The install times of the 41 earlier records must stay the same after the run.
    const auto before = text_of(pool, "SELECT group_concat(version || installed_on) FROM _migrations");
    ASSERT_TRUE(run_migrations(pool).has_value());
    EXPECT_EQ(text_of(pool, "SELECT group_concat(version || installed_on) FROM _migrations WHERE version < 20260706000000"),
              before);
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM _migrations"), 42);
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM pragma_table_info('meetings') WHERE name = 'speaker_names'"), 1);
}

// Rows written at the version before a migration that rebuilds or fills
// tables must still be there, with their values, afterwards.
struct DataCase {
    const char* name;
    std::int64_t migration;  // the version under test
    const char* rows;        // written just before it
    const char* check;       // one text summing up the rows afterwards
    const char* expected;
};

// The check queries use quote() where NULL and the empty string must stay distinct; the four cases
// for the same migration show that only settings row '1', with an empty endpoint and a transcript
// that has cleaned text, gets a value.
const DataCase kDataCases[] = {
    {"settings rebuild keeps the row", 20250920155811,
     "INSERT INTO settings VALUES ('1', 'openai', 'gpt', 'base', 'g', 'o', 'a', 'l');",
     "SELECT group_concat(id || provider || model || whisperModel || groqApiKey || openaiApiKey || anthropicApiKey || "
     "ollamaApiKey || quote(openRouterApiKey)) FROM settings",
     "1openaigptbasegoalNULL"},
    {"action items rebuild keeps every item", 20260222100000,
     "INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('m', 'T', 'c', 'u');"
     "INSERT INTO action_items (id, meeting_id, text, is_completed, is_flagged, sort_order, created_at, completed_at, "
     "updated_at, priority) VALUES ('a1', 'm', 'call', 1, 0, 3, '2026-01-01 10:00:00', '2026-01-02 10:00:00', "
     "'2026-01-02 10:00:00', 'high'), ('a2', 'm', 'mail', 0, 1, 4, '2026-01-03 10:00:00', NULL, "
     "'2026-01-03 10:00:00', 'low');",
     "SELECT group_concat(id || meeting_id || text || is_completed || is_flagged || priority || sort_order || "
     "created_at || quote(completed_at) || updated_at, ';') FROM (SELECT * FROM action_items ORDER BY id)",
     "a1mcall10high32026-01-01 10:00:00'2026-01-02 10:00:00'2026-01-02 10:00:00;"
     "a2mmail01low42026-01-03 10:00:00NULL2026-01-03 10:00:00"},
    {"cleaning endpoint pinned for a user with cleaned text", 20260410180000,
     "INSERT INTO settings (id, provider, model, whisperModel, ollamaEndpoint) VALUES ('1', 'p', 'm', 'w', '');"
     "INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('m', 'T', 'c', 'u');"
     "INSERT INTO transcripts (id, meeting_id, transcript, timestamp, cleaned_text) VALUES ('t', 'm', 'raw', 's', 'c');",
     "SELECT ollamaEndpoint FROM settings", "http://localhost:11434"},
    {"cleaning endpoint untouched without cleaned text", 20260410180000,
     "INSERT INTO settings (id, provider, model, whisperModel, ollamaEndpoint) VALUES ('1', 'p', 'm', 'w', '');"
     "INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('m', 'T', 'c', 'u');"
     "INSERT INTO transcripts (id, meeting_id, transcript, timestamp) VALUES ('t', 'm', 'raw', 's');",
     "SELECT quote(ollamaEndpoint) FROM settings", "''"},
    {"cleaning endpoint kept when set", 20260410180000,
     "INSERT INTO settings (id, provider, model, whisperModel, ollamaEndpoint) VALUES ('1', 'p', 'm', 'w', "
     "'http://10.1.1.1:9');"
     "INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('m', 'T', 'c', 'u');"
     "INSERT INTO transcripts (id, meeting_id, transcript, timestamp, cleaned_text) VALUES ('t', 'm', 'raw', 's', 'c');",
     "SELECT ollamaEndpoint FROM settings", "http://10.1.1.1:9"},
    {"cleaning endpoint only for row 1", 20260410180000,
     "INSERT INTO settings (id, provider, model, whisperModel) VALUES ('2', 'p', 'm', 'w');"
     "INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('m', 'T', 'c', 'u');"
     "INSERT INTO transcripts (id, meeting_id, transcript, timestamp, cleaned_text) VALUES ('t', 'm', 'raw', 's', 'c');",
     "SELECT quote(ollamaEndpoint) FROM settings", "NULL"},
    {"school rows take their creation time", 20260427000000,
     "INSERT INTO folders (id, name, tag, created_at, updated_at) VALUES ('f', 'F', 'f', 'c', 'u');"
     "INSERT INTO classes (id, folder_id, name, starts_on, ends_on, weekly_slots, created_at, updated_at) VALUES "
     "('c', 'f', 'C', '2026-01-01', '2026-06-01', '[]', 'c0', 'u0');"
     "INSERT INTO class_exceptions (id, class_id, original_date, slot_index, kind, created_at) VALUES "
     "('e', 'c', '2026-02-02', 0, 'cancel', 'e1');"
     "INSERT INTO schools (id, name, normalized_name, created_at, updated_at) VALUES ('s', 'S', 's', 's0', 's1');"
     "INSERT INTO terms (id, school_id, label, kind, created_at) VALUES ('t', 's', 'Fall', 'semester', 't1');"
     "INSERT INTO courses (id, school_id, code, created_at) VALUES ('co', 's', 'C1', 'co1');"
     "INSERT INTO instructors (id, school_id, name, normalized_name, created_at) VALUES ('i', 's', 'I', 'i', 'i1');",
     "SELECT (SELECT updated_at FROM terms) || (SELECT updated_at FROM courses) || "
     "(SELECT updated_at FROM instructors) || (SELECT updated_at FROM class_exceptions) || "
     "(SELECT quote(deleted_at) FROM classes)",
     "t1co1i1e1NULL"},
    {"transcripts take their own time", 20260505000000,
     "INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('m', 'T', 'c', 'u');"
     "INSERT INTO transcripts (id, meeting_id, transcript, timestamp) VALUES ('t1', 'm', 'a', '2026-05-01T10:00:00Z'),"
     " ('t2', 'm', 'b', '2026-05-02T10:00:00Z');",
     "SELECT group_concat(id || '=' || updated_at || '/' || transcript, ';') FROM (SELECT * FROM transcripts ORDER BY id)",
     "t1=2026-05-01T10:00:00Z/a;t2=2026-05-02T10:00:00Z/b"},
    {"older meetings get the defaults", 20251223000000,
     "INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('m', 'T', 'c', 'u');",
     "SELECT status || title_user_set || is_private || tags || quote(auto_summary_state) FROM meetings",
     "completed01[]NULL"},
};

TEST(Migrations, KeepTheRowsOfADatabaseAtTheVersionBefore) {
    for (const auto& data : kDataCases) {
        SCOPED_TRACE(data.name);
        // Each case gets its own database, so rows of one case cannot leak into another.
        TempDatabase db;
        auto pool = db.pool();
        // Stops just before the migration under test, so the rows are written against the older
        // schema.
        ASSERT_TRUE(run_migrations(pool, first(index_of(data.migration))).has_value());
        auto written = pool.execute_batch(data.rows);
        ASSERT_TRUE(written.has_value()) << written.error().text();
        ASSERT_TRUE(run_migrations(pool).has_value());
        EXPECT_EQ(text_of(pool, data.check), data.expected);
    }
}

TEST(Migrations, StandaloneActionItemsAfterTheRebuildAndCascadeStillWorks) {
    TempDatabase db;
    auto pool = db.pool();
    // Stops just before the action-items rebuild, so the item is written into the old table.
    ASSERT_TRUE(run_migrations(pool, first(index_of(20260222100000))).has_value());
    ASSERT_TRUE(pool.execute_batch("INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('m', 'T', 'c', 'u');"
                                   "INSERT INTO action_items (id, meeting_id, text) VALUES ('a', 'm', 'x');")
                    .has_value());
    ASSERT_TRUE(run_migrations(pool).has_value());
    // A NULL meeting_id must be accepted once the rebuild has made the column nullable.
    EXPECT_TRUE(pool.execute("INSERT INTO action_items (id, meeting_id, text) VALUES ('b', NULL, 'alone')").has_value());
    EXPECT_TRUE(pool.execute("DELETE FROM meetings WHERE id = 'm'").has_value());
    // Deleting the meeting removed item 'a' through the cascade, while the item with no meeting
    // stays.
    EXPECT_EQ(text_of(pool, "SELECT group_concat(id) FROM action_items"), "b");
}

}  // namespace
}  // namespace velmaris::database
