/*
 * Serves the built page, a file endpoint for the asset scope, an event-injection endpoint and a
 * WebSocket bridge on a loopback port, with every handler on one io_context thread. An HttpSession
 * reads requests in a keep-alive loop and routes them: an authorized /bridge upgrade becomes a
 * WsSession, the asset path goes to asset_response, anything else to answer_http. A WsSession
 * passes each JSON message to the application's bridge and writes replies and delivered events one
 * at a time. The bridge is set from another thread under the mutex; the session list lives on the
 * io thread, so deliver and replies post there.
 */
#include "test_host/web_server.hpp"

#include <openssl/crypto.h>

#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <fmt/format.h>

#include "core/files.hpp"
#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "framework/app.hpp"
#include "framework/asset_scope.hpp"
#include "framework/byte_range.hpp"
#include "framework/page_files.hpp"

namespace velmaris::test_host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::string_view kTarget = "app_lib::test_host";

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using FileResponse = http::response<http::file_body>;
using AssetResponse = std::variant<Response, FileResponse>;

constexpr std::string_view kAssetPath = "/__velmaris/asset";

// "/path?a=1&b=2" -> path and the query's values (no percent-decoding is
// needed for the token and label the page sends).
struct Target {
    std::string path;
    // A key seen twice keeps its last value; a pair without '=' is dropped.
    std::map<std::string, std::string> query;
};

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

// "/bridge?token=ab&label=main&x" gives path "/bridge" and query {token: "ab", label: "main"}; a
// target without '?' is all path with an empty query.
Target split_target(std::string_view target) {
    Target out;
    const auto mark = target.find('?');
    out.path = std::string(target.substr(0, mark));
    if (mark == std::string_view::npos) return out;
    std::string_view rest = target.substr(mark + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const auto pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos) out.query[std::string(pair.substr(0, eq))] = std::string(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return out;
}

bool same_secret(const std::string& given, const std::string& expected) {
    // Lengths are compared first; CRYPTO_memcmp then reads every byte whatever the first
    // difference, so the time taken does not depend on where the strings differ.
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

}  // namespace

// Held through shared_ptr by WebServer, the io thread's lambda and every session and pending
// handler, so it outlives any callback still queued.
struct WebServer::Impl : std::enable_shared_from_this<Impl> {
    Impl(std::filesystem::path page, std::string secret) : page_folder(std::move(page)), token(std::move(secret)) {}

    class WsSession;
    class HttpSession;

    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::filesystem::path page_folder;
    std::string token;
    // 0 until start reads back the port the system chose; origin, host and every check that
    // compares headers with them depend on it.
    std::uint16_t port = 0;

    std::mutex mutex;
    std::shared_ptr<framework::Bridge> bridge;
    std::vector<std::weak_ptr<WsSession>> sessions;  // touched only on the io thread

    // Headers are compared byte for byte with these, so a Host of "localhost:<port>" or an Origin
    // with a trailing slash does not match.
    std::string origin() const { return fmt::format("http://127.0.0.1:{}", port); }
    std::string host() const { return fmt::format("127.0.0.1:{}", port); }

    // Only our own page may talk to us: the Host header names us (no other
    // name resolved to loopback), and a browser's Origin, when it sends one,
    // is ours. The bridge configuration (it carries the token) is handed out
    // only to a same-origin load: a script tag of another site sends no
    // Origin, so its fetch metadata or referrer must name us.
    bool from_our_host(const Request& request) const { return view(request[http::field::host]) == host(); }
    // A request with no Origin passes; one that sends any other value fails.
    bool origin_is_ours_if_sent(const Request& request) const {
        const auto origin_header = request.find(http::field::origin);
        return origin_header == request.end() || view(origin_header->value()) == origin();
    }
    bool loaded_by_our_page(const Request& request) const {
        if (const auto site = request.find("Sec-Fetch-Site"); site != request.end())
            return view(site->value()) == "same-origin";
        const auto referer = view(request[http::field::referer]);
        return referer.starts_with(origin() + "/");
    }
    // Returns a copy taken under the lock, so the caller keeps a usable bridge even if set_bridge
    // replaces it meanwhile.
    std::shared_ptr<framework::Bridge> current_bridge() {
        std::lock_guard lock(mutex);
        return bridge;
    }

    void accept();
    Response answer_http(const Request& request);
    Response page_response(const Request& request, const std::string& path);
    AssetResponse asset_response(const Request& request, const Target& target);
};

class WebServer::Impl::WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(tcp::socket socket, std::shared_ptr<Impl> server, std::string label)
        : ws_(std::move(socket)), server_(std::move(server)), label_(std::move(label)) {}

    const std::string& label() const { return label_; }

    void start(Request request) {
        // The handshake reuses the HTTP request HttpSession already read; the session is listed
        // only after it succeeds, on the io thread, so deliver never writes to a half-open socket.
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->server_->sessions.push_back(self);
            self->read();
        });
    }

    // On the io thread.
    void send(std::string text) {
        queue_.push_back(std::move(text));
        // Beast allows one outstanding async_write per stream, so a write is started only when the
        // queue was empty; later messages are chained from the write completion.
        if (queue_.size() == 1) write_next();
    }

