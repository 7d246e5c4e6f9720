#include "fakes/http_server.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <list>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <fmt/format.h>

namespace velmaris::fakes {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

bool iequals(std::string_view a, std::string_view b) {
    // Bytes are cast to unsigned char before tolower, since tolower is undefined for negative char
    // values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string reason_of(int status) {
    auto text = http::obsolete_reason(static_cast<http::status>(status));
    // A code Beast has no reason phrase for still gets a well-formed status line, with the word
    // "Status".
    return text.empty() ? "Status" : std::string(text);
}

}  // namespace

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
    // When a header appears twice, the first value in arrival order is returned.
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) return v;
    return std::nullopt;
}

namespace {

Reply typed_reply(int status, const char* content_type, std::string body) {
    Reply r;
    r.status = status;
    // Content-Type starts as the only header; callers may append more afterwards.
    r.headers = {{"Content-Type", content_type}};
    r.body = std::move(body);
    return r;
}

}  // namespace

Reply Reply::json(int status, std::string body) { return typed_reply(status, "application/json", std::move(body)); }

Reply Reply::text(int status, std::string body) { return typed_reply(status, "text/plain", std::move(body)); }

struct HttpServer::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::condition_variable wake;  // cuts pauses short on stop
    Handler handler;
    std::vector<ReceivedRequest> received;
    std::list<std::shared_ptr<tcp::socket>> sockets;
    std::vector<std::thread> threads;
    std::thread accept_thread;

    // Sleeps unless the server stops first; false when stopping.
    bool pause(std::chrono::milliseconds span) {
        // A zero or negative span returns at once without taking the lock.
        if (span.count() <= 0) return !stopping;
        std::unique_lock lock(mutex);
        // The predicate guards against spurious wakeups; stop() notifies while holding the same
        // mutex, so the wakeup cannot be missed.
        wake.wait_for(lock, span, [&] { return stopping.load(); });
        return !stopping;
    }

    void accept_loop() {
        while (!stopping) {
            auto socket = std::make_shared<tcp::socket>(io);
            boost::system::error_code ec;
            acceptor.accept(*socket, ec);
            // The connection stop() makes to wake the accept lands here with stopping set, so the
            // loop ends without serving it.
            if (ec || stopping) return;
            std::lock_guard lock(mutex);
            // Sockets and threads are only appended and are kept until stop(), so stop() can shut
            // every connection and join every thread.
            sockets.push_back(socket);
            threads.emplace_back([this, socket] { serve(*socket); });
        }
    }

    void serve(tcp::socket& socket) {
        // The buffer lives across requests on one connection, so bytes read past one request are
        // kept for the next read or for a tunnel.
        boost::beast::flat_buffer buffer;
        while (!stopping) {
            http::request_parser<http::string_body> parser;
            // Raises Beast's default body limit to 512 MiB.
            parser.body_limit(512u * 1024u * 1024u);
            boost::system::error_code ec;
            http::read(socket, buffer, parser, ec);
            if (ec) break;
            auto& message = parser.get();
            ReceivedRequest request;
            request.method = std::string(message.method_string());
            request.target = std::string(message.target());
            for (const auto& field : message) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
            request.body = message.body();
            // The handler is copied under the lock and called outside it, so a slow handler does
            // not block set_handler, requests() or other connections.
            Handler current;
            {
                std::lock_guard lock(mutex);
                received.push_back(request);
                current = handler;
            }
            Reply reply = current ? current(request) : Reply::text(404, "no handler");
            // A tunnel takes over the connection for good, so no reply is written and serving
            // ends.
            if (reply.tunnel_port) {
                tunnel(socket, message, buffer, *reply.tunnel_port);
                break;
            }
            // The delay comes first; a drop then closes the socket without writing a single byte.
            if (!pause(reply.delay) || reply.drop) break;
            // The connection ends after a failed write, after close_after, or when the client did
            // not ask to keep it alive.
            if (!send(socket, reply, !message.keep_alive()) || reply.close_after || !message.keep_alive()) break;
        }
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    // Hands the connection to the service on `port`: the request as read, the
    // bytes read past it, then both directions copied until either side ends.
    void tunnel(tcp::socket& client, const http::request<http::string_body>& message, boost::beast::flat_buffer& read_ahead,
                std::uint16_t port) {
        auto upstream = std::make_shared<tcp::socket>(io);
        boost::system::error_code ec;
        // A failed connect returns without writing to the client, and serve() then closes the
        // client socket.
        upstream->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (ec) return;
        {
            std::lock_guard lock(mutex);
            // Added to the sockets list so stop() can shut it down and end both copy loops.
            sockets.push_back(upstream);
        }
        std::string head = fmt::format("{} {} HTTP/1.1\r\n", std::string(message.method_string()), std::string(message.target()));
        for (const auto& field : message) head += fmt::format("{}: {}\r\n", std::string(field.name_string()), std::string(field.value()));
        // The request is rebuilt from its parsed fields, Content-Length included, so the upstream
        // can read the body that follows the blank line.
        head += "\r\n" + message.body();
        asio::write(*upstream, asio::buffer(head), ec);
        // read_ahead holds what the client sent after this request, such as frames sent right
        // after an upgrade, which would otherwise be lost.
        if (!ec && read_ahead.size() > 0) asio::write(*upstream, read_ahead.data(), ec);
        if (ec) return;
        auto copy = [](tcp::socket& from, tcp::socket& to) {
            std::array<char, 16384> chunk{};
            boost::system::error_code error;
            for (;;) {
                const auto n = from.read_some(asio::buffer(chunk), error);
                if (error || asio::write(to, asio::buffer(chunk.data(), n), error) != n || error) break;
            }
            // Shutting down both sockets when one direction ends makes the blocked read_some in
            // the other direction fail, so both loops finish.
            to.shutdown(tcp::socket::shutdown_both, error);
            from.shutdown(tcp::socket::shutdown_both, error);
        };
        // The extra thread copies upstream to client while this thread copies client to upstream;
        // the join waits for both directions to finish.
        std::thread back([&] { copy(*upstream, client); });
        copy(client, *upstream);
        back.join();
        upstream->close(ec);
    }

    bool send(tcp::socket& socket, const Reply& reply, bool closing) {
        // Pieces are sent chunked only when no length is forced; with content_length set they go
        // raw under that length.
        bool chunked = !reply.pieces.empty() && !reply.content_length;
        std::size_t length = reply.body.size();
        for (const auto& p : reply.pieces) length += p.size();
        // A forced length overrides the real size, so a 25-byte body with content_length 4096
        // leaves the client waiting for bytes that never come.
        if (reply.content_length) length = *reply.content_length;
        std::string head = fmt::format("HTTP/1.1 {} {}\r\n", reply.status, reason_of(reply.status));
        for (const auto& [n, v] : reply.headers) head += fmt::format("{}: {}\r\n", n, v);
        head += chunked ? "Transfer-Encoding: chunked\r\n" : fmt::format("Content-Length: {}\r\n", length);
        // Connection: close is announced whenever the connection will end after this reply.
        if (closing || reply.close_after) head += "Connection: close\r\n";
        head += "\r\n";
        boost::system::error_code ec;
        auto out = [&](std::string_view bytes) {
            asio::write(socket, asio::buffer(bytes.data(), bytes.size()), ec);
            return !ec;
        };
        auto piece = [&](std::string_view bytes) {
            // Empty bytes are skipped because a zero-size chunk would end a chunked body early.
            if (bytes.empty()) return true;
            if (!chunked) return out(bytes);
            // Each chunk is its size in hex, CRLF, the bytes and CRLF; 300 bytes start with
            // "12c\r\n".
            return out(fmt::format("{:x}\r\n", bytes.size())) && out(bytes) && out("\r\n");
        };
        if (!out(head) || !piece(reply.body)) return false;
        for (const auto& p : reply.pieces)
            if (!pause(reply.pause) || !piece(p)) return false;
        // The zero-size chunk and a blank line end a chunked body.
        if (chunked && !out("0\r\n\r\n")) return false;
        return true;
    }
};

