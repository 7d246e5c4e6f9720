/*
 * Turns crash events into Sentry-style envelopes and delivers them from a background thread.
 * capture copies the client's breadcrumbs onto the event, runs before_send and builds the envelope
 * text. It then puts the envelope on a queue that the Delivery thread drains, with the lock
 * released during each send. close marks the queue as closing, waits up to the shutdown time-out
 * for it to drain and drops whatever remains. parse_dsn splits the DSN text into the parts used
 * for the envelope address and auth header, and a client is built only from a DSN it accepts.
 */
#include "telemetry/crash_report_client.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/uuid.hpp"
#include "database/models.hpp"

namespace velmaris::telemetry {
namespace {

constexpr const char* kTarget = "app_lib::telemetry::crash_report_client";
constexpr std::size_t kMaxBreadcrumbs = 100;

// Empty text is rejected, so an empty key or project id fails the DSN.
bool all_of(std::string_view text, bool (*accept)(char)) {
    if (text.empty()) return false;
    for (char c : text)
        if (!accept(c)) return false;
    return true;
}

core::Json breadcrumb_json(const CrashBreadcrumb& crumb) {
    return core::Json{{"type", crumb.type},   {"category", crumb.category}, {"message", crumb.message},
                      {"data", crumb.data},   {"level", crumb.level},       {"timestamp", crumb.timestamp}};
}

core::Json event_json(const CrashEvent& event, const CrashClientOptions& options, std::string_view event_id,
                      std::string_view now) {
    core::Json out = core::Json::object();
    out["event_id"] = event_id;
    out["timestamp"] = now;
    out["platform"] = "native";
    out["level"] = event.level;
    // The message goes under formatted. The exception and user keys appear only when set, while
    // tags, extra and breadcrumbs are always written, even when empty.
    if (event.message) out["message"] = core::Json{{"formatted", *event.message}};
    if (!event.exceptions.empty()) {
        core::Json values = core::Json::array();
        for (const auto& e : event.exceptions) {
            core::Json one{{"type", e.type}};
            if (e.value) one["value"] = *e.value;
            values.push_back(std::move(one));
        }
        out["exception"] = core::Json{{"values", std::move(values)}};
    }
    out["release"] = options.release;
    out["environment"] = options.environment;
    core::Json tags = core::Json::object();
    for (const auto& [key, value] : event.tags) tags[key] = value;
    out["tags"] = std::move(tags);
    out["extra"] = event.extra;
    if (event.user) {
        core::Json user = core::Json::object();
        if (event.user->id) user["id"] = *event.user->id;
        if (event.user->email) user["email"] = *event.user->email;
        if (event.user->username) user["username"] = *event.user->username;
        if (event.user->ip_address) user["ip_address"] = *event.user->ip_address;
        out["user"] = std::move(user);
    }
    core::Json crumbs = core::Json::array();
    for (const auto& crumb : event.breadcrumbs) crumbs.push_back(breadcrumb_json(crumb));
    out["breadcrumbs"] = core::Json{{"values", std::move(crumbs)}};
    return out;
}

// The delivery queue, shared with the sending thread so that a send still
// under way when the client closes can finish on its own.
struct Delivery {
    explicit Delivery(EnvelopeTransport t) : transport(std::move(t)) {}
    EnvelopeTransport transport;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<EnvelopePost> waiting;
    bool closing = false;
    bool sending = false;

    // After closing is set, the thread keeps taking posts until the queue is empty and then exits.
    // close clears the queue after its time-out, which ends the loop.
    static void run(const std::shared_ptr<Delivery>& self) {
        std::unique_lock guard(self->lock);
        for (;;) {
            self->wake.wait(guard, [&] { return self->closing || !self->waiting.empty(); });
            if (self->waiting.empty()) break;
            auto post = std::move(self->waiting.front());
            self->waiting.pop_front();
            self->sending = true;
            // The lock is released during the send, so capture and close are not blocked by a slow
            // transport. The sending flag tells close that a post is still in flight.
            guard.unlock();
            if (auto sent = self->transport(post); !sent)
                core::log::warn(kTarget, "Crash report not delivered: {}", sent.error().message);
            guard.lock();
            self->sending = false;
            // Each finished send wakes close to check again whether the queue has drained.
            self->drained.notify_all();
        }
        self->drained.notify_all();
    }
};

class EnvelopeClient final : public CrashReportClient {
public:
    EnvelopeClient(Dsn dsn, CrashClientOptions options, EnvelopeTransport transport)
        : dsn_(std::move(dsn)), options_(std::move(options)),
          delivery_(std::make_shared<Delivery>(std::move(transport))) {
        // The thread holds its own shared pointer, so Delivery outlives the client while a send
        // finishes.
        std::thread([delivery = delivery_] { Delivery::run(delivery); }).detach();
    }
    ~EnvelopeClient() override { close(); }

    void add_breadcrumb(CrashBreadcrumb breadcrumb) override {
        std::lock_guard guard(scope_lock_);
        breadcrumbs_.push_back(std::move(breadcrumb));
        // Oldest first out: the 101st breadcrumb pushes out the first, keeping at most 100.
        if (breadcrumbs_.size() > kMaxBreadcrumbs) breadcrumbs_.pop_front();
    }

