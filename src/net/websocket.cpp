/*
 * Opens one client WebSocket per object over Boost.Beast, plain or TLS, after parsing and checking
 * a ws or wss address. connect() builds a session whose own thread runs an io_context, then blocks
 * until the connect chain settles it: resolve, TCP connect, TLS handshake for wss, then HTTP
 * upgrade. The connect time-out or a stop request can also settle it. After that, every socket
 * operation runs on that thread. Incoming messages reach the receiver through deliver(), while
 * sends and closes are posted there and the caller waits for them within a time limit. shutdown()
 * must run before a session is destroyed.
 */
#include "net/websocket.hpp"

#include <atomic>
#include <cctype>
#include <charconv>
#include <future>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>

namespace velmaris::net {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// True when host parses as an IPv4 or IPv6 literal; used to leave the TLS server name unset for IP
// addresses.
bool is_ip_literal(const std::string& host) {
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// The Host header: the port only when it is not the scheme's default.
std::string host_header(const WebSocketAddress& address) {
    const bool default_port = address.port == (address.secure ? 443 : 80);
    // A host holding a colon is an IPv6 literal and needs brackets: ::1 on port 9000 gives
    // "[::1]:9000", and for ws on port 80 just "[::1]".
    const std::string host = address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    return default_port ? host : fmt::format("{}:{}", host, address.port);
}

// Writes 30000 ms as "30s" and 2500 ms as "2500ms", for time-out messages.
std::string whole_seconds(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) return fmt::format("{}s", duration.count() / 1000);
    return fmt::format("{}ms", duration.count());
}

}  // namespace

