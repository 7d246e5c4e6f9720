// The body of WebSocketFake, for the fakes' own sources (it brings in
// Boost.Beast, which the tests that only use a fake need not parse).
//
// A fake calls start(talk) from its constructor, after setting `tls` when it
// speaks wss. `talk(index, script)` makes the connection's conversation, an
// object with
//     bool opened(WebSocketPeer&)                                  after the upgrade
//     bool received(WebSocketPeer&, bool text, std::string data)   per message
// each answering false once the connection is over. Every message is passed
// on; a close frame from the client is recorded here.
#pragma once

#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>

#include "fakes/websocket_fake.hpp"

namespace velmaris::testing {

// What a script may do to its connection.
class WebSocketPeer {
public:
    // Script objects see only this interface, and each call acts on the connection's WebSocket
    // stream.
    virtual ~WebSocketPeer() = default;
    // False once the connection is over.
    virtual bool send_text(const std::string& text) = 0;
    // A close frame with the code, or without a payload.
    virtual void close(std::optional<std::uint16_t> code) = 0;
    // Ends the TCP connection without a close frame.
    virtual void drop() = 0;
};

namespace websocket_fake_detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Wraps the stream of one upgraded connection; Stream is either the plain TCP socket or the TLS
// stream over it.
template <class Stream>
class Peer final : public WebSocketPeer {
public:
    explicit Peer(websocket::stream<Stream&>& ws) : ws_(ws) {}
    bool send_text(const std::string& text) override {
        boost::system::error_code ec;
        // Text mode is set before every write, so each message sent through this peer goes out as
        // a text frame.
        ws_.text(true);
        ws_.write(asio::buffer(text), ec);
        return !ec;
    }
    void close(std::optional<std::uint16_t> code) override {
        boost::system::error_code ec;
        // Errors are dropped. An empty close_reason sends a close frame with no payload, which the
        // client sees as having no code.
        ws_.close(code ? websocket::close_reason(*code) : websocket::close_reason(), ec);
    }
    void drop() override {
        boost::system::error_code ec;
        // Acts on the lowest layer, the raw TCP socket beneath any TLS, so neither a close frame
        // nor a TLS shutdown is sent before the connection ends.
        beast::get_lowest_layer(ws_).shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws_).close(ec);
    }

private:
    // Not owned: the stream lives in run_over, and the peer must not outlive that call.
    websocket::stream<Stream&>& ws_;
};
}  // namespace websocket_fake_detail

// Shared by the fake and its threads; the listener gets a raw pointer to it, so it must live until
// stop has joined every thread.
template <class Script, class Record>
struct WebSocketFake<Script, Record>::State {
    using tcp = websocket_fake_detail::tcp;

    boost::asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::vector<Script> scripts;
    Script fallback;
    std::optional<boost::asio::ssl::context> tls;

    // This mutex guards records, open_sockets, observer, stopping and workers. scripts, fallback
    // and tls are set before start and only read afterwards.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Record> records;
    std::set<int> open_sockets;
    Observer observer;
    bool stopping = false;
    std::thread listener;
    std::vector<std::thread> workers;

    // Applies the change under the lock, then notifies and calls the observer outside it. That
    // order lets an observer call connections() without deadlocking on the non-recursive mutex.
    template <class F>
    void record(std::size_t index, const std::string& what, F change) {
        Observer notify;
        {
            std::lock_guard lock(mutex);
            change(records[index]);
            notify = observer;
        }
        changed.notify_all();
        if (notify) notify(index, what);
    }

    // Waits `delay` unless the fake stops first; false when it stopped.
    bool wait_or_stop(std::chrono::milliseconds delay) {
        // A zero or negative delay returns at once, without taking the lock.
        if (delay.count() <= 0) return true;
        std::unique_lock lock(mutex);
        // wait_for returns the predicate's value, so the result is false exactly when stop set
        // stopping during the wait.
        return !changed.wait_for(lock, delay, [this] { return stopping; });
    }

