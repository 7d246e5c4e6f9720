/*
 * Fakes the local companion service over an HttpServer, keeping profiles in memory keyed by
 * e-mail. answer() holds the mutex for the whole request, so scripted replies, stored profiles and
 * the built-in answers are read and changed consistently with script() and put_profile(). Scripted
 * replies win over everything by path; /docs and /health answer any method, while the profile
 * endpoints need a POST whose body is a JSON object with a string email, or they get 400.
 */
#include "fakes/fake_companion.hpp"

#include <nlohmann/json.hpp>

namespace velmaris::fakes {
namespace {
// created_at and updated_at are always this fixed stamp, so saved profiles compare equal across
// runs.
constexpr const char* kStamp = "2026-01-01T00:00:00Z";
}

FakeCompanion::FakeCompanion(std::uint16_t port)
    : server_([this](const ReceivedRequest& request) { return answer(request); }, port) {}

void FakeCompanion::script(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    scripted_[path] = std::move(reply);
}

void FakeCompanion::put_profile(const std::string& email, std::string profile_json) {
    std::lock_guard lock(mutex_);
    profiles_[email] = std::move(profile_json);
}

Reply FakeCompanion::answer(const ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    // Matched on request.path(), so a scripted reply overrides even /docs, /health and the profile
    // endpoints.
    if (auto found = scripted_.find(request.path()); found != scripted_.end()) return found->second;
    if (request.path() == "/docs") return Reply::text(200, "<html>docs</html>");
    if (request.path() == "/health") return Reply::json(200, R"({"status":"ok","version":"1.0.0"})");
    // Parsed without exceptions; a body that is not JSON becomes discarded and fails the object
    // check below.
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (request.method != "POST" || !body.is_object() || !body.contains("email") || !body["email"].is_string())
        return Reply::text(400, "bad request");
    const auto email = body["email"].get<std::string>();
    if (request.path() == "/get-profile") {
        const auto found = profiles_.find(email);
        if (found == profiles_.end()) return Reply::text(404, "no such profile");
        return Reply::json(200, found->second);
    }
    if (request.path() == "/save-profile") {
        // ordered_json keeps this key order in the stored text. The id is taken from the body or
        // left empty, and the other fields are null; saving an existing e-mail overwrites that
        // profile.
        nlohmann::ordered_json profile{{"id", body.value("id", "")}, {"email", email},     {"name", nullptr},
                                       {"company", nullptr},          {"position", nullptr}, {"created_at", kStamp},
                                       {"updated_at", kStamp}};
        profiles_[email] = profile.dump();
        return Reply::json(200, R"({"status":"saved"})");
    }
    if (request.path() == "/update-profile") {
        const auto found = profiles_.find(email);
        if (found == profiles_.end()) return Reply::text(404, "no such profile");
        // Throws if put_profile stored text that is not JSON.
        auto profile = nlohmann::ordered_json::parse(found->second);
        // A missing company or position is stored as an empty string, not kept unchanged;
        // updated_at keeps the fixed stamp.
        profile["company"] = body.value("company", "");
        profile["position"] = body.value("position", "");
        found->second = profile.dump();
        return Reply::json(200, R"({"status":"updated"})");
    }
    return Reply::text(404, "not found");
}

}  // namespace velmaris::fakes
