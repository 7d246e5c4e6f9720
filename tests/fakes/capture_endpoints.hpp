// The two telemetry services on 127.0.0.1, each recording what it receives:
//   AnalyticsEndpoint: POST /i/v0/e/ (one JSON event per request) → 200 {"status":1};
//                      GET /__received → the bodies so far, as a JSON array
//   CrashEndpoint:     POST /api/<project>/envelope/ (one envelope) → 200 {"id":"<event id>"}
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/http_server.hpp"

namespace velmaris::fakes {

class AnalyticsEndpoint {
public:
    AnalyticsEndpoint();
    std::string host() const { return server_.base_url(); }
    // The bodies received, oldest first.
    std::vector<nlohmann::ordered_json> events() const;
    std::vector<ReceivedRequest> requests() const { return server_.requests(); }

private:
    HttpServer server_;
};

struct Envelope {
    nlohmann::ordered_json header;
    nlohmann::ordered_json item;
    nlohmann::ordered_json event;
    std::string auth;  // X-Sentry-Auth
};

class CrashEndpoint {
public:
    CrashEndpoint();
    // "http://<key>@127.0.0.1:<port>/42"
    std::string dsn() const;
    std::vector<Envelope> envelopes() const;
    std::size_t count() const { return server_.request_count(); }

private:
    HttpServer server_;
};

}  // namespace velmaris::fakes
