// A sending end of an unbounded core::Channel that closes the channel when
// its last copy is gone, so the receiver sees the end once every producer
// has let go.
#pragma once

#include <memory>
#include <utility>

#include "core/channel.hpp"

namespace velmaris::audio {

template <class T>
class ChannelSender {
public:
    ChannelSender() = default;
    explicit ChannelSender(std::shared_ptr<core::Channel<T>> channel)
        : link_(std::make_shared<Link>(std::move(channel))) {}

    // False when the channel is closed (the value is dropped).
    bool send(T value) const { return link_ && link_->channel->send(std::move(value)); }
    bool valid() const { return static_cast<bool>(link_); }
    void reset() { link_.reset(); }

private:
    struct Link {
        explicit Link(std::shared_ptr<core::Channel<T>> c) : channel(std::move(c)) {}
        ~Link() { channel->close(); }
        std::shared_ptr<core::Channel<T>> channel;
    };
    std::shared_ptr<Link> link_;
};

template <class T>
struct ChannelPair {
    ChannelSender<T> sender;
    std::shared_ptr<core::Channel<T>> receiver;
};

template <class T>
ChannelPair<T> make_channel() {
    auto channel = std::make_shared<core::Channel<T>>();
    return {ChannelSender<T>(channel), channel};
}

}  // namespace velmaris::audio
