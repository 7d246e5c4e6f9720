/*
 * Tests for the connection pool over a temporary database file. They cover the size cap and
 * acquire time-out, first-come service of waiters, foreign keys on every connection, the busy
 * time-out, idle and lifetime expiry, rollback on return, refusing to create the file, concurrent
 * use, slow-operation logging, and closing. Most tests start from quick_pool_options and change
 * one or two limits. Threads coordinate by polling status(), whose open and waiting counts the
 * pool keeps up to date.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "database/sql/pool.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "unit/database/database_fixture.hpp"

namespace velmaris::database::sql {
namespace {

using namespace std::chrono_literals;
using testing::TempDatabase;

// Waits (briefly) until the pool reports `waiting` queued requests.
void wait_for_waiting(const Pool& pool, std::size_t waiting) {
    // Polls up to 2000 times, 1 ms apart (about 2 s). A failed ASSERT here returns from this
    // helper only, not from the calling test.
    for (int i = 0; i < 2000 && pool.status().waiting < waiting; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(pool.status().waiting, waiting);
}

// Ten acquisitions succeed, so the options allow ten connections. The eleventh request must wait
// the full 200 ms and then fail.
TEST(SqlPool, TheEleventhRequestWaitsAndTimesOut) {
    TempDatabase file;
    auto options = testing::quick_pool_options();
    options.acquire_timeout = 200ms;
    auto pool = file.pool(options);
    std::vector<PooledConnection> held;
    for (int i = 0; i < 10; ++i) {
        auto connection = pool.acquire();
        ASSERT_TRUE(connection.has_value()) << connection.error().text();
        held.push_back(std::move(*connection));
    }
    EXPECT_EQ(pool.status().open, 10u);

    const auto started = std::chrono::steady_clock::now();
    auto eleventh = pool.acquire();
    ASSERT_FALSE(eleventh.has_value());
    // At least 200 ms must pass, which proves the request waited for the time-out instead of
    // failing at once.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    EXPECT_EQ(eleventh.error().text(), "pool timed out while waiting for an open connection");
    // A request that timed out must leave the wait queue.
    EXPECT_EQ(pool.status().waiting, 0u);

    // A connection given back goes to the next request.
    std::thread giver([&] {
        std::this_thread::sleep_for(50ms);
        // Destroying a PooledConnection gives it back, and the pool hands it to the acquire
        // blocked below.
        held.pop_back();
    });
    auto served = pool.acquire();
    giver.join();
    EXPECT_TRUE(served.has_value());
    // Still ten open: the returned connection was reused, not replaced by a new one.
    EXPECT_EQ(pool.status().open, 10u);
}

TEST(SqlPool, WaitingRequestsAreServedInTheOrderTheyArrived) {
    TempDatabase file;
    auto options = testing::quick_pool_options();
    options.max_connections = 1;
    // With one connection, every other request has to queue behind the holder.
    auto pool = file.pool(options);
    auto first = pool.acquire();
    ASSERT_TRUE(first.has_value());
    // Held in an optional so reset() can give the connection back at a chosen moment.
    std::optional<PooledConnection> held(std::move(*first));

    std::mutex order_mutex;
    std::vector<int> order;
    const auto take_turn = [&](int who) {
        auto connection = pool.acquire();
        ASSERT_TRUE(connection.has_value()) << connection.error().text();
        {
            std::lock_guard lock(order_mutex);
            order.push_back(who);
        }
        // Holding the connection for 20 ms keeps the later requests queued while each turn runs.
        std::this_thread::sleep_for(20ms);
    };
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back(take_turn, i);
        // Waiting for i + 1 queued requests makes sure thread i is in line before thread i + 1
        // starts, which fixes the arrival order.
        wait_for_waiting(pool, static_cast<std::size_t>(i) + 1);
    }
    held.reset();
    // A newcomer while the others still wait joins the end of the line.
    take_turn(4);
    for (auto& waiter : waiters) waiter.join();
    // The main thread's request came last, so it must be served last even though it arrived while
    // the connection was being handed on.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(SqlPool, EveryConnectionEnforcesForeignKeys) {
    TempDatabase file;
    auto pool = file.pool();
    ASSERT_TRUE(pool.execute_batch("CREATE TABLE parent (id TEXT PRIMARY KEY);"
                                   "CREATE TABLE child (id TEXT PRIMARY KEY, parent_id TEXT NOT NULL "
                                   "REFERENCES parent(id) ON DELETE CASCADE);")
                    .has_value());
    // All ten connections are borrowed, so each one is checked, not just the first connection
    // opened.
    std::vector<PooledConnection> all;
    for (int i = 0; i < 10; ++i) {
        auto connection = pool.acquire();
        ASSERT_TRUE(connection.has_value());
        all.push_back(std::move(*connection));
    }
    for (const auto& connection : all) {
        EXPECT_EQ(connection.fetch_one("PRAGMA foreign_keys").value().get<int>(0).value(), 1);
        auto orphan = connection.execute("INSERT INTO child VALUES (?, ?)", "c", "nobody");
        ASSERT_FALSE(orphan.has_value());
        EXPECT_EQ(orphan.error().text(), "error returned from database: (code: 787) FOREIGN KEY constraint failed");
    }
}

// A second pool on the same file holds an immediate write transaction, and another thread commits
// it after 300 ms. Meanwhile this pool's INSERT must wait under its busy time-out and then
// succeed. The 250 ms lower bound leaves room for timer slack.
TEST(SqlPool, BusyTimeOutWaitsForAnotherWriter) {
    TempDatabase file;
    auto pool = file.pool();  // the program's 5-second busy time-out
    ASSERT_TRUE(pool.execute_batch("CREATE TABLE t (n INTEGER)").has_value());
    auto other_pool = file.pool();
    auto writer = other_pool.begin(TransactionBehavior::Immediate);
    ASSERT_TRUE(writer.has_value());
    ASSERT_TRUE(writer->execute("INSERT INTO t VALUES (1)").has_value());
    std::thread committer([&] {
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(writer->commit().has_value());
    });
    const auto started = std::chrono::steady_clock::now();
    auto blocked = pool.execute("INSERT INTO t VALUES (2)");
    const auto waited = std::chrono::steady_clock::now() - started;
    committer.join();
    ASSERT_TRUE(blocked.has_value()) << blocked.error().text();
    EXPECT_GE(waited, 250ms);
    EXPECT_EQ(pool.fetch_one("SELECT count(*) FROM t").value().get<int>(0).value(), 2);
}

TEST(SqlPool, IdleAndOldConnectionsAreClosed) {
    TempDatabase file;
    auto options = testing::quick_pool_options();
    options.idle_timeout = 50ms;
    auto idle_pool = file.pool(options);
    // connect opens one connection. With a 50 ms idle time-out it must close within the polling
    // window of 200 × 5 ms.
    EXPECT_EQ(idle_pool.status().open, 1u);  // the one opened by connect
    for (int i = 0; i < 200 && idle_pool.status().open > 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(idle_pool.status().open, 0u);
    EXPECT_TRUE(idle_pool.fetch_one("SELECT 1").has_value());  // opens anew on demand

    options = testing::quick_pool_options();
    options.max_lifetime = 50ms;
    auto aging_pool = file.pool(options);
    {
        auto connection = aging_pool.acquire();
        ASSERT_TRUE(connection.has_value());
        // Sleeping 80 ms ages the connection past its 50 ms lifetime while borrowed. It is closed
        // only when given back.
        std::this_thread::sleep_for(80ms);
    }
    EXPECT_EQ(aging_pool.status().open, 0u);  // closed when given back
}

TEST(SqlPool, ConnectionGivenBackInsideATransactionIsRolledBack) {
    TempDatabase file;
    auto pool = file.pool();
    ASSERT_TRUE(pool.execute_batch("CREATE TABLE t (n INTEGER)").has_value());
    {
        auto connection = pool.acquire();
        ASSERT_TRUE(connection.has_value());
        // A raw BEGIN leaves a transaction open when the connection goes back to the pool.
        ASSERT_TRUE(connection->execute_batch("BEGIN; INSERT INTO t VALUES (1);").has_value());
    }
    auto connection = pool.acquire();
    ASSERT_TRUE(connection.has_value());
    // The pool must have rolled back, so the uncommitted row is gone and the count below is 0.
    EXPECT_FALSE((*connection)->in_transaction());
    EXPECT_EQ(connection->fetch_one("SELECT count(*) FROM t").value().get<int>(0).value(), 0);
}

TEST(SqlPool, NeverCreatesTheFile) {
    velmaris::testing::TempDir dir;
    const auto path = (dir / "missing.sqlite").string();
    // Default options still must not create the file; the open fails with code 14.
    auto pool = Pool::connect(path);
    ASSERT_FALSE(pool.has_value());
    EXPECT_EQ(pool.error().text(), "error returned from database: (code: 14) unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Eight threads each insert 40 rows and count them over at most three connections: 8 × 40 = 320
// rows, no failures, and never more than 3 open.
TEST(SqlPool, ManyThreadsShareFewConnections) {
    TempDatabase file;
    auto options = testing::quick_pool_options();
    options.max_connections = 3;
    auto pool = file.pool(options);
    ASSERT_TRUE(pool.execute_batch("CREATE TABLE t (thread INTEGER, n INTEGER)").has_value());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 40; ++n) {
                if (!pool.execute("INSERT INTO t VALUES (?, ?)", t, n)) ++failures;
                if (!pool.fetch_one("SELECT count(*) FROM t WHERE thread = ?", t)) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(pool.fetch_one("SELECT count(*) FROM t").value().get<int>(0).value(), 320);
    EXPECT_LE(pool.status().open, 3u);
}

// With one connection, the second acquire waits about 60 ms, beyond the 30 ms threshold, so it is
// logged. A statement threshold of 0 makes every statement count as slow, but exactly one logged
// line ends with ": SELECT 42".
TEST(SqlPool, SlowAcquisitionsAndStatementsAreLogged) {
    TempDatabase file;
    auto options = testing::quick_pool_options();
    options.max_connections = 1;
    options.slow_acquire_threshold = 30ms;
    options.connection.slow_statement_threshold = 0ms;
    auto pool = file.pool(options);
    velmaris::testing::LogCapture log(core::log::Level::Warn);
    {
        auto held = pool.acquire();
        ASSERT_TRUE(held.has_value());
        // The connection moves into the thread. It is given back when the local `gone` is
        // destroyed at the end of the lambda, after 60 ms.
        std::thread giver([held = std::move(*held)]() mutable {
            std::this_thread::sleep_for(60ms);
            PooledConnection gone = std::move(held);
        });
        auto slow = pool.acquire();
        giver.join();
        ASSERT_TRUE(slow.has_value());
        ASSERT_TRUE(slow->fetch_one("SELECT 42").has_value());
    }
    // Only messages logged under this target are counted.
    const auto lines = log.messages_of("app_lib::database::sql");
    // At least the waiting one (a loaded machine may make the first slow too).
    EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("slow acquire: waited "); }),
              1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("slow statement: execution time exceeded alert threshold") &&
                                       line.ends_with(": SELECT 42");
                            }),
              1);
}

}  // namespace
}  // namespace velmaris::database::sql

namespace velmaris::database::sql {
namespace {

// 200 rows of 4000 bytes put about 800,000 bytes into the -wal file. Two borrowed connections fill
// the pool, and a third request waits with a 5 s time-out. close() must wake that waiter with an
// error, refuse later requests, keep borrowed connections open until they come back, and then
// leave the -wal file absent or empty.
TEST(SqlPool, ClosingChecksPointsTheWalAndRefusesLaterRequests) {
    TempDatabase file;
    auto options = testing::quick_pool_options();
    options.max_connections = 2;
    options.acquire_timeout = 5s;
    auto pool = file.pool(options);
    ASSERT_TRUE(pool.execute_batch("CREATE TABLE notes (body TEXT)"));
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(pool.execute("INSERT INTO notes VALUES (?)", std::string(4000, 'x')));
    const std::filesystem::path wal = file.path() + "-wal";
    ASSERT_GT(std::filesystem::file_size(wal), 500'000u);  // the writes still sit in the -wal file

    std::optional<PooledConnection> borrowed;
    std::optional<PooledConnection> second;
    for (auto* slot : {&borrowed, &second}) {
        auto connection = pool.acquire();
        ASSERT_TRUE(connection);
        slot->emplace(std::move(*connection));
    }
    std::optional<Result<PooledConnection>> waiting;
    // The thread writes `waiting`, which is read only after join.
    std::thread waiter([&] { waiting = pool.acquire(); });
    wait_for_waiting(pool, 1);

    pool.close();
    waiter.join();
    ASSERT_TRUE(waiting && !waiting->has_value());
    EXPECT_EQ(waiting->error().text(), "attempted to acquire a connection on a closed pool");
    EXPECT_EQ(pool.acquire().error().text(), "attempted to acquire a connection on a closed pool");
    EXPECT_TRUE(pool.is_closed());
    EXPECT_EQ(pool.status().open, 2u);  // the borrowed ones stay open until they come back

    borrowed.reset();
    second.reset();
    // Both borrowed connections closed as they came back, instead of returning to the closed pool.
    EXPECT_EQ(pool.status().open, 0u);
    EXPECT_FALSE(std::filesystem::exists(wal) && std::filesystem::file_size(wal) > 0) << "the -wal file remained";

    auto reopened = file.pool(options);
    // Reopening must still see all 200 rows, whether they were written into the main file or left
    // in the -wal file.
    EXPECT_EQ(reopened.fetch_one("SELECT COUNT(*) FROM notes")->get<std::int64_t>(std::size_t{0}), 200);
}

}  // namespace
}  // namespace velmaris::database::sql
