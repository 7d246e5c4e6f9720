// The user's dictation snippets and application profiles in the fake cloud
// API (see cloud_api.hpp), kept apart per signed-in user. Called with lock_ held.
//   GET    /api/v1/dictation/snippets          every snippet, deleted ones with deleted_at
//   POST   /api/v1/dictation/snippets          {"snippets":[{trigger, replacement}]} -> {"snippets":[stored]};
//                                              a live snippet with the same trigger (any case) is updated
//   DELETE /api/v1/dictation/snippets/<id>     sets deleted_at (404 when unknown or already deleted)
//   GET    /api/v1/dictation/app-profiles      every profile
//   POST   /api/v1/dictation/app-profiles      {"profiles":[{bundle_id, app_name, formatting, tone_instructions}]}
//                                              -> {"profiles":[stored]}, one profile per bundle id
#include <algorithm>
#include <ctime>

#include "core/unicode.hpp"
#include "fakes/cloud_api.hpp"
#include "fakes/cloud_api_replies.hpp"

namespace velmaris::fakes {
namespace {

using Json = nlohmann::json;
using cloud_replies::json_reply;

// Builds the validation error reply for bad POST bodies; the body carries a single "detail"
// string, unlike the nested detail object of the final not-found reply.
Reply unprocessable(const std::string& message) { return json_reply(422, {{"detail", message}}); }

// Gives the current UTC time in whole seconds as an ISO-8601 "YYYY-MM-DDTHH:MM:SSZ" string of 20
// characters, which fits the 32-byte buffer with room for the terminator.
std::string now_text() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}


// Yields an empty string when the field is missing or is not a JSON string, so a numeric or null
// trigger counts as blank during validation.
std::string text_field(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// The list under `name` of a request body, empty when there is none.
Json list_in(const Json& body, const char* name) {
    // A body that is not an object, or a list key holding a non-array, gives an empty array, which
    // the POST handlers then reject with 422.
    const auto found = body.is_object() ? body.find(name) : body.end();
    return found != body.end() && found->is_array() ? *found : Json::array();
}

// A snippet counts as live when deleted_at is absent or null, so seeded snippets without the key
// count as live too.
bool live(const Json& snippet) {
    const auto found = snippet.find("deleted_at");
    return found == snippet.end() || found->is_null();
}

// An empty string also counts as blank, because find_first_not_of returns npos when there is
// nothing to scan.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// A string value is copied as is; a missing key or any non-string value, such as an explicit null
// or a number, becomes JSON null.
Json nullable_text(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? *found : Json(nullptr);
}

}  // namespace

// Replaces both lists for each e-mail named in the seed and leaves other users' records and the id
// counter as they were; a missing list becomes empty.
void CloudApi::seed_dictation(const Json& seed) {
    // {e-mail: {"snippets": [...], "app_profiles": [...]}}
    for (const auto& [email, records] : seed.items()) {
        // operator[] creates the record on first use, so a seeded user appears in dictation_state
        // even with empty lists.
        auto& kept = dictation_[email];
        kept.snippets = records.value("snippets", Json::array());
        kept.app_profiles = records.value("app_profiles", Json::array());
    }
}

// Snapshot of every user's snippets and profiles, keyed by e-mail, used by the fake's state dump.
Json CloudApi::dictation_state() const {
    Json state = Json::object();
    for (const auto& [email, records] : dictation_)
        state[email] = {{"snippets", records.snippets}, {"app_profiles", records.app_profiles}};
    return state;
}

Reply CloudApi::dictation_answer(const ReceivedRequest& request, const std::string& route, const Json& body,
                                 const std::string& email) {
    // operator[] creates an empty record for a user on their first dictation request, so that user
    // then shows up in the state dump.
    auto& records = dictation_[email];
    const auto& method = request.method;
    const std::string snippet_prefix = "/dictation/snippets/";

    // The bare array is returned, soft-deleted snippets included, not wrapped in a "snippets" key
    // like the POST reply.
    if (route == "/dictation/snippets" && method == "GET") return json_reply(200, records.snippets);
    if (route == "/dictation/snippets" && method == "POST") {
        const auto given = list_in(body, "snippets");
        if (given.empty()) return unprocessable("snippets must be a non-empty list");
        // Every entry is validated before any is stored, so one bad entry rejects the whole batch
        // and leaves no partial writes.
        for (const auto& snippet : given)
            if (blank(text_field(snippet, "trigger")) || blank(text_field(snippet, "replacement")))
                return unprocessable("trigger and replacement are required");
        Json stored = Json::array();
        for (const auto& snippet : given) {
            const auto trigger = text_field(snippet, "trigger");
            const auto replacement = text_field(snippet, "replacement");
            // Matching is case-insensitive over live snippets only, and it also sees entries
            // stored earlier in this same request. Example: "BRB" then "brb" in one batch create
            // one snippet, which is updated and appears twice in the reply.
            auto same = std::find_if(records.snippets.begin(), records.snippets.end(), [&](const Json& s) {
                return live(s) && core::unicode::to_lower(s.value("trigger", "")) == core::unicode::to_lower(trigger);
            });
            if (same == records.snippets.end()) {
                // next_id is shared with app profiles, so ids interleave: a new snippet may be
                // "snippet-1" and the next new profile "profile-2".
                records.snippets.push_back({{"id", "snippet-" + std::to_string(records.next_id++)},
                                            {"trigger", trigger},
                                            {"replacement", replacement},
                                            {"created_at", now_text()},
                                            {"deleted_at", nullptr}});
                stored.push_back(records.snippets.back());
            } else {
                (*same)["trigger"] = trigger;
                (*same)["replacement"] = replacement;
                stored.push_back(*same);
            }
        }
        return json_reply(200, {{"snippets", stored}});
    }
    // The id is whatever follows the prefix; for example "/dictation/snippets/snippet-3" gives
    // "snippet-3".
    if (route.rfind(snippet_prefix, 0) == 0 && method == "DELETE") {
        const auto id = route.substr(snippet_prefix.size());
        // Only a live snippet matches, so deleting the same id twice gives 404 the second time.
        auto found = std::find_if(records.snippets.begin(), records.snippets.end(),
                                  [&](const Json& s) { return s.value("id", "") == id && live(s); });
        if (found == records.snippets.end()) return json_reply(404, {{"detail", "Snippet not found"}});
        (*found)["deleted_at"] = now_text();
        // The 204 reply is built directly rather than through json_reply and carries only the CORS
        // origin header.
        return Reply{.status = 204, .headers = {{"Access-Control-Allow-Origin", "*"}}};
    }

    if (route == "/dictation/app-profiles" && method == "GET") return json_reply(200, records.app_profiles);
    if (route == "/dictation/app-profiles" && method == "POST") {
        const auto given = list_in(body, "profiles");
        // Only bundle_id is required; the other fields are optional and may be omitted.
        if (given.empty()) return unprocessable("profiles must be a non-empty list");
        for (const auto& profile : given)
            if (blank(text_field(profile, "bundle_id"))) return unprocessable("bundle_id is required");
        Json stored = Json::array();
        for (const auto& profile : given) {
            const auto bundle_id = text_field(profile, "bundle_id");
            // bundle_id is matched exactly, with case kept, unlike snippet triggers.
            auto same = std::find_if(records.app_profiles.begin(), records.app_profiles.end(),
                                     [&](const Json& p) { return p.value("bundle_id", "") == bundle_id; });
            if (same == records.app_profiles.end()) {
                records.app_profiles.push_back({{"id", "profile-" + std::to_string(records.next_id++)},
                                                {"bundle_id", bundle_id},
                                                {"app_name", nullptr},
                                                {"tone_instructions", nullptr},
                                                {"formatting", nullptr}});
                // Re-points the iterator at the new element; it held end() before the push, and
                // push_back may also move the storage.
                same = std::prev(records.app_profiles.end());
            }
            // Only fields present in the request overwrite the stored ones. A present but
            // non-string value, such as null, clears the field, while an omitted field keeps its
            // earlier value.
            for (const char* field : {"app_name", "tone_instructions", "formatting"})
                if (profile.contains(field)) (*same)[field] = nullable_text(profile, field);
            (*same)["updated_at"] = now_text();
            stored.push_back(*same);
        }
        return json_reply(200, {{"profiles", stored}});
    }
    // Any other route or method under /dictation/ ends here, with the nested detail shape used
    // elsewhere by the API.
    return json_reply(404, {{"detail", {{"message", "Not found"}}}});
}

}  // namespace velmaris::fakes
