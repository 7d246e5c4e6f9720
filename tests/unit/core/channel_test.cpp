/*
 * Exercises core::Channel, a queue between threads. send adds a value unless the channel is
 * closed, and receive waits for a value or for close. receive_for waits at most a timeout, and
 * try_receive does not wait at all. After close the stored values can still be received, and an
 * empty optional marks the end.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/channel.hpp"

namespace velmaris::core {
namespace {
using namespace std::chrono_literals;

TEST(Channel, ManyProducersKeepTheirOwnOrder) {
    Channel<std::pair<int, int>> channel;
    constexpr int kProducers = 4, kEach = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(channel.send({p, i}));
        });
    // Holds the expected next index per producer, starting at 0 through the map's default.
    // Producers interleave, but each one's items must arrive in send order.
    std::map<int, int> next;
    for (int n = 0; n < kProducers * kEach; ++n) {
        // The 10 s limit turns a lost item into a failure rather than a hang.
        auto item = channel.receive_for(10s);
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->second, next[item->first]++);
    }
    for (auto& t : producers) t.join();
    EXPECT_FALSE(channel.try_receive().has_value());
}

TEST(Channel, CloseDrainsWhatWasSentThenEnds) {
    Channel<std::string> channel;
    EXPECT_FALSE(channel.receive_for(10ms).has_value());
    EXPECT_FALSE(channel.is_closed());
    channel.send("a");
    channel.send("b");
    channel.close();
    // A send after close returns false and stores nothing, so the size stays 2.
    EXPECT_FALSE(channel.send("late"));
    EXPECT_EQ(channel.size(), 2u);
    EXPECT_EQ(channel.receive(), "a");
    EXPECT_EQ(channel.receive_for(1s), "b");
    EXPECT_FALSE(channel.receive().has_value());
    EXPECT_TRUE(channel.is_closed());
}

TEST(Channel, CloseWakesABlockedReceiver) {
    Channel<int> channel;
    std::thread receiver([&] { EXPECT_FALSE(channel.receive().has_value()); });
    // Gives the receiver time to block before the close.
    std::this_thread::sleep_for(20ms);
    channel.close();
    receiver.join();
}

TEST(Channel, CarriesMoveOnlyValues) {
    Channel<std::unique_ptr<int>> channel;
    channel.send(std::make_unique<int>(4));
    auto got = channel.receive();
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(**got, 4);
}

}  // namespace
}  // namespace velmaris::core
