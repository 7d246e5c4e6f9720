/*
 * Unit tests for the SQLite-backed SQL layer. They check the error texts and the core error kinds
 * those errors become, typed column decoding by name and by index, extended engine error codes,
 * fetch and row-count rules, the single-statement rule for execute, the bounded statement cache,
 * open modes, and transactions. Most tests use a private in-memory connection from open_memory.
 * The transaction tests use a temporary database file and a pool from the shared database fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "database/sql/connection.hpp"
#include "database/sql/transaction.hpp"
#include "support/temp_dir.hpp"
#include "unit/database/database_fixture.hpp"

namespace velmaris::database::sql {
namespace {

// Opens a fresh in-memory database. On failure it records a non-fatal gtest failure and returns
// nullptr, because ASSERT cannot be used in a function that returns a value; a caller that goes on
// to dereference the result will then crash.
std::unique_ptr<Connection> open_memory(const ConnectOptions& options = {}) {
    auto connection = Connection::open(":memory:", OpenMode::ReadWriteCreate, options);
    EXPECT_TRUE(connection.has_value());
    return connection ? std::move(*connection) : nullptr;
}

// Gives an unexpected success the marker "<no error>" instead of calling error() on it, so
// EXPECT_EQ prints a readable mismatch.
template <class T>
std::string error_of(const Result<T>& result) {
    return result ? std::string("<no error>") : result.error().text();
}

// Each case pairs an sql Error with its exact text and the core kind it converts to. Among these
// cases, only code 5 (locked) and the pool time-out become Retryable, row_not_found becomes
// NotFound, and every other case is Failed.
TEST(SqlError, TextsOfEachKind) {
    struct Case {
        Error error;
        const char* text;
        core::ErrorKind core_kind;
    };
    // Unlike the other kinds, migrate errors carry their message with no prefix.
    const Case cases[] = {
        {Error::configuration("failed to get app data dir: unknown path"),
         "error with configuration: failed to get app data dir: unknown path", core::ErrorKind::Failed},
        {Error::io("No such file or directory"), "error communicating with database: No such file or directory",
         core::ErrorKind::Failed},
        {Error::database(787, "FOREIGN KEY constraint failed"),
         "error returned from database: (code: 787) FOREIGN KEY constraint failed", core::ErrorKind::Failed},
        {Error::database(5, "database is locked"), "error returned from database: (code: 5) database is locked",
         core::ErrorKind::Retryable},
        {Error::row_not_found(), "no rows returned by a query that expected to return at least one row",
         core::ErrorKind::NotFound},
        {Error::column_not_found("title"), "no column found for name: title", core::ErrorKind::Failed},
        {Error::column_decode("created_at", "invalid datetime: x"),
         "error occurred while decoding column \"created_at\": invalid datetime: x", core::ErrorKind::Failed},
        {Error::pool_timed_out(), "pool timed out while waiting for an open connection", core::ErrorKind::Retryable},
        {Error::protocol("bad"), "encountered unexpected or invalid data: bad", core::ErrorKind::Failed},
        {Error::migrate("migration 1 was previously applied but has been modified"),
         "migration 1 was previously applied but has been modified", core::ErrorKind::Failed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.text(), c.text);
        // The implicit conversion must carry the sql text over unchanged as the core message.
        const core::Error converted = c.error;
        EXPECT_EQ(converted.message, c.text);
        // Streaming the text names the failing case in the gtest output.
        EXPECT_EQ(converted.kind, c.core_kind) << c.text;
    }
}

// VEL_TRY inside a lambda returning core::Result<int> returns the sql error early as a core error.
// The test checks that the message keeps the same text, including the engine code.
TEST(SqlError, PassesThroughVelTryAsTheSameText) {
    const auto read_count = [](const Connection& db) -> core::Result<int> {
        // This fails at preparation with code 1, so the second VEL_TRY is never reached.
        auto row = VEL_TRY(db.fetch_one("SELECT count(*) FROM missing_table"));
        return VEL_TRY(row.get<int>(0));
    };
    auto db = open_memory();
    auto count = read_count(*db);
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error().message, "error returned from database: (code: 1) no such table: missing_table");
}

TEST(SqlConnection, ReadsTypedColumnsByName) {
    auto db = open_memory();
    const Blob bytes{0, 1, 255};
    // Values bind positionally to the ? placeholders. An empty optional binds NULL, and 1 << 40
    // needs the 64-bit binding.
    auto row = db->fetch_one(
        "SELECT ? AS text, ? AS big, ? AS small, ? AS flag, ? AS ratio, ? AS bytes, ? AS absent, 7 AS whole",
        "héllo", std::int64_t{1} << 40, 42, true, 2.5, bytes, std::optional<std::string>());
    ASSERT_TRUE(row.has_value()) << row.error().text();
    EXPECT_EQ(row->get<std::string>("text").value(), "héllo");
    EXPECT_EQ(row->get<std::int64_t>("big").value(), std::int64_t{1} << 40);
    EXPECT_EQ(row->get<int>("small").value(), 42);
    EXPECT_TRUE(row->get<bool>("flag").value());
    EXPECT_EQ(row->get<double>("ratio").value(), 2.5);
    // The literal 7 is an INTEGER, and reading it as double must widen it to 7.0 rather than fail
    // with a type mismatch.
    EXPECT_EQ(row->get<double>("whole").value(), 7.0);
    EXPECT_EQ(row->get<Blob>("bytes").value(), bytes);
    EXPECT_EQ(row->get<std::optional<std::string>>("absent").value(), std::nullopt);
    // Decoding as an optional still returns the value when the column is not NULL.
    EXPECT_EQ(row->get<std::optional<std::int64_t>>("big").value(), std::int64_t{1} << 40);
    EXPECT_EQ(row->get<std::string>(0).value(), "héllo");
}

// Every decode failure carries the column name and the reason. A missing name and an out-of-range
// index get their own texts.
TEST(SqlConnection, DecodeFailuresNameTheColumn) {
    auto db = open_memory();
    auto row = db->fetch_one("SELECT 5 AS n, NULL AS z, 'x' AS s, 4294967296 AS wide");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(error_of(row->get<std::string>("n")),
              "error occurred while decoding column \"n\": mismatched types; type `std::string` (as SQL type "
              "`TEXT`) is not compatible with SQL type `INTEGER`");
    EXPECT_EQ(error_of(row->get<std::int64_t>("z")),
              "error occurred while decoding column \"z\": unexpected null; try decoding as an optional");
    // 4294967296 is 2^32, well beyond the largest 32-bit int of 2147483647, so narrowing must fail
    // instead of wrapping.
    EXPECT_EQ(error_of(row->get<int>("wide")),
              "error occurred while decoding column \"wide\": integer 4294967296 is out of range for `int`");
    EXPECT_EQ(error_of(row->get<std::string>("missing")), "no column found for name: missing");
    // std::size_t{9} selects the index overload. The row has 4 columns, so the text reports len 4.
    EXPECT_EQ(error_of(row->get<std::string>(std::size_t{9})),
              "column index out of bounds: the len is 4, but the index is 9");
}

TEST(SqlConnection, EngineErrorsCarryTheExtendedCode) {
    auto db = open_memory();
    // The two constraints give two distinct extended codes below: 1555 for the primary key and
    // 1299 for NOT NULL.
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER NOT NULL)").has_value());
    ASSERT_TRUE(db->execute("INSERT INTO t VALUES (?, ?)", "a", 1).has_value());
    auto duplicate = db->execute("INSERT INTO t VALUES (?, ?)", "a", 2);
    ASSERT_FALSE(duplicate.has_value());
    EXPECT_EQ(duplicate.error().text(), "error returned from database: (code: 1555) UNIQUE constraint failed: t.id");
    // code() returns the extended number 1555, not the primary constraint code.
    EXPECT_EQ(duplicate.error().code(), 1555);
    auto null = db->execute("INSERT INTO t VALUES ('b', NULL)");
    ASSERT_FALSE(null.has_value());
    EXPECT_EQ(null.error().text(), "error returned from database: (code: 1299) NOT NULL constraint failed: t.n");
    auto syntax = db->execute("INSERT INTO nowhere VALUES (1)");
    ASSERT_FALSE(syntax.has_value());
    EXPECT_EQ(syntax.error().text(), "error returned from database: (code: 1) no such table: nowhere");
}

TEST(SqlConnection, RowsAndRowCounts) {
    auto db = open_memory();
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2), (3);").has_value());
    // The UPDATE matches 2 and 3, so execute reports 2 changed rows and leaves the values 1, 20
    // and 30.
    EXPECT_EQ(db->execute("UPDATE t SET n = n * 10 WHERE n >= ?", 2).value(), 2u);
    EXPECT_EQ(db->fetch_all("SELECT n FROM t ORDER BY n").value().size(), 3u);
    EXPECT_EQ(db->fetch_one("SELECT n FROM t ORDER BY n DESC").value().get<int>("n").value(), 30);
    // fetch_optional reports no row as an empty optional, while fetch_one below turns the same
    // case into a RowNotFound error.
    EXPECT_FALSE(db->fetch_optional("SELECT n FROM t WHERE n = 99").value().has_value());
    auto none = db->fetch_one("SELECT n FROM t WHERE n = 99");
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind(), ErrorKind::RowNotFound);
    EXPECT_EQ(none.error().text(), "no rows returned by a query that expected to return at least one row");
}

// execute accepts exactly one statement and the stated number of parameters. Either mismatch is
// refused before anything runs.
TEST(SqlConnection, RefusesQueriesThatDoNotFitTheirParameters) {
    auto db = open_memory();
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t (n INTEGER)").has_value());
    auto two = db->execute("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)");
    ASSERT_FALSE(two.has_value());
    EXPECT_EQ(two.error().kind(), ErrorKind::Protocol);
    // The count stays 0, which proves the first INSERT of the refused pair did not run either.
    EXPECT_EQ(db->fetch_one("SELECT count(*) FROM t").value().get<int>(0).value(), 0);
    auto count = db->execute("INSERT INTO t VALUES (?)", 1, 2);
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error().text(),
              "encountered unexpected or invalid data: the statement expects 1 parameters but 2 were given");
    // A trailing blank or comment is no second statement.
    EXPECT_TRUE(db->execute("INSERT INTO t VALUES (?); -- done\n", 3).has_value());
}

// With capacity 3, five distinct SQL texts leave exactly 3 cached statements. After ALTER TABLE,
// SELECT * must report the new column, not the single column it had before.
TEST(SqlConnection, StatementCacheIsBoundedAndFollowsSchemaChanges) {
    ConnectOptions options;
    options.statement_cache_capacity = 3;
    auto db = open_memory(options);
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1);").has_value());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(db->fetch_all("SELECT a + " + std::to_string(i) + " FROM t").has_value());
    EXPECT_EQ(db->cached_statements(), 3u);
    EXPECT_EQ(db->fetch_one("SELECT * FROM t").value().size(), 1u);
    ASSERT_TRUE(db->execute_batch("ALTER TABLE t ADD COLUMN b TEXT DEFAULT 'x'").has_value());
    auto row = db->fetch_one("SELECT * FROM t");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->get<std::string>("b").value(), "x");
}

// ReadWrite on a missing file fails with code 14 and creates nothing. ReadWriteCreate makes the
// file. ReadOnly can open it, but any write then fails with code 8.
TEST(SqlConnection, OpeningNeverCreatesUnlessAsked) {
    velmaris::testing::TempDir dir;
    const auto path = (dir / "absent.sqlite").string();
    auto opened = Connection::open(path, OpenMode::ReadWrite);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().text(), "error returned from database: (code: 14) unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(path));

    // The connection opened here is discarded at once; only the file it created is needed.
    ASSERT_TRUE(Connection::open(path, OpenMode::ReadWriteCreate).has_value());
    auto read_only = Connection::open(path, OpenMode::ReadOnly);
    ASSERT_TRUE(read_only.has_value());
    auto write = (*read_only)->execute_batch("CREATE TABLE t (a)");
    ASSERT_FALSE(write.has_value());
    EXPECT_EQ(write.error().text(), "error returned from database: (code: 8) attempt to write a readonly database");
}

// The first transaction is dropped without commit and must roll back. The second commits. The
// third is begun directly on a borrowed connection and rolled back explicitly. Only 2 survives, so
// group_concat yields "2".
TEST(SqlTransaction, RollsBackUnlessCommitted) {
    testing::TempDatabase file;
    auto pool = file.pool();
    ASSERT_TRUE(pool.execute_batch("CREATE TABLE t (n INTEGER)").has_value());
    {
        auto transaction = pool.begin();
        ASSERT_TRUE(transaction.has_value());
        ASSERT_TRUE(transaction->execute("INSERT INTO t VALUES (?)", 1).has_value());
    }
    {
        auto transaction = pool.begin(TransactionBehavior::Immediate);
        ASSERT_TRUE(transaction.has_value());
        ASSERT_TRUE(transaction->execute("INSERT INTO t VALUES (?)", 2).has_value());
        ASSERT_TRUE(transaction->commit().has_value());
        // After commit, is_open is false.
        EXPECT_FALSE(transaction->is_open());
    }
    {
        auto connection = pool.acquire();
        ASSERT_TRUE(connection.has_value());
        // **connection unwraps the Result and then the PooledConnection to reach the Connection
        // itself.
        auto transaction = Transaction::begin(**connection);
        ASSERT_TRUE(transaction.has_value());
        ASSERT_TRUE(transaction->execute("INSERT INTO t VALUES (3)").has_value());
        ASSERT_TRUE(transaction->rollback().has_value());
        // An explicit rollback must leave the connection with no open transaction.
        EXPECT_FALSE((*connection)->in_transaction());
    }
    EXPECT_EQ(pool.fetch_one("SELECT group_concat(n) AS all_n FROM t").value().get<std::string>("all_n").value(), "2");
}

// A busy_timeout of 0 makes the second immediate begin fail at once with code 5 instead of
// waiting. The holder keeps the write lock until the test ends.
TEST(SqlTransaction, ImmediateHoldsTheWriteLockFromTheStart) {
    testing::TempDatabase file;
    auto options = testing::quick_pool_options();
    options.connection.busy_timeout = std::chrono::milliseconds(0);
    auto pool = file.pool(options);
    ASSERT_TRUE(pool.execute_batch("CREATE TABLE t (n INTEGER)").has_value());
    auto holder = pool.begin(TransactionBehavior::Immediate);
    ASSERT_TRUE(holder.has_value());
    auto other = pool.begin(TransactionBehavior::Immediate);
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error().text(), "error returned from database: (code: 5) database is locked");
    // Code 5 counts as transient, matching the Retryable kind it converts to.
    EXPECT_TRUE(other.error().is_transient());
    // A deferred transaction may still read beside it.
    auto reader = pool.begin();
    ASSERT_TRUE(reader.has_value());
    EXPECT_TRUE(reader->fetch_all("SELECT n FROM t").has_value());
}

}  // namespace
}  // namespace velmaris::database::sql
