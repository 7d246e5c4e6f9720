// The channels of one streaming session, seen from its pump: mixed audio
// from the pipeline, what the service sent, and the stop request, all
// waited for together.
//
// The audio channel is unbounded and closes when its last AudioSender is
// gone. The stop channel takes one request; dropping its StopSender counts
// as a request too, so a session record that is simply dropped still ends
// its pump.
//
// Thread-safety: senders may be used from any thread; the pump alone waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <stop_token>
#include <variant>
#include <vector>

#include "net/websocket.hpp"

namespace velmaris::cloud_streaming {

using AudioBuffer = std::vector<float>;

class SessionChannels {
public:
    struct Audio {
        AudioBuffer samples;
    };
    struct AudioClosed {};
    struct Service {
        net::WebSocketMessage message;
    };
    struct Stop {};
    using Next = std::variant<Audio, AudioClosed, Service, Stop>;

    // False once the audio channel is closed.
    bool push_audio(AudioBuffer samples);
    void close_audio();
    // `connection` tells messages of the current connection from those of an
    // earlier one, which are dropped.
    void push_service(std::uint64_t connection, net::WebSocketMessage message);
    void request_stop();

    // Waits until a source is ready. Ready sources are taken in a random
    // order each time, so none starves the others; a closed audio channel
    // never hides a stop request.
    Next wait_next(std::uint64_t connection);
    // True when a stop arrives within `duration`.
    bool wait_for_stop(std::chrono::milliseconds duration);
    std::stop_token stop_token() const { return stop_.get_token(); }

private:
    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<AudioBuffer> audio_;
    bool audio_closed_ = false;
    std::deque<std::pair<std::uint64_t, net::WebSocketMessage>> service_;
    std::stop_source stop_;
    std::minstd_rand random_{std::random_device{}()};
};

// A sending end of a session's audio channel; copies share the channel,
// and the last one to go closes it.
class AudioSender {
public:
    AudioSender() = default;
    explicit AudioSender(std::shared_ptr<SessionChannels> channels);
    // False when the channel is closed (the copy is dropped).
    bool send(AudioBuffer samples) const;
    bool valid() const { return static_cast<bool>(link_); }

private:
    struct Link;
    std::shared_ptr<Link> link_;
};

// The sending end of a session's stop channel.
class StopSender {
public:
    explicit StopSender(std::shared_ptr<SessionChannels> channels) : channels_(std::move(channels)) {}
    StopSender(StopSender&&) = default;
    StopSender& operator=(StopSender&&) = default;
    ~StopSender() { send(); }
    // Asks the pump to end the session; later calls do nothing.
    void send() {
        if (channels_) std::exchange(channels_, nullptr)->request_stop();
    }

private:
    std::shared_ptr<SessionChannels> channels_;
};

}  // namespace velmaris::cloud_streaming
