// The account platform and the stateful cloud API of the fake (see
// cloud_api.hpp). Called with lock_ held.
#include <algorithm>

#include "fakes/cloud_api.hpp"
#include "fakes/cloud_api_replies.hpp"

namespace velmaris::fakes {
namespace {

using Json = nlohmann::json;

using cloud_replies::json_reply;
using cloud_replies::with_cors;

// Wraps one error in the "errors" array shape used by the auth endpoints, as opposed to the
// "detail" shape of /api/v1.
Reply errors_reply(int status, const std::string& code, const std::string& detail) {
    return json_reply(status, {{"errors", Json::array({{{"code", code}, {"detail", detail}}})}});
}

// Parses without throwing; an empty or malformed body becomes an empty object, so later .value()
// lookups fall back to their defaults.
Json body_of(const ReceivedRequest& request) {
    auto body = Json::parse(request.body, nullptr, false);
    return body.is_discarded() ? Json::object() : body;
}

// Answer for the system-prompt route whenever the user has not set a prompt of their own, or has
// deleted it.
constexpr const char* kDefaultSystemPrompt =
    "You are a helpful assistant that answers questions about the user's meetings from their notes and transcripts.";

}  // namespace

// Takes lock_ itself, unlike the request handlers. The meetings, pull pages, prompts and
// transcripts lists are replaced outright, while users and profiles are added or overwritten by
// key. Users missing optional fields get defaults, and role_id stays unset unless given.
void CloudApi::enable_platform(Json seed) {
    std::lock_guard guard(lock_);
    platform_ = true;
    api_key_ = seed.value("api_key", "");
    token_lifetime_secs_ = seed.value("token_lifetime_secs", 3600);
    // The streaming port changes only when the seed names one, so a later call without it keeps
    // the earlier port.
    if (seed.contains("streaming_port")) streaming_port_ = seed.at("streaming_port").get<std::uint16_t>();
    for (const auto& u : seed.value("users", Json::array()))
        users_[u.at("email")] = PlatformUser{u.at("email"), u.value("password", ""), u.value("id", "1"),
                                              u.value("unique_id", "u-1"), u.value("name", ""),
                                              u.value("confirmed", true),
                                              u.contains("role_id") ? std::optional<int>(u.at("role_id").get<int>())
                                                                    : std::nullopt};
    cloud_meetings_ = seed.value("meetings", Json::array());
    pull_pages_ = seed.value("pull_pages", Json::array());
    prompts_ = seed.value("prompts", Json::array());
    transcripts_ = seed.value("transcripts", Json::array());
    const auto profiles = seed.value("profiles", Json::object());
    for (const auto& [id, payload] : profiles.items()) profiles_[id] = payload;
    seed_dictation(seed.value("dictation", Json::object()));
}

// Locking entry point for tests; state_json itself does not lock, so the /__fake/state route can
// call it while lock_ is already held.
Json CloudApi::platform_state() const {
    std::lock_guard guard(lock_);
    return state_json();
}

// Gathers everything a test inspects: pushed bodies, profiles, refresh count, diagnostics, stored
// meetings, the request log and the dictation records.
Json CloudApi::state_json() const {
    Json profiles = Json::object();
    for (const auto& [id, payload] : profiles_) profiles[id] = payload;
    return {{"pushes", pushes_},           {"profiles", profiles}, {"renewals", renewals_},
            {"diagnostics", diagnostics_}, {"meetings", cloud_meetings_}, {"requests", events_},
            {"dictation", dictation_state()}};
}

// Strips the 7-character "Bearer " prefix and maps the token to an e-mail. Only access tokens are
// looked up, so after /__fake/expire-tokens every bearer call fails while refresh tokens still
// work.
std::optional<std::string> CloudApi::bearer_user(const ReceivedRequest& request) const {
    const auto header = request.header("Authorization").value_or("");
    if (!header.starts_with("Bearer ")) return std::nullopt;
    const auto found = access_tokens_.find(header.substr(7));
    if (found == access_tokens_.end()) return std::nullopt;
    return found->second;
}

// uid repeats the e-mail, and confirmed_at is a fixed timestamp or null. role_id appears only when
// set. with_profile adds the payload stored under unique_id, or null when none was saved.
Json CloudApi::user_document(const PlatformUser& user, bool with_profile) const {
    Json attributes = {{"id", user.id},       {"unique_id", user.unique_id}, {"email", user.email},
                       {"name", user.name},   {"uid", user.email},
                       {"confirmed_at", user.confirmed ? Json("2026-01-01T00:00:00Z") : Json(nullptr)}};
    if (user.role_id) attributes["role_id"] = *user.role_id;
    if (with_profile) {
        const auto found = profiles_.find(user.unique_id);
        attributes["user_profile"] = {{"payload", found == profiles_.end() ? Json(nullptr) : found->second}};
    }
    return {{"data", {{"id", user.id}, {"type", "users"}, {"attributes", attributes}}}, {"meta", Json::object()}};
}

// Access and refresh tokens share one counter value; for example, a counter of 4 yields
// fake-access-4 and fake-refresh-4. Earlier tokens for the same user stay valid.
Json CloudApi::grant_for(const std::string& email) {
    const auto n = std::to_string(next_token_++);
    const std::string access = "fake-access-" + n;
    const std::string refresh = "fake-refresh-" + n;
    access_tokens_[access] = email;
    refresh_tokens_[refresh] = email;
    return {{"access_token", access}, {"refresh_token", refresh}, {"expires_in", token_lifetime_secs_}};
}

// Order matters here. OPTIONS preflights are answered first, even when offline, and the /__fake
// control routes come before the offline check so a test can switch offline mode back off. Only
// requests past these checks are logged in events_.
Reply CloudApi::platform_answer(const ReceivedRequest& request) {
    const auto path = request.path();
    if (request.method == "OPTIONS") return with_cors(Reply{.status = 204});
    if (path == "/__fake/state") return json_reply(200, state_json());
    if (path == "/__fake/expire-tokens") {
        access_tokens_.clear();
        return json_reply(200, Json::object());
    }
    if (path == "/__fake/offline") {
        // A body without "offline" turns offline mode on.
        offline_ = body_of(request).value("offline", true);
        return json_reply(200, Json::object());
    }
    // drop asks the server side to give no HTTP reply at all, so the client sees a network
    // failure.
    if (offline_) return Reply{.drop = true};
    // Live transcription is another service behind the same address.
    if (streaming_port_ && path.starts_with("/api/v1/meetings/") && path.ends_with("/transcribe/stream")) {
        // Logged as 101 because the connection is handed to the streaming service rather than
        // answered here.
        events_.push_back({{"method", request.method}, {"path", path}, {"status", 101}});
        return Reply{.tunnel_port = streaming_port_};
    }
    // Paths under /api/v1/ take the bearer-token API, /health answers without any key, and
    // everything else goes to the API-key-guarded auth routes.
    Reply reply = path.starts_with("/api/v1/") ? api_answer(request, path)
                  : path == "/health"          ? json_reply(200, {{"version", "fake"}})
                                               : auth_answer(request, path);
    events_.push_back({{"method", request.method}, {"path", path}, {"status", reply.status}});
    return reply;
}

Reply CloudApi::auth_answer(const ReceivedRequest& request, const std::string& path) {
    // The API key is checked before any auth route, sign-in and token validation included.
    if (request.header("x-api-key").value_or("") != api_key_) return errors_reply(401, "invalid_api_key", "Unknown API key");
    const auto body = body_of(request);
    const auto& method = request.method;
    if (method == "POST" && path == "/auth/sign_in") {
        const auto found = users_.find(body.value("email", ""));
        // An unknown e-mail and a wrong password give the same 401; the confirmed flag is not
        // checked.
        if (found == users_.end() || found->second.password != body.value("password", ""))
            return errors_reply(401, "unauthorized", "Invalid login credentials");
        auto document = user_document(found->second, false);
        document["meta"] = {{"auth", grant_for(found->first)}};
        return json_reply(200, document);
    }
    if (method == "POST" && path == "/auth") {
        const auto user = body.value("user", Json::object());
        const std::string email = user.value("email", "");
        if (users_.contains(email)) return errors_reply(422, "105", "Email has already been taken");
        // New ids come from the user count plus 100; with two users, the new one gets id "102" and
        // unique_id "u-102". The account starts unconfirmed, and no tokens are granted at sign-up.
        PlatformUser created{email, user.value("password", ""), std::to_string(users_.size() + 100),
                             "u-" + std::to_string(users_.size() + 100), "", false};
        users_[email] = created;
        return json_reply(200, user_document(created, false));
    }
    // Refresh tokens are single-use: the old one is erased and a fresh pair is issued. The old
    // access token is left in place, and renewals_ counts each successful refresh.
    if (method == "POST" && path == "/auth/refresh") {
        const auto found = refresh_tokens_.find(body.value("refresh_token", ""));
        if (found == refresh_tokens_.end()) return errors_reply(401, "unauthorized", "Invalid refresh token");
        const auto email = found->second;
        refresh_tokens_.erase(found);
        ++renewals_;
        return json_reply(200, {{"data", nullptr}, {"meta", grant_for(email)}});
    }
    // Both OTP routes answer with the same canned "sent" document and store nothing.
    if (method == "POST" && (path == "/users/reconfirm" || path == "/auth/password/otp"))
        return json_reply(200, {{"data", {{"id", "otp"}, {"type", "otp"},
                                          {"attributes", {{"status", "sent"}, {"email_hint", "a***@example.test"},
                                                          {"expires_in", 600}}}}}});
    // These two /ai/ routes need only the API key; any other /ai/ path falls through to the bearer
    // check below.
    if (path.starts_with("/ai/")) {
        if (method == "POST" && path.starts_with("/ai/identities/")) return json_reply(200, {{"data", nullptr}});
        if (method == "GET" && path == "/ai/prompts") {
            Json data = Json::array();
            // Prompt ids are their 1-based positions in the seeded list.
            int id = 1;
            for (const auto& prompt : prompts_)
                data.push_back({{"id", std::to_string(id++)}, {"type", "prompts"}, {"attributes", prompt}});
            return json_reply(200, {{"data", data}, {"meta", {{"total", data.size()}}}});
        }
    }
    // Every route below needs both the API key and a valid access token.
    const auto email = bearer_user(request);
    if (!email) return errors_reply(401, "unauthorized", "Invalid or expired token");
    const auto& user = users_.at(*email);
    if (method == "GET" && path == "/auth/validate_token") return json_reply(200, user_document(user, true));
    // Removes every access token of this user, not only the one presented; refresh tokens are
    // kept.
    if (method == "DELETE" && path == "/auth/sign_out") {
        for (auto it = access_tokens_.begin(); it != access_tokens_.end();)
            it = it->second == *email ? access_tokens_.erase(it) : std::next(it);
        return json_reply(200, {{"success", true}});
    }
    // The path must carry the caller's own unique_id; any other id falls through to 404.
    if (method == "PUT" && path == "/users/" + user.unique_id + "/profile") {
        // Stores profile.payload, or null when absent, under unique_id, where user_document
        // with_profile reads it back.
        profiles_[user.unique_id] = body.value("profile", Json::object()).value("payload", Json(nullptr));
        return json_reply(200, user_document(user, true));
    }
    if (method == "PUT" && path == "/auth/password") return json_reply(200, {{"success", true}});
    return errors_reply(404, "not_found", "No such route");
}

// Failing authentication here gives a "detail" body rather than the "errors" array of the auth
// routes.
Reply CloudApi::api_answer(const ReceivedRequest& request, const std::string& path) {
    const auto email = bearer_user(request);
    if (!email) return json_reply(401, {{"detail", "Token expired"}});
    const auto body = body_of(request);
    const auto& method = request.method;
    // Drops the 7-character "/api/v1" prefix; for example "/api/v1/meetings" becomes "/meetings".
    const auto route = path.substr(7);  // after /api/v1
    if (route.starts_with("/dictation/")) return dictation_answer(request, route, body, *email);
    if (method == "GET" && route == "/meetings") return json_reply(200, cloud_meetings_);
    if (method == "GET" && (route == "/meetings/search" || route == "/folders")) return json_reply(200, Json::array());
    if (method == "POST" && route == "/sync/push") {
        // The whole body is kept for inspection, before any meeting or transcript is merged.
        pushes_.push_back(body);
        int accepted = 0;
        // Meetings are upserted by id, and every listed meeting counts as accepted, updates
        // included. Transcripts are upserted the same way but are not counted.
        for (const auto& meeting : body.value("meetings", Json::array())) {
            ++accepted;
            auto existing = std::find_if(cloud_meetings_.begin(), cloud_meetings_.end(),
                                         [&](const Json& m) { return m.value("id", "") == meeting.value("id", ""); });
            if (existing == cloud_meetings_.end()) cloud_meetings_.push_back(meeting);
            else *existing = meeting;
        }
        for (const auto& transcript : body.value("transcripts", Json::array())) {
            auto existing = std::find_if(transcripts_.begin(), transcripts_.end(),
                                         [&](const Json& t) { return t.value("id", "") == transcript.value("id", ""); });
            if (existing == transcripts_.end()) transcripts_.push_back(transcript);
            else *existing = transcript;
        }
        return json_reply(200, {{"accepted", accepted}});
    }
    if (method == "POST" && route == "/sync/pull") {
        const std::string since = body.value("since", "");
        // Pages are scanned in seeded order, and the first whose server_time sorts after since is
        // returned; ISO timestamps compare correctly as strings. Example: pages at times A < B < C
        // with since = A return B with has_more true; since = C falls to the empty reply, which
        // echoes since back.
        for (std::size_t i = 0; i < pull_pages_.size(); ++i) {
            if (pull_pages_[i].value("server_time", "") <= since) continue;
            auto page = pull_pages_[i];
            page["has_more"] = i + 1 < pull_pages_.size();
            return json_reply(200, page);
        }
        return json_reply(200, {{"meetings", Json::array()}, {"server_time", since}, {"has_more", false}});
    }
    // The school sync routes are stateless canned replies.
    if (method == "POST" && route == "/sync/school/pull")
        return json_reply(200, {{"has_more", false}, {"server_time", "2026-01-01T00:00:00Z"}});
    if (method == "POST" && route == "/sync/school/push")
        return json_reply(200, {{"accepted", 0}, {"server_time", "2026-01-01T00:00:00Z"}});
    if (method == "PUT" && route == "/diagnostics") {
        diagnostics_.push_back(body);
        return json_reply(200, Json::object());
    }
    // The question-answering prompt: the user's own, else the service's default.
    if (route == "/rag/system-prompt") {
        if (method == "PUT") {
            const auto prompt = body.contains("prompt") && body["prompt"].is_string() ? body["prompt"].get<std::string>() : "";
            if (prompt.find_first_not_of(" \t\r\n") == std::string::npos)
                return json_reply(422, {{"detail", "System prompt cannot be empty"}});
            system_prompt_ = prompt;
        } else if (method == "DELETE") {
            system_prompt_.reset();
        }
        return json_reply(200, {{"prompt", system_prompt_.value_or(kDefaultSystemPrompt)}});
    }
    // Returns nullopt for routes it does not own, so action-item and meeting-update routes are
    // still reached.
    if (auto answered = meeting_text_answer(request, route, body)) return *answered;
    if (route.starts_with("/action-items") || (route.starts_with("/meetings/") && route.ends_with("/action-items")))
        return action_items_answer(request, route, body);
    // Any other meeting update is acknowledged without changing stored meetings.
    if (route.starts_with("/meetings/") && (method == "PUT" || method == "PATCH")) return json_reply(200, Json::object());
    return json_reply(404, {{"detail", {{"message", "Not found"}}}});
}

}  // namespace velmaris::fakes

