/*
 * Runs two fake telemetry servers, each an HttpServer built around a handler lambda that only
 * picks the reply. What arrived is read back from server_.requests() and parsed again on every
 * call, so events() and envelopes() always reflect everything received so far.
 */
#include "fakes/capture_endpoints.hpp"

#include <sstream>

namespace velmaris::fakes {

AnalyticsEndpoint::AnalyticsEndpoint()
    : server_([this](const ReceivedRequest& r) {
          // Each request reaches the handler only to pick its reply; the record of what arrived is
          // read back later through server_.requests(), and each reader parses it again.
          if (r.method == "GET" && r.path() == "/__received") {
              nlohmann::ordered_json all = nlohmann::ordered_json::array();
              // A GET to /__received is itself recorded, but events() only picks the event path,
              // so it never shows up in its own answer.
              for (auto& event : events()) all.push_back(std::move(event));
              return Reply::json(200, all.dump());
          }
          // Any other request still gets recorded even though it gets a 404.
          if (r.method != "POST" || r.path() != "/i/v0/e/") return Reply::json(404, "{}");
          return Reply::json(200, R"({"status":1})");
      }) {}

std::vector<nlohmann::ordered_json> AnalyticsEndpoint::events() const {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& r : server_.requests())
        if (r.path() == "/i/v0/e/") out.push_back(nlohmann::ordered_json::parse(r.body));
    return out;
}

CrashEndpoint::CrashEndpoint()
    : server_([](const ReceivedRequest& r) {
          // The page's browser SDK posts across origins (auth in the query string).
          auto reply = [](Reply answer) {
              answer.headers.emplace_back("Access-Control-Allow-Origin", "*");
              answer.headers.emplace_back("Access-Control-Allow-Headers", "content-type");
              return answer;
          };
          if (r.method == "OPTIONS") return reply(Reply{.status = 204});
          if (r.method != "POST" || r.path().find("/envelope/") == std::string::npos) return Reply::json(404, "{}");
          // The first line of the body is the envelope header. This parse does not throw, so bad
          // JSON gives a non-object and the id becomes empty. A body with no newline is parsed
          // whole.
          const auto header = nlohmann::json::parse(r.body.substr(0, r.body.find('\n')), nullptr, false);
          const std::string id = header.is_object() ? header.value("event_id", "") : "";
          return reply(Reply::json(200, R"({"id":")" + id + R"("})"));
      }) {}

std::string CrashEndpoint::dsn() const {
    return "http://0123456789abcdef0123456789abcdef@127.0.0.1:" + std::to_string(server_.port()) + "/42";
}

// Every POST is split into its first three lines, including POSTs that got a 404. Each line is
// parsed with the throwing parse, so a body with fewer than three JSON lines throws. auth is empty
// when the header is missing.
std::vector<Envelope> CrashEndpoint::envelopes() const {
    std::vector<Envelope> out;
    for (const auto& r : server_.requests()) {
        if (r.method != "POST") continue;
        std::istringstream lines(r.body);
        std::string header, item, event;
        std::getline(lines, header);
        std::getline(lines, item);
        std::getline(lines, event);
        out.push_back({nlohmann::ordered_json::parse(header), nlohmann::ordered_json::parse(item),
                       nlohmann::ordered_json::parse(event), r.header("X-Sentry-Auth").value_or("")});
    }
    return out;
}

}  // namespace velmaris::fakes