core::Result<WebSocketAddress> parse_websocket_address(std::string_view url) {
    WebSocketAddress address;
    std::string_view rest;
    if (starts_with_nocase(url, "wss://")) {
        address.secure = true;
        rest = url.substr(6);
    } else if (starts_with_nocase(url, "ws://")) {
        rest = url.substr(5);
    } else {
        return core::fail("unsupported address scheme (expected ws or wss)", core::ErrorKind::InvalidInput);
    }
    // The authority ends at the first '/', '?' or '#'; everything from there on is the target,
    // which is empty when nothing follows.
    const auto authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    std::string_view target = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    // Any '@' in the authority refuses the whole address.
    if (authority.find('@') != std::string_view::npos)
        return core::fail("credentials inside the address are not supported", core::ErrorKind::InvalidInput);

    std::string_view host = authority;
    std::string_view port;
    // For a bracketed IPv6 host the brackets are dropped, and anything after ']' must be ':' plus
    // a port, so "[::1]x" is refused.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return core::fail("the address has an unclosed IPv6 host", core::ErrorKind::InvalidInput);
        host = authority.substr(1, close - 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return core::fail("the address has an invalid host", core::ErrorKind::InvalidInput);
            port = after.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return core::fail("the address has no host", core::ErrorKind::InvalidInput);
    // Control characters, space, DEL and both slashes are refused in the host; other bytes go to
    // the resolver as they are.
    for (unsigned char c : host)
        if (c <= 0x20 || c == 0x7f || c == '/' || c == '\\')
            return core::fail("the address has an invalid host", core::ErrorKind::InvalidInput);
    address.host = std::string(host);

    address.port = address.secure ? 443 : 80;
    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars must consume the whole port, so "80x", "0", "-1" and "65536" are all refused.
        if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            return core::fail("the address has an invalid port", core::ErrorKind::InvalidInput);
        address.port = static_cast<std::uint16_t>(value);
    }

    // The fragment is never sent; once it is removed, the target may hold only printable ASCII
    // with no spaces.
    if (const auto hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
    for (unsigned char c : target)
        if (c <= 0x20 || c >= 0x7f)
            return core::fail("the address's path or query holds characters that cannot be sent",
                              core::ErrorKind::InvalidInput);
    // The target opens the request line: an empty one becomes "/" and a bare query "?a=b" becomes
    // "/?a=b".
    if (target.empty()) address.target = "/";
    else if (target.front() == '?') address.target = "/" + std::string(target);
    else address.target = std::string(target);
    return address;
}

// Brackets an IPv6 host so the port stays apart: "[::1]:443" as against "example.com:443".
std::string host_and_port(const WebSocketAddress& address) {
    if (address.host.find(':') != std::string::npos) return fmt::format("[{}]:{}", address.host, address.port);
    return fmt::format("{}:{}", address.host, address.port);
}

// ------------------------------------------------------------ connection --

struct WebSocket::Impl {
    using WriteDone = std::shared_ptr<std::promise<boost::system::error_code>>;

    // The work guard keeps ioc_.run() from returning while no operation is pending, so the I/O
    // thread lives until shutdown() resets it.
    Impl() : work_(asio::make_work_guard(ioc_)) {}
    // Virtual so that deleting through unique_ptr<Impl> runs the Session destructor.
    virtual ~Impl() = default;

    // Runs the connection's I/O thread.
    void start_thread() {
        // The thread uses this, so the Impl must outlive it; shutdown() joins it for that.
        thread_ = std::thread([this] { ioc_.run(); });
    }

    // Drops the connection and joins the I/O thread; call before destruction.
    void shutdown() {
        // The flag and the abort run on the I/O thread, which owns closing_. Closing the socket
        // makes pending handlers complete with errors, and on_read then stops at closing_.
        asio::post(ioc_, [this] {
            closing_ = true;
            abort_io();
        });
        // With no pending work and the guard gone, run() returns and the thread ends.
        work_.reset();
        if (thread_.joinable()) {
            // When called on the I/O thread itself, for example by a receiver that drops its
            // WebSocket, the thread cannot join itself, so it is detached instead.
            if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
            else thread_.join();
        }
    }

    // These run on the I/O thread only; Session implements them for the plain and the TLS stream.
    virtual void begin_connect(std::promise<std::optional<ConnectError>>& done) = 0;
    virtual void abort_io() = 0;
    virtual void read_next() = 0;
    virtual void write(bool text, std::shared_ptr<std::string> data, const WriteDone& done) = 0;
    virtual void write_close(std::uint16_t code, const WriteDone& done) = 0;

    // Runs one write on the I/O thread and waits for it, at most `limit`; a
    // write that takes longer drops the connection.
    core::Status wait_for_write(const char* what, std::chrono::milliseconds limit,
                                std::function<void(const WriteDone&)> start) {
        // The caller blocks on a future that only the I/O thread can fulfil, so a call from that
        // thread, such as a receiver sending a reply, could never return.
        if (thread_.get_id() == std::this_thread::get_id())
            return core::fail(fmt::format("{} to {} from the connection's own thread is not allowed", what, where_));
        auto done = std::make_shared<std::promise<boost::system::error_code>>();
        auto future = done->get_future();
        // closing_ and ended_ are read on the I/O thread. Once shutdown began, or a Close, End or
        // Error message was delivered, writes fail at once with not_connected.
        asio::post(ioc_, [this, done, start = std::move(start)] {
            if (closing_ || ended_) done->set_value(asio::error::not_connected);
            else start(done);
        });
        // On time-out the socket is closed, so the pending write's handler still runs with an
        // error; the shared promise stays valid after this call has returned.
        if (future.wait_for(limit) != std::future_status::ready) {
            asio::post(ioc_, [this] { abort_io(); });
            return core::fail(fmt::format("{} to {} timed out", what, where_), core::ErrorKind::Retryable);
        }
        const auto ec = future.get();
        if (ec) return core::fail(fmt::format("{} to {} failed: {}", what, where_, ec.message()), core::ErrorKind::Retryable);
        return core::ok();
    }

    // Hands one message to the receiver on the I/O thread, and drops it when no receiver is set
    // yet or shutdown began. A Close, End or Error message is the last: it sets ended_, which
    // stops further reads and refuses writes.
    void deliver(WebSocketMessage message) {
        if (closing_ || !receiver_) return;
        const bool last = message.kind == WebSocketMessage::Kind::Close || message.kind == WebSocketMessage::Kind::End ||
                          message.kind == WebSocketMessage::Kind::Error;
        if (last) ended_ = true;
        receiver_(std::move(message));
    }

    asio::io_context ioc_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread thread_;
    std::string where_;  // host:port, the only part of the address errors may show
    // status_ and reason_ hold the upgrade reply's status line, written on the I/O thread before
    // the connect promise is fulfilled.
    unsigned status_ = 0;
    std::string reason_;
    // Set once by start_receiving() and called only on the I/O thread.
    Receiver receiver_;
    // Touched on the I/O thread only.
    bool closing_ = false;
    // Turns true with the first Close, End or Error message delivered.
    bool ended_ = false;
};

namespace {

// The same connect chain and read loop serve a plain TCP stream and a TLS stream over TCP; the TLS
// handshake is added only when kSecure.
template <class Stream>
class Session : public WebSocket::Impl {
public:
    // args go to the websocket stream's constructor; for TLS they carry the SSL context, which
    // must outlive the session.
    template <class... Args>
    Session(WebSocketAddress address, WebSocketOptions options, Args&&... args)
        : address_(std::move(address)),
          options_(options),
          resolver_(ioc_),
          timer_(ioc_),
          ws_(ioc_, std::forward<Args>(args)...) {
        where_ = host_and_port(address_);
        ws_.read_message_max(options_.max_message_bytes);
        // Pings and pongs from the peer reach the receiver as their own messages. A close frame is
        // skipped here, because on_read reports it once the read ends with closed.
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::close) return;
            WebSocketMessage message;
            message.kind = kind == websocket::frame_type::ping ? WebSocketMessage::Kind::Ping : WebSocketMessage::Kind::Pong;
            message.data = std::string(payload);
            deliver(std::move(message));
        });
    }

    // Starts the connect chain on the I/O thread. Whichever comes first among the timer, a
    // failure, stop_connect() and success settles done through finish() or succeed(); later
    // handlers find done_ null and return.
    void begin_connect(std::promise<std::optional<ConnectError>>& done) override {
        done_ = &done;
        timer_.expires_after(options_.connect_timeout);
        timer_.async_wait([this](boost::system::error_code ec) {
            // A cancelled timer completes with operation_aborted and must not report a time-out.
            if (ec) return;
            finish(ConnectError::Cause::TimedOut,
                   fmt::format("connecting to {} timed out after {}", where_, whole_seconds(options_.connect_timeout)));
        });
        resolver_.async_resolve(address_.host, std::to_string(address_.port),
                                [this](boost::system::error_code ec, tcp::resolver::results_type results) {
                                    on_resolved(ec, std::move(results));
                                });
    }

    // Cancels the timer and the name look-up and closes the TCP socket below the TLS and websocket
    // layers, so every pending operation completes with an error.
    void abort_io() override {
        timer_.cancel();
        resolver_.cancel();
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    void read_next() override {
        // One read is outstanding at a time; on_read starts the next only after delivering the
        // current message.
        ws_.async_read(buffer_, [this](boost::system::error_code ec, std::size_t) { on_read(ec); });
    }

    void write(bool text, std::shared_ptr<std::string> data, const WriteDone& done) override {
        // The text flag applies to the next message written, so it is set right before each write.
        ws_.text(text);
        // The lambda holds data until the write completes, because asio::buffer only refers to it.
        ws_.async_write(asio::buffer(*data),
                        [data, done](boost::system::error_code ec, std::size_t) { done->set_value(ec); });
    }

    void write_close(std::uint16_t code, const WriteDone& done) override {
        // Sends the close frame; done is set when the close handshake ends or fails.
        ws_.async_close(websocket::close_reason(code), [done](boost::system::error_code ec) { done->set_value(ec); });
    }

    // Called by a stop request, on the I/O thread.
    void stop_connect() {
        // Does nothing once the connect has settled, because finish() then finds done_ null.
        finish(ConnectError::Cause::Stopped, fmt::format("connecting to {} was stopped", where_));
    }

private:
    // Settles the connect as a failure at most once. done_ is cleared before abort_io(), so the
    // error handlers of the aborted operations find nothing to settle.
    void finish(ConnectError::Cause cause, std::string message) {
        if (!done_) return;
        auto* done = std::exchange(done_, nullptr);
        abort_io();
        done->set_value(ConnectError{cause, std::move(message)});
    }

    // The timer is cancelled so it stops waiting; a time-out handler already queued finds done_
    // null and does nothing.
    void succeed() {
        if (!done_) return;
        timer_.cancel();
        std::exchange(done_, nullptr)->set_value(std::nullopt);
    }

    void on_resolved(boost::system::error_code ec, tcp::resolver::results_type results) {
        // A null done_ means the connect already ended by time-out or stop, so this result is
        // dropped.
        if (!done_) return;
        if (ec) return finish(ConnectError::Cause::Failed, fmt::format("cannot resolve {}: {}", where_, ec.message()));
        std::vector<tcp::endpoint> endpoints;
        for (const auto& entry : results)
            if (address_.secure || entry.endpoint().address().is_loopback()) endpoints.push_back(entry.endpoint());
        if (endpoints.empty())
            return finish(ConnectError::Cause::Failed,
                          fmt::format("plain ws is allowed only to loopback addresses, not {}", where_));
        // Tries the kept endpoints in order until one accepts.
        asio::async_connect(beast::get_lowest_layer(ws_).socket(), endpoints,
                            [this](boost::system::error_code ec, const tcp::endpoint&) { on_connected(ec); });
    }

    void on_connected(boost::system::error_code ec) {
        if (!done_) return;
        if (ec) return finish(ConnectError::Cause::Failed, fmt::format("cannot connect to {}: {}", where_, ec.message()));
        if constexpr (kSecure) {
            auto& tls = ws_.next_layer();
            // The server name (SNI) is sent for host names only, not for IP literals.
            if (!is_ip_literal(address_.host)) SSL_set_tlsext_host_name(tls.native_handle(), address_.host.c_str());
            // Peer verification checks the certificate chain against the context's trust store,
            // and host_name_verification then matches the certificate to address_.host.
            tls.set_verify_mode(asio::ssl::verify_peer);
            tls.set_verify_callback(asio::ssl::host_name_verification(address_.host));
            tls.async_handshake(asio::ssl::stream_base::client, [this](boost::system::error_code ec) { on_tls(ec); });
        } else {
            upgrade();
        }
    }

    void on_tls(boost::system::error_code ec) {
        if (!done_) return;
        if (ec) return finish(ConnectError::Cause::Failed, fmt::format("TLS handshake with {} failed: {}", where_, ec.message()));
        upgrade();
    }

    // Sends the HTTP upgrade with the Host header from host_header() and the parsed target,
    // keeping the reply in response_ for on_upgraded().
    void upgrade() {
        ws_.async_handshake(response_, host_header(address_), address_.target,
                            [this](boost::system::error_code ec) { on_upgraded(ec); });
    }

    void on_upgraded(boost::system::error_code ec) {
        if (!done_) return;
        // The status line is recorded even on failure, to tell a refused upgrade from a handshake
        // that broke.
        status_ = response_.result_int();
        reason_ = std::string(response_.reason());
        if (ec) {
            // A status other than 0 or 101 puts the server's answer in the message, such as
            // "refused with HTTP 403 Forbidden"; otherwise the Beast error text is used.
            if (status_ != 0 && status_ != 101)
                return finish(ConnectError::Cause::Failed,
                              fmt::format("WebSocket upgrade at {} refused with HTTP {} {}", where_, status_, reason_));
            return finish(ConnectError::Cause::Failed,
                          fmt::format("WebSocket handshake with {} failed: {}", where_, ec.message()));
        }
        // The reply is no longer needed once the upgrade succeeded; status_ and reason_ keep its
        // status line.
        response_ = {};
        succeed();
    }

    void on_read(boost::system::error_code ec) {
        // A read aborted by shutdown is not reported.
        if (closing_) return;
        WebSocketMessage message;
        if (!ec) {
            message.kind = ws_.got_text() ? WebSocketMessage::Kind::Text : WebSocketMessage::Kind::Binary;
            message.data = beast::buffers_to_string(buffer_.data());
            // The buffer is emptied so the next read starts a fresh message.
            buffer_.consume(buffer_.size());
            deliver(std::move(message));
            // The next read starts only while no terminal message was delivered and shutdown has
            // not begun.
            if (!ended_ && !closing_) read_next();
            return;
        }
        // A close frame from the peer becomes Close, with the peer's code when it sent one and its
        // reason. A plain end of stream, or a TLS stream cut without close_notify, becomes End.
        // Anything else becomes Error, whose text names only host and port.
        if (ec == websocket::error::closed) {
            message.kind = WebSocketMessage::Kind::Close;
            const auto& reason = ws_.reason();
            if (reason.code != websocket::close_code::none) message.close_code = static_cast<std::uint16_t>(reason.code);
            message.close_reason = std::string(reason.reason.data(), reason.reason.size());
        } else if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
            message.kind = WebSocketMessage::Kind::End;
        } else {
            message.kind = WebSocketMessage::Kind::Error;
            message.data = fmt::format("reading from {} failed: {}", where_, ec.message());
        }
        deliver(std::move(message));
    }

    // True for the TLS stream and false for the plain tcp_stream; selects the TLS handshake in
    // on_connected().
    static constexpr bool kSecure = !std::is_same_v<Stream, beast::tcp_stream>;

    WebSocketAddress address_;
    WebSocketOptions options_;
    tcp::resolver resolver_;
    asio::steady_timer timer_;
    websocket::stream<Stream> ws_;
    // response_ receives the upgrade reply; buffer_ holds one incoming message at a time.
    websocket::response_type response_;
    beast::flat_buffer buffer_;
    // Points at open()'s local promise while the connect is pending and is null once it settled;
    // open() waits on that promise, so the pointer is cleared before the promise goes away.
    std::promise<std::optional<ConnectError>>* done_ = nullptr;
};