namespace velmaris::fakes {

// The user's action items, kept in order of creation, and the briefing mode.
Reply CloudApi::action_items_answer(const ReceivedRequest& request, const std::string& route, const Json& body) {
    // A PUT without "mode" keeps the current mode.
    const auto& method = request.method;
    if (route == "/action-items/briefing-mode") {
        if (method == "PUT") briefing_mode_ = body.value("mode", briefing_mode_);
        return json_reply(200, {{"mode", briefing_mode_}});
    }
    if (method == "GET" && (route == "/action-items" || route.starts_with("/meetings/"))) {
        // Open-only filtering looks for the text "completed=false" anywhere in the raw target,
        // query string included.
        const bool open_only = request.target.find("completed=false") != std::string::npos;
        // Strips the 10-character "/meetings/" and the 13-character "/action-items". Example:
        // "/meetings/m1/action-items" has 25 characters, so substr(10, 2) gives "m1".
        const std::string meeting = route.starts_with("/meetings/") ? route.substr(10, route.size() - 10 - 13) : "";
        Json listed = Json::array();
        for (const auto& item : action_items_)
            if ((!open_only || !item.value("is_completed", false)) &&
                (meeting.empty() || item.value("meeting_id", Json()).dump() == Json(meeting).dump()))
                listed.push_back(item);
        return json_reply(200, listed);
    }
    if (method == "POST" && route == "/action-items") {
        // The body may supply its own id; otherwise the id is based on the list size. sort_order
        // records the position at creation.
        Json item = {{"id", body.value("id", "item-" + std::to_string(action_items_.size() + 1))},
                     {"text", body.value("text", "")},
                     {"meeting_id", body.value("meeting_id", Json())},
                     {"is_completed", false},
                     {"is_flagged", false},
                     {"priority", "medium"},
                     {"sort_order", static_cast<int>(action_items_.size())},
                     {"created_at", "2026-03-01T09:00:00Z"},
                     {"completed_at", nullptr},
                     {"due_date", nullptr}};
        action_items_.push_back(item);
        return json_reply(201, item);
    }
    // Everything after "/action-items/" is taken as the item id.
    const auto id = route.substr(std::string_view("/action-items/").size());
    const auto found = std::find_if(action_items_.begin(), action_items_.end(),
                                    [&](const Json& item) { return item.value("id", "") == id; });
    if (found == action_items_.end()) return json_reply(404, {{"detail", {{"message", "Not found"}}}});
    if (method == "PUT") {
        // update() overwrites every key sent in the body, and completed_at is set or cleared only
        // when is_completed is among them.
        found->update(body);
        if (body.contains("is_completed"))
            (*found)["completed_at"] = body.value("is_completed", false) ? Json("2026-03-01T10:00:00Z") : Json(nullptr);
        return json_reply(200, *found);
    }
    if (method == "DELETE") {
        action_items_.erase(found);
        return json_reply(200, Json::object());
    }
    return json_reply(404, {{"detail", {{"message", "Not found"}}}});
}

}  // namespace velmaris::fakes