// Port 0 lets the system pick a free port, and port_ is read back from the bound endpoint.
// reuse_address helps when a fixed port is rebound soon after a test. The throwing asio calls make
// a bind failure escape the constructor.
HttpServer::HttpServer(Handler handler, std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    // The accept thread starts only after port_ is set, because stop() connects to port_.
    impl_->accept_thread = std::thread([this] { impl_->accept_loop(); });
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::stop() {
    // A repeated call only joins the accept thread if it is still joinable, and returns.
    if (impl_->stopping.exchange(true)) {
        if (impl_->accept_thread.joinable()) impl_->accept_thread.join();
        return;
    }
    {
        std::lock_guard lock(impl_->mutex);
        // Wakes every pause() and wait() so they see stopping.
        impl_->wake.notify_all();
    }
    boost::system::error_code ignored;
    // Wakes the blocking accept.
    impl_->acceptor.cancel(ignored);
    {
        // A throwaway connection to our own port unblocks an accept that cancel did not interrupt;
        // accept_loop then sees stopping and returns.
        tcp::socket poke(impl_->io);
        poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ignored);
    }
    if (impl_->accept_thread.joinable()) impl_->accept_thread.join();
    impl_->acceptor.close(ignored);
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(impl_->mutex);
        // Shutting every socket makes blocked reads in serve() and tunnel() fail, so their threads
        // end.
        for (auto& s : impl_->sockets) s->shutdown(tcp::socket::shutdown_both, ignored);
        // The threads are swapped out under the lock and joined outside it, since a serve thread
        // may need the mutex to finish.
        threads.swap(impl_->threads);
    }
    for (auto& t : threads) t.join();
}

void HttpServer::wait() {
    // Blocks until stop() runs on another thread.
    std::unique_lock lock(impl_->mutex);
    impl_->wake.wait(lock, [&] { return impl_->stopping.load(); });
}

std::string HttpServer::base_url() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::string HttpServer::url(std::string_view path) const { return base_url() + std::string(path); }

std::vector<ReceivedRequest> HttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    // A copy is returned, so later requests do not change what the caller holds.
    return impl_->received;
}

std::size_t HttpServer::request_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received.size();
}

void HttpServer::set_handler(Handler handler) {
    // Only requests read after this call use the new handler; a request already being answered
    // keeps the handler it copied.
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

}  // namespace velmaris::fakes
