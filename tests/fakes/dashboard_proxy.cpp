/*
 * Serves canned release, milestone and issue lists through an HttpServer, unless a test has set a
 * reply for the exact request target. The server's handler calls answer(), which checks the
 * override map under the mutex first and only then picks built-in sample JSON by path. Overrides
 * are keyed by the full target including its query, so a test must repeat the client's query
 * string character for character.
 */
#include "fakes/dashboard_proxy.hpp"

namespace velmaris::testing {

FakeDashboardProxy::FakeDashboardProxy(std::uint16_t port)
    : server_([this](const fakes::ReceivedRequest& request) { return answer(request); }, port) {}

// Replacing an existing target's reply is allowed; the latest call wins.
void FakeDashboardProxy::set_reply(const std::string& target, fakes::Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[target] = std::move(reply);
}

// Overrides are looked up by exact target, so "/github/issues?state=closed&per_page=30" and the
// same target with "&labels=known-issue" are separate keys. A copy is returned, so one override
// answers every later matching request.
fakes::Reply FakeDashboardProxy::answer(const fakes::ReceivedRequest& request) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = replies_.find(request.target); it != replies_.end()) return it->second;
    }
    const auto path = request.path();
    // Checked after overrides, so an override can still answer a POST, while an unknown path with
    // any other method gets 405 rather than 404.
    if (request.method != "GET") return fakes::Reply::json(405, R"({"message":"Method Not Allowed"})");
    if (path == "/github/releases") return fakes::Reply::json(200, sample_releases());
    if (path == "/github/milestones") return fakes::Reply::json(200, sample_milestones());
    if (path == "/github/issues") {
        // A plain substring test: any target containing "state=closed" gets the closed list, and
        // every other target, including one with no state at all, gets the open list.
        const bool closed = request.target.find("state=closed") != std::string::npos;
        return fakes::Reply::json(200, sample_issues(closed ? "closed" : "open"));
    }
    return fakes::Reply::json(404, R"({"message":"Not Found"})");
}

std::string FakeDashboardProxy::sample_releases() {
    // The first release has a body with HTML details markup; the second has null name and
    // published_at and no draft, body or author members.
    return R"([{"id":201,"tag_name":"v1.5.19","name":"Velmaris 1.5.19","draft":false,)"
           R"("body":"## Fixes\n\n- Faster start <details><summary>More</summary>Longer notes</details>",)"
           R"("published_at":"2026-11-30T10:00:00Z","html_url":"https://github.com/velmaris/desktop/releases/tag/v1.5.19",)"
           R"("author":{"login":"maker"}},)"
           R"({"id":200,"tag_name":"v1.5.18","name":null,"published_at":null,)"
           R"("html_url":"https://github.com/velmaris/desktop/releases/tag/v1.5.18"}])";
}

std::string FakeDashboardProxy::sample_milestones() {
    // The second milestone has no number or due_on and a null description.
    return R"([{"id":31,"number":4,"title":"1.6","description":"Next minor release","state":"open",)"
           R"("open_issues":3,"closed_issues":9,"due_on":"2027-01-15T08:00:00Z",)"
           R"("html_url":"https://github.com/velmaris/desktop/milestone/4"},)"
           R"({"id":30,"title":"1.5","description":null,"state":"closed","open_issues":0,"closed_issues":21,)"
           R"("html_url":"https://github.com/velmaris/desktop/milestone/3"}])";
}

std::string FakeDashboardProxy::sample_issues(const std::string& state) {
    // The closed list holds one issue with a null body; the open list holds one issue whose body
    // carries script markup and two labels, and one with no body and an empty label list.
    if (state == "closed")
        return R"([{"id":9001,"number":88,"title":"Tray icon missing on GNOME","body":null,"state":"closed",)"
               R"("labels":[{"id":1,"name":"known-issue","color":"d73a4a"}],"created_at":"2026-10-02T12:00:00Z",)"
               R"("html_url":"https://github.com/velmaris/desktop/issues/88","comments":4}])";
    return R"([{"id":9002,"number":97,"title":"Echo with some headsets","body":"<script>alert(1)</script>Use the mic of the headset.",)"
           R"("state":"open","labels":[{"name":"known-issue","color":"d73a4a"},{"name":"audio","color":"0e8a16"}],)"
           R"("created_at":"2026-11-20T09:00:00Z","html_url":"https://github.com/velmaris/desktop/issues/97"},)"
           R"({"id":9003,"number":99,"title":"Slow first summary","state":"open","labels":[],)"
           R"("created_at":"2026-12-01T09:00:00Z","html_url":"https://github.com/velmaris/desktop/issues/99"}])";
}

}  // namespace velmaris::testing
