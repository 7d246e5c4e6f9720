#include "fakes/dictation_service.hpp"

#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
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
using Trigger = DictationReaction::Trigger;
using Action = DictationReaction::Action;

std::optional<Trigger> trigger_named(const std::string& name) {
    if (name == "upgrade") return Trigger::Upgrade;
    if (name == "start") return Trigger::Start;
    if (name == "frames") return Trigger::Frames;
    if (name == "finalize") return Trigger::Finalize;
    if (name == "cancel") return Trigger::Cancel;
    return std::nullopt;
}
}  // namespace

std::string corrected_json(const std::string& text, const std::string& raw) {
    return core::Json{{"type", "corrected"}, {"text", text}, {"raw", raw}, {"latency_ms", {{"stt", 120}, {"cleanup", 30}}}}
        .dump();
}

DictationScript DictationScript::standard(const std::string& corrected) {
    DictationScript script;
    script.on(Trigger::Start, R"({"type":"started"})");
    script.on(Trigger::Finalize, corrected_json(corrected));
    return script;
}

DictationScript& DictationScript::on(Trigger trigger, std::string text, std::size_t nth, std::chrono::milliseconds delay) {
    reactions.push_back({trigger, nth, Action::Send, std::move(text), std::nullopt, delay});
    return *this;
}

DictationScript& DictationScript::close_on(Trigger trigger, std::optional<std::uint16_t> code, std::size_t nth) {
    reactions.push_back({trigger, nth, Action::Close, {}, code, {}});
    return *this;
}

DictationScript& DictationScript::drop_on(Trigger trigger, std::size_t nth) {
    reactions.push_back({trigger, nth, Action::Drop, {}, std::nullopt, {}});
    return *this;
}

DictationScript DictationScript::from_json(const core::Json& value) {
    DictationScript script;
    const auto upgrade = value.value("upgrade", std::string("accept"));
    if (upgrade == "refuse") script = refuse(value.value("status", 401u));
    else if (upgrade == "never_answer") script = never_answer();
    if (value.contains("corrected") && value["corrected"].is_string())
        script = standard(value["corrected"].get<std::string>());
    for (const auto& r : value.value("reactions", core::Json::array())) {
        const auto trigger = trigger_named(r.value("on", std::string("start")));
        if (!trigger) continue;
        const auto nth = r.value("nth", std::size_t{0});
        if (r.contains("send"))
            script.on(*trigger, r["send"].get<std::string>(), nth, std::chrono::milliseconds(r.value("delay_ms", 0)));
        else if (r.contains("close"))
            script.close_on(*trigger, r["close"].is_null() ? std::nullopt : std::optional<std::uint16_t>(r["close"].get<std::uint16_t>()), nth);
        else if (r.contains("drop"))
            script.drop_on(*trigger, nth);
    }
    return script;
}

struct FakeDictationService::State {
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::vector<DictationScript> scripts;
    DictationScript fallback;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<DictationConnectionRecord> records;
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

    bool wait_or_stop(std::chrono::milliseconds delay) {
        if (delay.count() <= 0) return true;
        std::unique_lock lock(mutex);
        return !changed.wait_for(lock, delay, [this] { return stopping; });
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
                const int fd = socket.native_handle();
                serve(index, script, socket);
                {
                    std::lock_guard inner(mutex);
                    open_sockets.erase(fd);
                }
                record(index, "ended", [](auto& r) { r.ended = true; });
            });
        }
    }

    void serve(std::size_t index, const DictationScript& script, tcp::socket& socket) {
        boost::system::error_code ec;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(socket, buffer, request, ec);
        if (ec) return;
        record(index, "request", [&](auto& r) { r.target = std::string(request.target()); });
        if (script.upgrade == DictationScript::Upgrade::NeverAnswer) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return stopping; });
            return;
        }
        if (script.upgrade == DictationScript::Upgrade::Refuse) {
            http::response<http::string_body> response{static_cast<http::status>(script.refuse_status), request.version()};
            response.body() = "refused";
            response.keep_alive(false);
            response.prepare_payload();
            http::write(socket, response, ec);
            socket.shutdown(tcp::socket::shutdown_both, ec);
            return;
        }
        websocket::stream<tcp::socket&> ws(socket);
        ws.accept(request, ec);
        if (ec) return;
        record(index, "upgraded", [](auto& r) { r.upgraded = true; });

        std::size_t starts = 0, frames = 0, finalizes = 0, cancels = 0;
        // Runs the reactions to one trigger; false once the connection is over.
        auto react = [&](Trigger trigger, std::size_t count) -> bool {
            for (const auto& r : script.reactions) {
                if (r.on != trigger) continue;
                if (trigger == Trigger::Frames && r.nth != count) continue;
                if (trigger != Trigger::Frames && r.nth != 0 && r.nth != count) continue;
                if (!wait_or_stop(r.delay)) return false;
                switch (r.action) {
                case Action::Send:
                    ws.text(true);
                    ws.write(asio::buffer(r.text), ec);
                    if (ec) return false;
                    break;
                case Action::Close:
                    ws.close(r.close_code ? websocket::close_reason(*r.close_code) : websocket::close_reason(), ec);
                    return false;
                case Action::Drop:
                    socket.shutdown(tcp::socket::shutdown_both, ec);
                    socket.close(ec);
                    return false;
                }
            }
            return true;
        };
        if (!react(Trigger::Upgrade, 1)) return;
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
            if (!ws.got_text()) {
                ++frames;
                record(index, "frame", [&](auto& r) {
                    r.frame_sizes.push_back(data.size());
                    r.audio_bytes += data.size();
                    r.audio += data;
                    r.log.push_back("binary:" + std::to_string(data.size()));
                });
                if (!react(Trigger::Frames, frames)) return;
                continue;
            }
            record(index, "text", [&](auto& r) {
                r.texts.push_back(data);
                r.log.push_back("text:" + data);
            });
            std::optional<Trigger> trigger;
            std::size_t count = 1;
            if (data == R"({"type":"finalize"})") {
                trigger = Trigger::Finalize;
                count = ++finalizes;
            } else if (data == R"({"type":"cancel"})") {
                trigger = Trigger::Cancel;
                count = ++cancels;
            }
            else {
                auto parsed = core::Json::parse(data, nullptr, false);
                if (!parsed.is_discarded() && parsed.value("type", std::string()) == "start") {
                    trigger = Trigger::Start;
                    count = ++starts;
                }
            }
            if (trigger && !react(*trigger, count)) return;
        }
    }
};

FakeDictationService::FakeDictationService(std::vector<DictationScript> scripts, DictationScript fallback)
    : state_(std::make_shared<State>()) {
    state_->scripts = std::move(scripts);
    state_->fallback = std::move(fallback);
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    port_ = state_->acceptor.local_endpoint().port();
    state_->listener = std::thread([state = state_.get()] { state->listen(); });
}

FakeDictationService::~FakeDictationService() { stop(); }

std::string FakeDictationService::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<DictationConnectionRecord> FakeDictationService::connections() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

bool FakeDictationService::wait_until(
    const std::function<bool(const std::vector<DictationConnectionRecord>&)>& done,
    std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return done(state_->records); });
}

void FakeDictationService::on_change(std::function<void(std::size_t, const std::string&)> observer) {
    std::lock_guard lock(state_->mutex);
    state_->observer = std::move(observer);
}

void FakeDictationService::stop() {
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

}  // namespace velmaris::testing
