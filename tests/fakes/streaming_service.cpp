#include "fakes/streaming_service.hpp"

#include <sys/socket.h>

#include <atomic>
#include <set>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace velmaris::testing {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
}  // namespace

StreamingScript& StreamingScript::send_after(std::size_t frames, std::string text) {
    steps.push_back({frames, StreamingStep::Kind::SendText, std::move(text), std::nullopt});
    return *this;
}

StreamingScript& StreamingScript::close_after(std::size_t frames, std::optional<std::uint16_t> code) {
    steps.push_back({frames, StreamingStep::Kind::Close, {}, code});
    return *this;
}

StreamingScript& StreamingScript::drop_after(std::size_t frames) {
    steps.push_back({frames, StreamingStep::Kind::Drop, {}, std::nullopt});
    return *this;
}

StreamingScript StreamingScript::from_json(const core::Json& value) {
    StreamingScript script;
    const auto upgrade = value.value("upgrade", std::string("accept"));
    if (upgrade == "refuse") script = refuse(value.value("status", 401u));
    else if (upgrade == "never_answer") script = never_answer();
    script.upgrade_delay = std::chrono::milliseconds(value.value("delay_ms", 0));
    for (const auto& step : value.value("steps", core::Json::array())) {
        const auto after = step.value("after_frames", std::size_t{0});
        if (step.contains("send")) script.send_after(after, step["send"].get<std::string>());
        else if (step.contains("close"))
            script.close_after(after, step["close"].is_null() ? std::nullopt
                                                              : std::optional<std::uint16_t>(step["close"].get<std::uint16_t>()));
        else if (step.contains("drop")) script.drop_after(after);
    }
    return script;
}

struct FakeStreamingService::State {
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::vector<StreamingScript> scripts;
    StreamingScript fallback;
    std::optional<asio::ssl::context> tls;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<StreamingConnectionRecord> records;
    std::set<int> open_sockets;
    std::function<void(std::size_t, const std::string&)> observer;
    bool stopping = false;

    std::thread listener;
    std::vector<std::thread> workers;

    template <class F>
    void record(std::size_t index, const std::string& what, F change) {
        std::function<void(std::size_t, const std::string&)> notify;
        {
            std::lock_guard lock(mutex);
            change(records[index]);
            notify = observer;
        }
        changed.notify_all();
        if (notify) notify(index, what);
    }

    void listen() {
        for (;;) {
            boost::system::error_code ec;
            tcp::socket socket(ioc);
            acceptor.accept(socket, ec);
            std::lock_guard lock(mutex);
            if (stopping) return;
            if (ec) continue;
            const std::size_t index = records.size();
            records.emplace_back();
            const auto& script = index < scripts.size() ? scripts[index] : fallback;
            open_sockets.insert(socket.native_handle());
            workers.emplace_back([this, index, script, socket = std::move(socket)]() mutable {
                serve(index, script, std::move(socket));
            });
        }
    }

    void serve(std::size_t index, const StreamingScript& script, tcp::socket socket) {
        const int fd = socket.native_handle();
        record(index, "connected", [](auto&) {});
        run_connection(index, script, std::move(socket));
        {
            std::lock_guard lock(mutex);
            open_sockets.erase(fd);
        }
        record(index, "ended", [](auto& r) { r.ended = true; });
    }

    void run_connection(std::size_t index, const StreamingScript& script, tcp::socket socket) {
        if (!tls) return run_over(index, script, socket);
        beast::ssl_stream<tcp::socket> stream(std::move(socket), *tls);
        boost::system::error_code ec;
        stream.handshake(asio::ssl::stream_base::server, ec);
        if (ec) return;
        run_over(index, script, stream);
    }