using PlainSession = Session<beast::tcp_stream>;
using TlsSession = Session<beast::ssl_stream<beast::tcp_stream>>;

// Holds the TLS context for the life of its session.
struct TlsContext {
    // set_default_verify_paths loads the system's certificate store, and verify_peer makes a
    // handshake fail on a certificate that does not verify.
    TlsContext() : context(asio::ssl::context::tls_client) {
        context.set_default_verify_paths();
        context.set_verify_mode(asio::ssl::verify_peer);
    }
    asio::ssl::context context;
};

// TlsContext comes before the Session base, so its context is built before the stream that takes a
// reference to it and destroyed after that stream.
class OwnedTlsSession final : private TlsContext, public Session<beast::ssl_stream<beast::tcp_stream>> {
public:
    OwnedTlsSession(WebSocketAddress address, WebSocketOptions options)
        : TlsContext(), Session(std::move(address), options, TlsContext::context) {}
};

// Starts the session's I/O thread, posts begin_connect() and blocks until the connect settles. The
// promise lives in this frame; future.get() returns only after the I/O thread has cleared done_
// and set the promise.
template <class S>
std::expected<std::unique_ptr<WebSocket::Impl>, ConnectError> open(std::unique_ptr<S> session, std::stop_token stop) {
    std::promise<std::optional<ConnectError>> done;
    auto future = done.get_future();
    session->start_thread();
    S* raw = session.get();
    asio::post(raw->ioc_, [raw, &done] { raw->begin_connect(done); });
    std::optional<std::stop_callback<std::function<void()>>> on_stop;
    // A stop request posts stop_connect() to the I/O thread; when stop was already requested,
    // std::stop_callback runs it at once.
    if (stop.stop_possible())
        on_stop.emplace(stop, std::function<void()>([raw] { asio::post(raw->ioc_, [raw] { raw->stop_connect(); }); }));
    auto failure = future.get();
    // Dropping the callback here keeps later stop requests from reaching the session; a
    // stop_connect() already posted finds done_ null.
    on_stop.reset();
    if (failure) {
        // On failure the thread is ended and the session freed here; the caller gets only the
        // ConnectError.
        session->shutdown();
        return std::unexpected(std::move(*failure));
    }
    return std::unique_ptr<WebSocket::Impl>(std::move(session));
}

}  // namespace