private:
    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            // On a read error, peer close included, nothing re-arms, so the last shared_ptr drops,
            // the session is destroyed and its weak entry expires until deliver prunes it.
            if (ec) return;
            std::string text = beast::buffers_to_string(self->buffer_.data());
            // Emptied so the next frame is not appended to this one.
            self->buffer_.consume(self->buffer_.size());
            self->on_message(text);
            self->read();
        });
    }

    void on_message(const std::string& text) {
        auto message = core::parse_json(text);
        // Text that is not a JSON object is dropped with no reply.
        if (!message || !message->is_object()) return;
        // Echoed in the reply so the page can match it to its request; a message without id gets a
        // null id back.
        const core::Json id = message->value("id", core::Json(nullptr));
        std::weak_ptr<WsSession> weak = shared_from_this();
        auto& io = server_->io;
        auto reply = [weak, id, &io](core::Json answer) {
            answer["kind"] = "reply";
            answer["id"] = id;
            // The bridge may call reply from any thread, so the text is serialized here and posted
            // to the io thread, the only place send may run; the weak_ptr drops a reply whose
            // socket has already closed.
            asio::post(io, [weak, text = core::to_compact_text(answer)]() mutable {
                if (auto self = weak.lock()) self->send(std::move(text));
            });
        };
        auto bridge = server_->current_bridge();
        if (!bridge) {
            // Until set_bridge has run, every message is answered with this error reply.
            reply(framework::Bridge::answer_error(core::Json("The application is not ready yet")));
            return;
        }
        bridge->handle(label_, *message, std::move(reply));
    }

    void write_next() {
        ws_.text(true);
        ws_.async_write(asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            // Popped only after the write completes, because the buffer points into the front
            // string.
            self->queue_.pop_front();
            if (!self->queue_.empty()) self->write_next();
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::shared_ptr<Impl> server_;
    std::string label_;
    // A deque keeps the front string in place while push_back adds behind it, so the buffer handed
    // to async_write stays valid.
    std::deque<std::string> queue_;
};

class WebServer::Impl::HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, std::shared_ptr<Impl> server)
        : stream_(std::move(socket)), server_(std::move(server)) {}

    void read() {
        // Reset each round so a keep-alive connection never carries fields from the previous
        // request.
        request_ = {};
        http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            self->handle();
        });
    }

private:
    void handle() {
        const auto target = split_target(view(request_.target()));
        // An upgrade to any other path falls through to the ordinary routes below.
        if (websocket::is_upgrade(request_) && target.path == "/bridge") {
            const auto token = target.query.find("token");
            const auto label = target.query.find("label");
            // Unlike the other routes, a missing Origin fails here; the token must match and the
            // label must be present and non-empty, since it names the window whose events this
            // socket receives.
            const bool allowed = server_->from_our_host(request_) && token != target.query.end() &&
                                 same_secret(token->second, server_->token) &&
                                 label != target.query.end() && !label->second.empty() &&
                                 view(request_[http::field::origin]) == server_->origin();
            if (allowed) {
                // The socket moves to the new WsSession and no further read is queued, so this
                // HttpSession ends.
                std::make_shared<WsSession>(stream_.release_socket(), server_, label->second)->start(std::move(request_));
                return;
            }
            respond(Response(http::status::forbidden, request_.version()));
            return;
        }
        if (target.path == kAssetPath) {
            // Both variant alternatives go through the same respond template.
            std::visit([this](auto&& response) { respond(std::move(response)); },
                       server_->asset_response(request_, target));
            return;
        }
        respond(server_->answer_http(request_));
    }

    template <class Body>
    void respond(http::response<Body> response) {
        // Sets Content-Length from the body, which for a file body is the file's size.
        response.prepare_payload();
        // Kept on the heap and captured by the handler, because async_write reads the response
        // until it completes.
        auto shared = std::make_shared<http::response<Body>>(std::move(response));
        const bool keep_alive = request_.keep_alive();
        http::async_write(stream_, *shared,
                          [self = shared_from_this(), shared, keep_alive](beast::error_code ec, std::size_t) {
                              // A write error or a request without keep-alive closes the sending
                              // side; otherwise the same connection reads its next request.
                              if (ec || !keep_alive) {
                                  beast::error_code ignored;
                                  self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                                  return;
                              }
                              self->read();
                          });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    Request request_;
    std::shared_ptr<Impl> server_;
};