    void capture(CrashEvent event) override {
        {
            std::lock_guard guard(scope_lock_);
            // Any breadcrumbs already on the event are replaced by the client's current list.
            event.breadcrumbs.assign(breadcrumbs_.begin(), breadcrumbs_.end());
        }
        if (options_.before_send) {
            auto kept = options_.before_send(std::move(event));
            // A before_send that returns nothing drops the event.
            if (!kept) return;
            event = std::move(*kept);
        }
        std::string id = core::new_uuid_v4();
        // Hyphens are removed from the random identifier before it is used as the event id.
        std::erase(id, '-');
        const auto now = database::DateTimeUtc::now().to_json_text();
        EnvelopePost post{dsn_.envelope_url(),
                          {{"Content-Type", "application/x-sentry-envelope"}, {"X-Sentry-Auth", dsn_.auth_header()}},
                          envelope_text(dsn_, options_.dsn, event, options_, id, now)};
        // The envelope is built before the delivery lock is taken. Events captured after close are
        // dropped.
        std::lock_guard guard(delivery_->lock);
        if (delivery_->closing) return;
        delivery_->waiting.push_back(std::move(post));
        delivery_->wake.notify_all();
    }

    void close() override {
        std::unique_lock guard(delivery_->lock);
        // A second call, such as the destructor after an explicit close, returns at once.
        if (delivery_->closing) return;
        delivery_->closing = true;
        delivery_->wake.notify_all();
        // Envelopes still waiting get the shutdown time-out to leave.
        delivery_->drained.wait_for(guard, options_.shutdown_timeout,
                                    [&] { return delivery_->waiting.empty() && !delivery_->sending; });
        // Posts not yet taken by the thread are dropped; a send already under way still finishes
        // on the thread.
        delivery_->waiting.clear();
    }

private:
    Dsn dsn_;
    CrashClientOptions options_;
    std::mutex scope_lock_;
    std::deque<CrashBreadcrumb> breadcrumbs_;
    std::shared_ptr<Delivery> delivery_;
};

}  // namespace

std::string Dsn::envelope_url() const { return fmt::format("{}://{}/api/{}/envelope/", scheme, host, project_id); }

std::string Dsn::auth_header() const {
    return fmt::format("Sentry sentry_version=7, sentry_key={}, sentry_client=velmaris-native/1.5.19", public_key);
}

core::Result<Dsn> parse_dsn(std::string_view text) {
    const auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) return core::fail("invalid DSN: no scheme");
    Dsn dsn;
    dsn.scheme = std::string(text.substr(0, scheme_end));
    if (dsn.scheme != "https" && dsn.scheme != "http") return core::fail("invalid DSN: unsupported scheme");
    auto rest = text.substr(scheme_end + 3);
    const auto at = rest.find('@');
    // The key is the text before '@' and must be letters and digits only, so a key:secret pair is
    // rejected at the colon.
    if (at == std::string_view::npos || at == 0) return core::fail("invalid DSN: no public key");
    dsn.public_key = std::string(rest.substr(0, at));
    if (!all_of(dsn.public_key, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        return core::fail("invalid DSN: malformed public key");
    rest = rest.substr(at + 1);
    // Host and project id split at the last '/'. The text h/p/42 gives host h/p, which the check
    // below rejects, and an empty project id fails the digit check.
    const auto slash = rest.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return core::fail("invalid DSN: no project id");
    dsn.host = std::string(rest.substr(0, slash));
    dsn.project_id = std::string(rest.substr(slash + 1));
    if (dsn.host.find('/') != std::string::npos) return core::fail("invalid DSN: unexpected path");
    if (!all_of(dsn.project_id, [](char c) { return c >= '0' && c <= '9'; }))
        return core::fail("invalid DSN: malformed project id");
    return dsn;
}

std::string envelope_text(const Dsn&, std::string_view dsn_text, const CrashEvent& event,
                          const CrashClientOptions& options, std::string_view event_id, std::string_view now) {
    const std::string payload = core::to_compact_text(event_json(event, options, event_id, now));
    const core::Json header{{"event_id", event_id}, {"dsn", dsn_text}, {"sent_at", now}};
    // length is the byte size of the compact payload text, which follows the header and item
    // lines, each ended by a newline.
    const core::Json item{{"type", "event"}, {"length", payload.size()}};
    return core::to_compact_text(header) + "\n" + core::to_compact_text(item) + "\n" + payload;
}

core::Result<std::shared_ptr<CrashReportClient>> make_crash_report_client(CrashClientOptions options) {
    // Another transport can be passed to the overload below.
    return make_crash_report_client(std::move(options), http_envelope_transport());
}

core::Result<std::shared_ptr<CrashReportClient>> make_crash_report_client(CrashClientOptions options,
                                                                          EnvelopeTransport transport) {
    auto dsn = parse_dsn(options.dsn);
    // A DSN error is returned unchanged, and no delivery thread is started.
    if (!dsn) return core::fail(std::move(dsn).error());
    return std::shared_ptr<CrashReportClient>(
        std::make_shared<EnvelopeClient>(std::move(*dsn), std::move(options), std::move(transport)));
}

}  // namespace velmaris::telemetry
