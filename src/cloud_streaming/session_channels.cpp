/*
 * Implements the meeting point of a session's sources. Pushers on any thread append under one
 * mutex and wake the single condition variable, and the pump's wait_next chooses among the ready
 * sources in random order. AudioSender copies share one Link whose destructor closes the audio
 * channel.
 */
#include "cloud_streaming/session_channels.hpp"

#include <array>

namespace velmaris::cloud_streaming {

bool SessionChannels::push_audio(AudioBuffer samples) {
    {
        std::lock_guard lock(mutex_);
        if (audio_closed_) return false;
        audio_.push_back(std::move(samples));
    }
    // Notifying after the lock is released lets the woken pump take the mutex at once.
    ready_.notify_all();
    return true;
}

void SessionChannels::close_audio() {
    {
        std::lock_guard lock(mutex_);
        audio_closed_ = true;
    }
    ready_.notify_all();
}

void SessionChannels::push_service(std::uint64_t connection, net::WebSocketMessage message) {
    {
        std::lock_guard lock(mutex_);
        service_.emplace_back(connection, std::move(message));
    }
    ready_.notify_all();
}

void SessionChannels::request_stop() {
    stop_.request_stop();
    std::lock_guard lock(mutex_);  // wakes a waiter that checked just before
    ready_.notify_all();
}

SessionChannels::Next SessionChannels::wait_next(std::uint64_t connection) {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!service_.empty() && service_.front().first != connection) service_.pop_front();
        const std::array<bool, 3> ready = {!audio_.empty() || audio_closed_, !service_.empty(),
                                           stop_.stop_requested()};
        if (ready[0] || ready[1] || ready[2]) {
            // With audio and a stop both ready, a start of 1 visits the empty service source, then
            // the stop, so Stop wins. A start of 0 returns the audio first.
            const auto start = std::uniform_int_distribution<int>(0, 2)(random_);
            for (int step = 0; step < 3; ++step) {
                const int source = (start + step) % 3;
                if (!ready[source]) continue;
                if (source == 0) {
                    // A stop that came with the closing of the audio channel
                    // still ends the session with the service properly.
                    if (audio_.empty()) return ready[2] ? Next(Stop{}) : Next(AudioClosed{});
                    Audio next{std::move(audio_.front())};
                    audio_.pop_front();
                    return next;
                }
                if (source == 1) {
                    Service next{std::move(service_.front().second)};
                    service_.pop_front();
                    return next;
                }
                return Stop{};
            }
        }
        ready_.wait(lock);
    }
}

bool SessionChannels::wait_for_stop(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // The predicate is rechecked on every wake-up, so audio and service pushes wake this wait but
    // only a stop returns true.
    return ready_.wait_for(lock, duration, [this] { return stop_.stop_requested(); });
}

struct AudioSender::Link {
    explicit Link(std::shared_ptr<SessionChannels> c) : channels(std::move(c)) {}
    // Runs when the last AudioSender copy sharing this link is destroyed.
    ~Link() { channels->close_audio(); }
    std::shared_ptr<SessionChannels> channels;
};

AudioSender::AudioSender(std::shared_ptr<SessionChannels> channels)
    : link_(std::make_shared<Link>(std::move(channels))) {}

// A default-constructed sender has no link and sends nothing.
bool AudioSender::send(AudioBuffer samples) const { return link_ && link_->channels->push_audio(std::move(samples)); }

}  // namespace velmaris::cloud_streaming
