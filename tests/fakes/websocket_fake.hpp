// What every scripted WebSocket fake shares: a listener on 127.0.0.1 (an
// ephemeral port), one worker thread per connection, the upgrade (accepted,
// refused with a status, or never answered) and the connection records
// behind one lock. Connection n follows script n; connections past the list
// follow the fallback. A fake adds what its service says once the
// connection is open (see websocket_fake_impl.hpp, which only the fakes'
// own sources include).
//
// Script needs `upgrade` (Accept, Refuse, NeverAnswer) and `refuse_status`,
// and may have `upgrade_delay`; Record needs `target`, `upgraded`,
// `client_closed`, `client_close_code` and `ended`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmaris::testing {

template <class Script, class Record>
class WebSocketFake {
public:
    using Observer = std::function<void(std::size_t, const std::string&)>;
    // Defined in websocket_fake_impl.hpp.
    struct State;

    WebSocketFake(const WebSocketFake&) = delete;
    WebSocketFake& operator=(const WebSocketFake&) = delete;

    std::uint16_t port() const { return port_; }
    std::vector<Record> connections() const;
    // Waits until `done` holds for the records (checked after every change).
    bool wait_until(const std::function<bool(const std::vector<Record>&)>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Called after every recorded change, with the connection's index and
    // what happened ("connected", "request", "upgraded", then the fake's own
    // such as "frame" and "text", then "closed" when the client closed, "ended").
    void on_change(Observer observer);
    // Ends every connection and the listener; idempotent.
    void stop();

protected:
    WebSocketFake(std::vector<Script> scripts, Script fallback);
    ~WebSocketFake();
    // Starts listening; `talk` makes, per connection, what answers its
    // messages once it is upgraded (see websocket_fake_impl.hpp).
    template <class Talk>
    void start(Talk talk);

    std::shared_ptr<State> state_;
    std::uint16_t port_ = 0;
};

}  // namespace velmaris::testing