    template <class Talk>
    void listen(Talk talk) {
        for (;;) {
            boost::system::error_code ec;
            tcp::socket socket(ioc);
            // accept blocks; stop unblocks it by shutting down the acceptor's descriptor. The
            // stopping check under the lock then ends the loop, and accept errors seen while not
            // stopping are retried.
            acceptor.accept(socket, ec);
            std::lock_guard lock(mutex);
            if (stopping) return;
            if (ec) continue;
            // The index is taken under the lock, so records are in accept order and connection n
            // uses scripts[n]. Example: with two scripts, the third connection follows fallback.
            const std::size_t index = records.size();
            records.emplace_back();
            const auto& script = index < scripts.size() ? scripts[index] : fallback;
            // The descriptor is remembered so stop can shut it down and wake a worker blocked in a
            // read or a wait.
            open_sockets.insert(socket.native_handle());
            // The capture copies both the script and talk, so each worker keeps its own.
            workers.emplace_back([this, index, script, talk, socket = std::move(socket)]() mutable {
                // The descriptor is read before the socket is moved into run_connection, because
                // the moved-from socket has no handle left to erase.
                const int fd = socket.native_handle();
                record(index, "connected", [](auto&) {});
                run_connection(index, script, talk, std::move(socket));
                {
                    std::lock_guard inner(mutex);
                    open_sockets.erase(fd);
                }
                // "ended" is recorded on every path, including a failed handshake or an unreadable
                // request.
                record(index, "ended", [](auto& r) { r.ended = true; });
            });
        }
    }

    template <class Talk>
    void run_connection(std::size_t index, const Script& script, Talk& talk, tcp::socket socket) {
        // Without a TLS context, the raw TCP socket carries the HTTP request and WebSocket frames
        // directly.
        if (!tls) return run_over(index, script, talk, socket);
        boost::beast::ssl_stream<tcp::socket> stream(std::move(socket), *tls);
        boost::system::error_code ec;
        stream.handshake(boost::asio::ssl::stream_base::server, ec);
        // A failed TLS handshake ends the connection with only "connected" and "ended" recorded.
        if (ec) return;
        run_over(index, script, talk, stream);
    }

    template <class Talk, class Stream>
    void run_over(std::size_t index, const Script& script, Talk& talk, Stream& socket) {
        namespace beast = boost::beast;
        namespace http = beast::http;
        namespace websocket = beast::websocket;
        boost::system::error_code ec;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(socket, buffer, request, ec);
        // A request that cannot be read, such as a client that disconnects early, ends the
        // connection before "request" is recorded.
        if (ec) return;
        record(index, "request", [&](auto& r) { r.target = std::string(request.target()); });
        // This requires-expression makes upgrade_delay optional in Script; when it is absent there
        // is no wait.
        if constexpr (requires { script.upgrade_delay; }) {
            if (!wait_or_stop(script.upgrade_delay)) return;
        }
        if (script.upgrade == Script::Upgrade::NeverAnswer) {
            std::unique_lock lock(mutex);
            // Sends nothing and holds the connection until stop, which also shuts down the socket.
            changed.wait(lock, [this] { return stopping; });
            return;
        }
        if (script.upgrade == Script::Upgrade::Refuse) {
            // The status comes from the script as a plain number and is sent with a Connection:
            // close. The shutdown that follows lets the client see the end of the stream after the
            // body.
            http::response<http::string_body> response{static_cast<http::status>(script.refuse_status),
                                                       request.version()};
            response.set(http::field::content_type, "text/plain");
            response.body() = "upgrade refused";
            response.keep_alive(false);
            response.prepare_payload();
            http::write(socket, response, ec);
            beast::get_lowest_layer(socket).shutdown(tcp::socket::shutdown_both, ec);
            return;
        }
        // The stream holds a reference to the socket, and accept completes the upgrade from the
        // request already read above.
        websocket::stream<Stream&> ws(socket);
        ws.accept(request, ec);
        if (ec) return;
        record(index, "upgraded", [](auto& r) { r.upgraded = true; });

        websocket_fake_detail::Peer<Stream> peer(ws);
        // talk is called once per upgraded connection, so each connection gets a fresh
        // conversation object.
        auto conversation = talk(index, script);
        // If opened answers false, the connection ends without reading any message.
        if (!conversation.opened(peer)) return;
        for (;;) {
            beast::flat_buffer message;
            ws.read(message, ec);
            if (ec) {
                // Only a close frame from the client counts as "closed". Other read errors, such
                // as one caused by stop's shutdown, end the connection silently. A close without a
                // code leaves client_close_code untouched.
                if (ec == websocket::error::closed) {
                    const auto code = ws.reason().code;
                    record(index, "closed", [&](auto& r) {
                        r.client_closed = true;
                        if (code != websocket::close_code::none) r.client_close_code = static_cast<std::uint16_t>(code);
                    });
                }
                return;
            }
            // got_text tells the conversation whether the message arrived as text or binary.
            if (!conversation.received(peer, ws.got_text(), beast::buffers_to_string(message.data()))) return;
        }
    }
};

