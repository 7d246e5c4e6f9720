/*
 * Tests EventBus, which delivers events to windows attached by label, as JSON text messages, and
 * to in-process listeners keyed by event name. emit reaches every window, while emit_to reaches
 * one label. Listeners can be permanent, one-shot or tied to a label, and they are removed by the
 * id that listen returns.
 */
#include <gtest/gtest.h>

#include "framework/event_bus.hpp"

namespace velmaris::framework {
namespace {
using core::Json;

// Collects each message its sink receives, parsed back from the text the bus sends.
struct Window {
    std::vector<Json> received;
    EventBus::WindowSink sink() {
        // Captures this, so a Window must outlive any bus it is attached to.
        return [this](const std::string& message) -> core::Status {
            received.push_back(Json::parse(message));
            return core::ok();
        };
    }
};

TEST(EventBus, EmitReachesEveryWindowAndEmitToOnlyOne) {
    EventBus bus;
    Window main, pill;
    bus.attach_window("main", main.sink());
    bus.attach_window("dictation-pill", pill.sink());
    ASSERT_TRUE(bus.emit("recording-started", Json{{"meeting_id", "m1"}}));
    ASSERT_TRUE(bus.emit_to("dictation-pill", "dictation-state", Json{{"state", "idle"}}));
    ASSERT_EQ(main.received.size(), 1u);
    ASSERT_EQ(pill.received.size(), 2u);
    EXPECT_EQ(main.received[0]["kind"], "event");
    EXPECT_EQ(main.received[0]["event"], "recording-started");
    EXPECT_EQ(main.received[0]["payload"]["meeting_id"], "m1");
    EXPECT_EQ(pill.received[1]["event"], "dictation-state");
    // Each delivered message carries its own id, so two deliveries to the same window differ.
    EXPECT_NE(pill.received[0]["id"], pill.received[1]["id"]);
}

TEST(EventBus, ListenOnceAndUnlisten) {
    EventBus bus;
    int always = 0, one = 0, other = 0;
    const auto id = bus.listen("tick", [&](const Event&) { ++always; });
    bus.once("tick", [&](const Event&) { ++one; });
    bus.listen("tock", [&](const Event&) { ++other; });
    bus.emit("tick", nullptr);
    bus.emit("tick", nullptr);
    bus.unlisten(id);
    bus.emit("tick", nullptr);
    EXPECT_EQ(always, 2);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(other, 0);
}

TEST(EventBus, TargetedListenerHearsItsLabelAndBroadcasts) {
    EventBus bus;
    std::vector<std::string> heard;
    // A listener tied to "main" hears emits targeted at main and untargeted emits. An untargeted
    // emit has an empty target, shown here as "*". Emits to other labels pass this listener by.
    bus.listen_to("main", "e", [&](const Event& e) { heard.push_back(e.target.value_or("*")); });
    bus.emit_to("main", "e", nullptr);
    bus.emit_to("dictation-widget", "e", nullptr);
    bus.emit("e", nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"main", "*"}));
}

TEST(EventBus, HandlerMayUnlistenAndEmitWithoutDeadlock) {
    EventBus bus;
    ListenerId id = 0;
    int second = 0;
    // Passes only if a handler may call unlisten and emit without deadlock. The second "first"
    // emit finds no listener, so second ends at 1.
    id = bus.listen("first", [&](const Event&) {
        bus.unlisten(id);
        bus.emit("second", 1);
    });
    bus.listen("second", [&](const Event& e) { second += e.payload.get<int>(); });
    bus.emit("first", nullptr);
    bus.emit("first", nullptr);
    EXPECT_EQ(second, 1);
}

TEST(EventBus, AWindowThatFailsDoesNotStopTheOthers) {
    EventBus bus;
    Window good;
    bus.attach_window("broken", [](const std::string&) -> core::Status { return core::fail("window is gone"); });
    bus.attach_window("main", good.sink());
    // A failing window makes emit return its error, yet the window attached after it still
    // receives the message.
    const auto status = bus.emit("x", nullptr);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "window is gone");
    EXPECT_EQ(good.received.size(), 1u);
}

}  // namespace
}  // namespace velmaris::framework