void WebServer::Impl::accept() {
    // Re-arms after each connection; an error, such as when the io_context stops, ends the accept
    // loop.
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec) return;
        // A reply that follows an event must not wait for the peer's delayed acknowledgement.
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<HttpSession>(std::move(socket), self)->read();
        self->accept();
    });
}

Response WebServer::Impl::page_response(const Request& request, const std::string& path) {
    Response response(http::status::ok, request.version());
    // resolve_page_request maps the path to a file under the page folder; no match, or an
    // unreadable file, gives 404.
    auto file = framework::resolve_page_request(page_folder, path);
    if (!file) {
        response.result(http::status::not_found);
        return response;
    }
    auto bytes = core::read_whole_file(file->file);
    if (!bytes) {
        response.result(http::status::not_found);
        return response;
    }
    response.set(http::field::content_type, std::string(framework::mime_type_for(file->file)));
    response.set(http::field::cache_control, "no-store");
    // The policy header is added only once a bridge is set, so a page served before that goes out
    // without it.
    if (auto current = current_bridge())
        response.set("Content-Security-Policy", current->app().config().csp_header());
    response.body() = std::move(*bytes);
    return response;
}

// A file of the program's asset scope, as the window's asset scheme serves it.
AssetResponse WebServer::Impl::asset_response(const Request& request, const Target& target) {
    const auto status = [&](http::status code) { return Response(code, request.version()); };
    const auto given = target.query.find("token");
    // The checks run in order: host, Origin and token give 403, a method other than GET or HEAD
    // gives 405, no bridge yet or no path argument gives 404.
    if (!from_our_host(request) || !origin_is_ours_if_sent(request) || given == target.query.end() ||
        !same_secret(given->second, token))
        return status(http::status::forbidden);
    if (request.method() != http::verb::get && request.method() != http::verb::head)
        return status(http::status::method_not_allowed);
    auto current = current_bridge();
    const auto path_arg = target.query.find("path");
    if (!current || path_arg == target.query.end()) return status(http::status::not_found);
    // Only this path argument is percent-decoded; split_target decodes nothing.
    const auto decoded = framework::percent_decode(path_arg->second);
    if (!decoded) return status(http::status::not_found);
    const framework::AssetScope scope(current->app().config(), current->app().paths());
    // The asset scope built from the app's config and paths decides which files are served; a path
    // outside it gives 403.
    const auto file = scope.check(*decoded);
    if (!file) return status(http::status::forbidden);

    beast::error_code ec;
    http::file_body::value_type body;
    body.open(file->c_str(), beast::file_mode::read, ec);
    if (ec) return status(http::status::not_found);
    const auto size = body.size();
    const auto header = request.find(http::field::range);
    // With no Range header the answer is the whole file; a header gets classified against the file
    // size as whole, one part or unsatisfiable.
    const auto range = framework::answer_range(
        header == request.end() ? std::nullopt : std::optional<std::string_view>(view(header->value())), size);
    const auto content_type = std::string(framework::asset_content_type(*file));
    if (range.kind == framework::RangeKind::Unsatisfiable) {
        auto response = status(http::status::range_not_satisfiable);
        // The 416 answer still carries a Content-Range naming the full size.
        response.set(http::field::content_range, framework::content_range(range, size));
        return response;
    }
    if (range.kind == framework::RangeKind::Whole) {
        // The whole file is streamed from the open file body instead of being read into memory.
        FileResponse response(http::status::ok, request.version());
        response.set(http::field::content_type, content_type);
        response.set(http::field::accept_ranges, "bytes");
        response.body() = std::move(body);
        return response;
    }
    // Only the asked part is read (a part is at most a few MiB).
    auto response = status(http::status::partial_content);
    response.set(http::field::content_type, content_type);
    response.set(http::field::accept_ranges, "bytes");
    response.set(http::field::content_range, framework::content_range(range, size));
    std::string part(range.range.length(), '\0');
    body.file().seek(range.range.first, ec);
    std::size_t done = 0;
    // read may return fewer bytes than asked, so it loops; for bytes=100-199 it seeks to 100 and
    // fills a 100-byte string, and an early end of file breaks out.
    while (!ec && done < part.size()) {
        const auto n = body.file().read(part.data() + done, part.size() - done, ec);
        if (n == 0) break;
        done += n;
    }
    // A short read or any file error turns the part into a 500 rather than sending fewer bytes
    // than Content-Range promises.
    if (ec || done != part.size()) return status(http::status::internal_server_error);
    response.body() = std::move(part);
    return response;
}