template <class Script, class Record>
WebSocketFake<Script, Record>::WebSocketFake(std::vector<Script> scripts, Script fallback)
    : state_(std::make_shared<State>()) {
    state_->scripts = std::move(scripts);
    state_->fallback = std::move(fallback);
}

template <class Script, class Record>
WebSocketFake<Script, Record>::~WebSocketFake() {
    // stop is idempotent, so an earlier explicit stop makes this call return at once.
    stop();
}

template <class Script, class Record>
template <class Talk>
void WebSocketFake<Script, Record>::start(Talk talk) {
    using tcp = websocket_fake_detail::tcp;
    // Port 0 lets the system pick a free port, which is read back after listen.
    const tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    port_ = state_->acceptor.local_endpoint().port();
    // talk moves into the listener thread, and each worker then gets its own copy.
    state_->listener = std::thread([state = state_.get(), talk = std::move(talk)] { state->listen(talk); });
}

template <class Script, class Record>
std::vector<Record> WebSocketFake<Script, Record>::connections() const {
    std::lock_guard lock(state_->mutex);
    // Returns a copy taken under the lock, so callers can read it while workers keep recording.
    return state_->records;
}

template <class Script, class Record>
bool WebSocketFake<Script, Record>::wait_until(const std::function<bool(const std::vector<Record>&)>& done,
                                               std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // The predicate is checked first and after every notify, and the call returns false if it
    // still fails at the timeout. done runs with the mutex held, so it must not call connections()
    // or on_change.
    return state_->changed.wait_for(lock, timeout, [&] { return done(state_->records); });
}

template <class Script, class Record>
void WebSocketFake<Script, Record>::on_change(Observer observer) {
    std::lock_guard lock(state_->mutex);
    // Takes effect from the next record call; a notification already copied out may still reach
    // the old observer.
    state_->observer = std::move(observer);
}

template <class Script, class Record>
void WebSocketFake<Script, Record>::stop() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(state_->mutex);
        // Only the first call gets past this check. It then shuts down every open connection, so
        // workers blocked in reads, writes or waits return.
        if (state_->stopping) return;
        state_->stopping = true;
        for (int fd : state_->open_sockets) ::shutdown(fd, SHUT_RDWR);
    }
    state_->changed.notify_all();
    ::shutdown(state_->acceptor.native_handle(), SHUT_RDWR);
    // The listener is joined before the workers are taken, so no worker can be added after the
    // move.
    if (state_->listener.joinable()) state_->listener.join();
    {
        std::lock_guard lock(state_->mutex);
        // Workers are moved out under the lock but joined without it, because a finishing worker
        // takes the mutex in record.
        workers = std::move(state_->workers);
    }
    for (auto& worker : workers) worker.join();
    boost::system::error_code ignored;
    state_->acceptor.close(ignored);
}

}  // namespace velmaris::testing
