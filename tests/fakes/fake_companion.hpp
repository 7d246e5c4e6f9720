// A stand-in for the local companion service on 127.0.0.1: "/docs", the
// profile store ("/get-profile", "/save-profile", "/update-profile", JSON in
// and out) and "/health". A path can be given a scripted reply instead,
// to provoke error statuses and odd bodies.
//
//   fakes::FakeCompanion companion;          // a free port, or FakeCompanion(5167)
//   api::override_server_url_for_tests(companion.base_url());
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "fakes/http_server.hpp"

namespace velmaris::fakes {

class FakeCompanion {
public:
    explicit FakeCompanion(std::uint16_t port = 0);

    std::string base_url() const { return server_.base_url(); }
    std::vector<ReceivedRequest> requests() const { return server_.requests(); }

    // Every later request to `path` gets this reply.
    void script(const std::string& path, Reply reply);
    // A stored profile (the whole JSON object text the service answers with).
    void put_profile(const std::string& email, std::string profile_json);

private:
    Reply answer(const ReceivedRequest& request);

    mutable std::mutex mutex_;
    std::map<std::string, Reply> scripted_;
    std::map<std::string, std::string> profiles_;  // by e-mail
    HttpServer server_;
};

}  // namespace velmaris::fakes
