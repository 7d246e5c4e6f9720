// The dashboard proxy on 127.0.0.1: answers GET /github/releases,
// /github/milestones and /github/issues?state=…&per_page=30[&labels=…] with
// GitHub-shaped JSON (extra members included, as GitHub sends them). Each
// path's answer can be replaced by any reply (status, body, delay); every
// request is kept.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/http_server.hpp"

namespace velmaris::testing {

class FakeDashboardProxy {
public:
    explicit FakeDashboardProxy(std::uint16_t port = 0);

    std::string base_url() const { return server_.base_url(); }
    // The reply for a path and query exactly as the client sends it
    // ("/github/issues?state=closed&per_page=30&labels=known-issue").
    void set_reply(const std::string& target, fakes::Reply reply);
    std::vector<fakes::ReceivedRequest> requests() const { return server_.requests(); }
    void wait() { server_.wait(); }

    // The built-in answers: two releases, one milestone, open and closed known issues.
    static std::string sample_releases();
    static std::string sample_milestones();
    static std::string sample_issues(const std::string& state);

private:
    fakes::Reply answer(const fakes::ReceivedRequest& request);

    mutable std::mutex mutex_;
    std::map<std::string, fakes::Reply> replies_;
    fakes::HttpServer server_;
};

}  // namespace velmaris::testing