// Connects synchronously. Parse errors, set-up exceptions and connect failures all come back as
// ConnectError, the first two with cause Failed.
std::expected<std::unique_ptr<WebSocket>, ConnectError> WebSocket::connect(std::string_view url,
                                                                           const WebSocketOptions& options,
                                                                           std::stop_token stop) {
    auto address = parse_websocket_address(url);
    if (!address) return std::unexpected(ConnectError{ConnectError::Cause::Failed, address.error().message});
    // An empty error just lets the variable exist before the try block; both branches overwrite
    // it.
    std::expected<std::unique_ptr<Impl>, ConnectError> impl = std::unexpected(ConnectError{});
    // Building the TLS context or starting the session's thread can throw; that becomes a Failed
    // ConnectError instead of escaping.
    try {
        if (address->secure) impl = open(std::make_unique<OwnedTlsSession>(std::move(*address), options), stop);
        else impl = open(std::make_unique<PlainSession>(std::move(*address), options), stop);
    } catch (const std::exception& error) {
        return std::unexpected(ConnectError{ConnectError::Cause::Failed, fmt::format("WebSocket set-up failed: {}", error.what())});
    }
    if (!impl) return std::unexpected(std::move(impl).error());
    return std::unique_ptr<WebSocket>(new WebSocket(std::move(*impl)));
}