    template <class Stream>
    void run_over(std::size_t index, const StreamingScript& script, Stream& socket) {
        boost::system::error_code ec;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(socket, buffer, request, ec);
        if (ec) return;
        record(index, "request", [&](auto& r) { r.target = std::string(request.target()); });

        if (script.upgrade_delay.count() > 0) {
            std::unique_lock lock(mutex);
            if (changed.wait_for(lock, script.upgrade_delay, [this] { return stopping; })) return;
        }
        if (script.upgrade == StreamingScript::Upgrade::NeverAnswer) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return stopping; });
            return;
        }
        if (script.upgrade == StreamingScript::Upgrade::Refuse) {
            http::response<http::string_body> response{static_cast<http::status>(script.refuse_status), request.version()};
            response.set(http::field::content_type, "text/plain");
            response.body() = "upgrade refused";
            response.keep_alive(false);
            response.prepare_payload();
            http::write(socket, response, ec);
            beast::get_lowest_layer(socket).shutdown(tcp::socket::shutdown_both, ec);
            return;
        }

        websocket::stream<Stream&> ws(socket);
        ws.accept(request, ec);
        if (ec) return;
        record(index, "upgraded", [](auto& r) { r.upgraded = true; });

        std::size_t next_step = 0;
        std::size_t frames = 0;
        // Runs the steps that are due; false once the connection is over.
        auto run_due_steps = [&]() -> bool {
            while (next_step < script.steps.size() && script.steps[next_step].after_frames <= frames) {
                const auto& step = script.steps[next_step++];
                switch (step.kind) {
                case StreamingStep::Kind::SendText:
                    ws.text(true);
                    ws.write(asio::buffer(step.text), ec);
                    if (ec) return false;
                    break;
                case StreamingStep::Kind::Close:
                    ws.close(step.close_code ? websocket::close_reason(*step.close_code) : websocket::close_reason(), ec);
                    return false;
                case StreamingStep::Kind::Drop:
                    beast::get_lowest_layer(ws).shutdown(tcp::socket::shutdown_both, ec);
                    beast::get_lowest_layer(ws).close(ec);
                    return false;
                }
            }
            return true;
        };
        if (!run_due_steps()) return;
        for (;;) {
            beast::flat_buffer message;
            ws.read(message, ec);
            if (ec) {
                if (ec == websocket::error::closed) {
                    const auto code = ws.reason().code;
                    record(index, "closed", [&](auto& r) {
                        r.client_closed = true;
                        if (code != websocket::close_code::none) r.client_close_code = static_cast<std::uint16_t>(code);
                    });
                }
                return;
            }
            auto data = beast::buffers_to_string(message.data());
            if (ws.got_text()) {
                record(index, "text", [&](auto& r) { r.texts.push_back(std::move(data)); });
            } else {
                ++frames;
                record(index, "frame", [&](auto& r) { r.frames.push_back(std::move(data)); });
            }
            if (!run_due_steps()) return;
        }
    }
};

FakeStreamingService::FakeStreamingService(std::vector<StreamingScript> scripts, StreamingScript fallback,
                                           std::optional<TestCertificate> tls)
    : state_(std::make_shared<State>()), tls_(tls.has_value()) {
    state_->scripts = std::move(scripts);
    state_->fallback = std::move(fallback);
    if (tls) {
        auto& context = state_->tls.emplace(asio::ssl::context::tls_server);
        context.use_certificate_chain(asio::buffer(tls->cert_pem));
        context.use_private_key(asio::buffer(tls->key_pem), asio::ssl::context::pem);
    }
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    port_ = state_->acceptor.local_endpoint().port();
    state_->listener = std::thread([state = state_.get()] { state->listen(); });
}

FakeStreamingService::~FakeStreamingService() { stop(); }

std::string FakeStreamingService::url(const std::string& path_and_query, const std::string& host) const {
    return (tls_ ? "wss://" : "ws://") + host + ":" + std::to_string(port_) + path_and_query;
}

std::vector<StreamingConnectionRecord> FakeStreamingService::connections() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

bool FakeStreamingService::wait_until(const std::function<bool(const std::vector<StreamingConnectionRecord>&)>& done,
                                      std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return done(state_->records); });
}

void FakeStreamingService::on_change(std::function<void(std::size_t, const std::string&)> observer) {
    std::lock_guard lock(state_->mutex);
    state_->observer = std::move(observer);
}

void FakeStreamingService::stop() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->stopping = true;
        for (int fd : state_->open_sockets) ::shutdown(fd, SHUT_RDWR);
    }
    state_->changed.notify_all();
    ::shutdown(state_->acceptor.native_handle(), SHUT_RDWR);
    if (state_->listener.joinable()) state_->listener.join();
    {
        std::lock_guard lock(state_->mutex);
        workers = std::move(state_->workers);
    }
    for (auto& worker : workers) worker.join();
    boost::system::error_code ignored;
    state_->acceptor.close(ignored);
}

std::string turn_json(const std::string& transcript, const std::vector<TurnWordTiming>& words,
                      std::optional<std::string> speaker) {
    core::Json message = {{"type", "Turn"}, {"transcript", transcript}, {"end_of_turn", true},
                          {"turn_is_formatted", true}, {"words", core::Json::array()}};
    for (const auto& word : words)
        message["words"].push_back({{"start", word.start_ms}, {"end", word.end_ms}, {"text", "w"}});
    message["speaker_label"] = speaker ? core::Json(*speaker) : core::Json(nullptr);
    return message.dump();
}

}  // namespace velmaris::testing
