// A notification sent through the manager reaches the desktop's
// notification server over the session bus with its title and body.
#include <gtest/gtest.h>

#include "fake_notification_server.hpp"
#include "harness.hpp"
#include "lib/managed_slots.hpp"
#include "notifications/commands.hpp"

namespace velmaris::testing {
namespace {

TEST(NotificationDelivery, TheServerReceivesTitleAndBody) {
    FakeNotificationServer server;
    GtkAppHarness harness;
    auto manager = notifications::init_notification_manager(harness.app());
    ASSERT_TRUE(manager.has_value()) << manager.error().message;
    ASSERT_TRUE((*manager)->set_consent(true));
    ASSERT_TRUE((*manager)->request_permission());

    auto note = notifications::notes_ready_notification("Weekly sync");
    ASSERT_TRUE((*manager)->send_notification(note));
    ASSERT_TRUE((*manager)->show_test_notification());

    const auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].summary, "Notes ready!");
    EXPECT_EQ(received[0].body, "AI-generated notes are now available for: Weekly sync");
    EXPECT_EQ(received[1].summary, "Velmaris");
}

}  // namespace
}  // namespace velmaris::testing
