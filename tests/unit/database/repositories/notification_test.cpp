#include "database/repositories/notification.hpp"

#include <gtest/gtest.h>

#include "unit/database/repositories/repository_fixture.hpp"

namespace velmaris::database::repositories {
namespace {

using testing::RepositoryTest;
using Notifications = NotificationRepository;

class NotificationsTest : public RepositoryTest {
protected:
    void add_aged(std::string_view id, std::string_view age) const {
        run("INSERT INTO notifications (id, title, body, created_at) VALUES (?, 't', 'b', datetime('now', ?))", id,
            age);
    }
};

TEST_F(NotificationsTest, StoredRowsStartUnreadAndUndelivered) {
    ASSERT_TRUE(Notifications::insert(pool(), {"n1", "Saved", "Meeting saved", "recording", "high", "/meetings/1",
                                               R"({"meetingId":"1"})"}));
    ASSERT_TRUE(Notifications::insert(pool(), {"n2", "Hi", "There", "system", "normal", std::nullopt, std::nullopt}));
    EXPECT_EQ(Notifications::count_unread(pool()), 2);
    auto listed = Notifications::list(pool(), 50, 0);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    const auto& first = listed->at(0).id == "n1" ? listed->at(0) : listed->at(1);
    EXPECT_FALSE(first.is_read);
    EXPECT_FALSE(first.delivered);
    EXPECT_TRUE(core::record::to_text(first).starts_with(
        R"({"id":"n1","title":"Saved","body":"Meeting saved","category":"recording","priority":"high",)"
        R"("isRead":false,"delivered":false,"actionUrl":"/meetings/1","metadata":"{\"meetingId\":\"1\"}","createdAt":")"));

    ASSERT_TRUE(Notifications::mark_delivered(pool(), "n1"));
    ASSERT_TRUE(Notifications::mark_read(pool(), "n1"));
    EXPECT_EQ(Notifications::count_unread(pool()), 1);
    ASSERT_TRUE(Notifications::mark_all_read(pool()));
    EXPECT_EQ(Notifications::count_unread(pool()), 0);
    EXPECT_EQ(integer("SELECT delivered FROM notifications WHERE id = 'n1'"), 1);

    ASSERT_TRUE(Notifications::remove(pool(), "n1"));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM notifications"), 1);
    ASSERT_TRUE(Notifications::delete_all(pool()));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM notifications"), 0);
}

TEST_F(NotificationsTest, ListPagesNewestFirst) {
    for (int age = 1; age <= 4; ++age) add_aged("n" + std::to_string(age), "-" + std::to_string(age) + " hours");
    auto page = Notifications::list(pool(), 2, 1);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 2u);
    EXPECT_EQ(page->at(0).id, "n2");
    EXPECT_EQ(page->at(1).id, "n3");
}

TEST_F(NotificationsTest, DeleteOlderThanKeepsRowsInsideTheWindow) {
    add_aged("29-days", "-29 days");
    add_aged("just-inside", "-2592000 seconds");  // 30 days ago, less the time the statement takes: stays
    add_aged("31-days", "-31 days");
    add_aged("30-days-and-a-minute", "-43201 minutes");
    EXPECT_EQ(Notifications::delete_older_than(pool(), 30), 2u);
    auto left = Notifications::list(pool(), 10, 0);
    ASSERT_TRUE(left);
    std::vector<std::string> ids;
    for (const auto& n : *left) ids.push_back(n.id);
    std::ranges::sort(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"29-days", "just-inside"}));
}

}  // namespace
}  // namespace velmaris::database::repositories