WebSocket::WebSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebSocket::~WebSocket() {
    // Stops all I/O and ends the I/O thread before impl_ frees the session.
    if (impl_) impl_->shutdown();
}

// Both return what the I/O thread wrote before the connect promise was set, for example 101 and
// "Switching Protocols".
unsigned WebSocket::handshake_status() const { return impl_->status_; }
const std::string& WebSocket::handshake_reason() const { return impl_->reason_; }

void WebSocket::start_receiving(Receiver receiver) {
    // Runs on the I/O thread. Only the first receiver is taken, and none once shutdown began;
    // taking one starts the read loop.
    asio::post(impl_->ioc_, [impl = impl_.get(), receiver = std::move(receiver)]() mutable {
        if (impl->receiver_ || impl->closing_) return;
        impl->receiver_ = std::move(receiver);
        impl->read_next();
    });
}

namespace {
// A frame that cannot be written within this time means a dead peer.
constexpr std::chrono::seconds kWriteLimit{10};
// The close handshake waits for the server's answer; a silent server must
// not hold the caller for long.
constexpr std::chrono::seconds kCloseLimit{2};
}  // namespace

core::Status WebSocket::send_text(std::string_view text) {
    // The text is copied into a shared string so it outlives this call when the write times out
    // while still pending.
    auto data = std::make_shared<std::string>(text);
    return impl_->wait_for_write("sending", kWriteLimit, [this, data](const Impl::WriteDone& done) { impl_->write(true, data, done); });
}

core::Status WebSocket::send_binary(std::span<const std::uint8_t> bytes) {
    // The bytes go out as a binary message; as in send_text(), the copy lives as long as the
    // write.
    auto data = std::make_shared<std::string>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return impl_->wait_for_write("sending", kWriteLimit, [this, data](const Impl::WriteDone& done) { impl_->write(false, data, done); });
}

core::Status WebSocket::close(std::uint16_t code) {
    // Waits at most kCloseLimit for the close handshake; past that the socket is dropped and the
    // call fails as Retryable.
    return impl_->wait_for_write("closing", kCloseLimit, [this, code](const Impl::WriteDone& done) { impl_->write_close(code, done); });
}

}  // namespace velmaris::net