Response WebServer::Impl::answer_http(const Request& request) {
    const auto target = split_target(view(request.target()));
    if (!from_our_host(request) || !origin_is_ours_if_sent(request))
        return Response(http::status::forbidden, request.version());
    if (target.path == "/__velmaris/bridge-config.js") {
        // The Host and Origin checks above already passed; this one also requires a same-origin
        // load, because the script hands out the token.
        if (!loaded_by_our_page(request)) return Response(http::status::forbidden, request.version());
        Response response(http::status::ok, request.version());
        response.set(http::field::content_type, "text/javascript");
        response.set(http::field::cache_control, "no-store");
        core::Json config = core::Json::object();
        config["url"] = fmt::format("ws://127.0.0.1:{}/bridge", port);
        config["token"] = token;
        // The page reads this global to find the bridge URL and the token it must present.
        response.body() = "window.__VELMARIS_WS_BRIDGE__ = " + core::to_compact_text(config) + ";\n";
        return response;
    }
    if (target.path == "/__velmaris/emit") {
        const auto given = target.query.find("token");
        // Only a POST carrying the token may inject events.
        if (request.method() != http::verb::post || given == target.query.end() || !same_secret(given->second, token))
            return Response(http::status::forbidden, request.version());
        auto body = core::parse_json(request.body());
        auto current = current_bridge();
        // The body must be an object with a string "event"; a missing bridge also gives 400, and
        // an absent payload becomes null.
        if (!body || !body->is_object() || !body->contains("event") || !(*body)["event"].is_string() || !current)
            return Response(http::status::bad_request, request.version());
        const auto sent = current->app().events().emit((*body)["event"].get<std::string>(),
                                                       body->value("payload", core::Json(nullptr)));
        // emit's result maps to 200 with {"ok":true} or 500 with {"ok":false}.
        Response response(sent ? http::status::ok : http::status::internal_server_error, request.version());
        response.set(http::field::content_type, "application/json");
        response.body() = sent ? "{\"ok\":true}" : "{\"ok\":false}";
        return response;
    }
    // Every remaining path is a page file, readable only with GET or HEAD.
    if (request.method() != http::verb::get && request.method() != http::verb::head)
        return Response(http::status::method_not_allowed, request.version());
    return page_response(request, target.path);
}

WebServer::WebServer(std::filesystem::path page_folder, std::string token)
    : impl_(std::make_shared<Impl>(std::move(page_folder), std::move(token))) {}

WebServer::~WebServer() { stop(); }

core::Status WebServer::start() {
    beast::error_code ec;
    // Port 0 lets the system pick a free port, read back below; open, bind and listen stop at the
    // first error.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl_->acceptor.bind(endpoint, ec);
    if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return core::fail(fmt::format("Failed to listen on 127.0.0.1: {}", ec.message()));
    impl_->port = impl_->acceptor.local_endpoint().port();
    impl_->accept();
    // The pending accept keeps io.run busy, so the thread runs until stop.
    impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
    core::log::info(kTarget, "Test host serving on {}", base_url());
    return core::ok();
}

std::uint16_t WebServer::port() const { return impl_->port; }

std::string WebServer::base_url() const { return impl_->origin() + "/"; }

void WebServer::set_bridge(std::shared_ptr<framework::Bridge> bridge) {
    std::lock_guard lock(impl_->mutex);
    impl_->bridge = std::move(bridge);
}

void WebServer::deliver(const framework::Event& event) {
    // The event is serialized on the caller's thread, then matched on the io thread: expired
    // sessions are pruned, an event without a target goes to every session, one with a target only
    // to sessions of that label.
    asio::post(impl_->io, [impl = impl_, target = event.target, text = framework::EventBus::event_message(event)] {
        std::erase_if(impl->sessions, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : impl->sessions)
            if (auto session = weak.lock(); session && (!target || session->label() == *target)) session->send(text);
    });
}

void WebServer::stop() {
    // Returns at once if start never ran or stop already joined, since a joined thread is no
    // longer joinable; the destructor relies on this after an explicit stop.
    if (!impl_->thread.joinable()) return;
    impl_->io.stop();
    impl_->thread.join();
}

}  // namespace velmaris::test_host
