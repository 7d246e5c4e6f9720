/*
 * Serves one HttpServer whose handler is answer(). By default answer() matches the method and path
 * against a fixed set of routes. The stored replies it hands back are set from other threads
 * through setters, all guarded by lock_. Once platform_ is set, every request goes to
 * platform_answer instead.
 */
#include "fakes/cloud_api.hpp"

#include <cctype>

#include <nlohmann/json.hpp>

namespace velmaris::fakes {

CloudApi::CloudApi() : server_([this](const ReceivedRequest& r) { return answer(r); }) {}

void CloudApi::set_pull_batch(std::string json) {
    std::lock_guard guard(lock_);
    pull_batch_ = std::move(json);
}

void CloudApi::set_push_reply(Reply reply) {
    std::lock_guard guard(lock_);
    push_reply_ = std::move(reply);
}

void CloudApi::set_summarize_reply(Reply reply) {
    std::lock_guard guard(lock_);
    summarize_reply_ = std::move(reply);
}

Reply CloudApi::answer(const ReceivedRequest& request) {
    {
        std::lock_guard guard(lock_);
        // platform_answer runs with lock_ held, and std::mutex is not recursive, so it must not
        // take lock_ again.
        if (platform_) return platform_answer(request);
    }
    const auto path = request.path();
    // Stored replies are copied out under the lock, so a setter running at the same time cannot
    // tear them.
    if (request.method == "POST" && path == "/api/v1/sync/push") {
        std::lock_guard guard(lock_);
        return push_reply_;
    }
    if (request.method == "POST" && path.rfind("/api/v1/meetings/", 0) == 0 && path.ends_with("/summarize")) {
        std::lock_guard guard(lock_);
        return summarize_reply_;
    }
    // The pull route matches any method, not just GET.
    if (path == "/api/v1/sync/pull") {
        std::lock_guard guard(lock_);
        return Reply::json(200, pull_batch_);
    }
    if (path.rfind("/echo", 0) == 0) {
        nlohmann::ordered_json headers = nlohmann::ordered_json::object();
        for (const auto& [name, value] : request.headers) {
            std::string lower = name;
            // Names are lower-cased, so headers that differ only in case collapse to the last one.
            for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            headers[lower] = value;
        }
        nlohmann::ordered_json echo{{"method", request.method}, {"path", request.target}, {"headers", headers},
                                    {"body", request.body}};
        return Reply::json(200, echo.dump());
    }
    if (path.rfind("/status/", 0) == 0) {
        // Reads the number after the 8 characters of "/status/", so /status/503 answers 503. A
        // part that is not a number makes stoi throw.
        const int status = std::stoi(path.substr(8));
        if (status == 204) return Reply{.status = 204};
        return Reply::json(status, R"({"error":"status )" + std::to_string(status) + R"("})");
    }
    if (path == "/hang") return Reply{.delay = std::chrono::hours(1)};
    if (path == "/redirect") {
        const auto at = request.target.find("to=");
        // Takes everything after the first "to=" in the raw target, without decoding. For example,
        // /redirect?to=/echo?x=1 sends Location /echo?x=1.
        const std::string to = at == std::string::npos ? "/echo" : request.target.substr(at + 3);
        return Reply{.status = 302, .headers = {{"Location", to}}, .body = ""};
    }
    return Reply::json(404, R"({"error":"not found"})");
}

}  // namespace velmaris::fakes
