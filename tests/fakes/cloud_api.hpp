// The cloud API, as the proxy and the sync see it, on 127.0.0.1:
//   GET  /api/v1/sync/pull            the next pull batch (set_pull_batch), as JSON
//   POST /api/v1/sync/push            set_push_reply (200 {} at first)
//   POST /api/v1/meetings/<id>/summarize
//                                     set_summarize_reply (200 with data.markdown
//                                     "# Cloud notes\n\nFrom the cloud." and
//                                     data.meeting_name "Cloud notes" at first)
//   any  /echo…                       200 with {"method","path","headers":{lower-case name: value},"body"}
//   any  /status/<n>                  status n with {"error":"status <n>"} (204: no body)
//   any  /hang                        never answers (until the server stops)
//   any  /redirect?to=<url>           302 to that address
// Everything received is kept (requests()).
//
// With enable_platform() the same server also plays the account platform and
// a stateful cloud API for the page (cloud_api_platform.cpp): the
// authentication service at the root (/auth/…, /users/…), the AI service
// under /ai (/ai/identities/<id>/register, /ai/prompts), JSON:API documents
// checked against the publishable key, bearer tokens that expire and renew,
// meetings kept from /sync/push and listed by GET /api/v1/meetings, the
// user's action items (/api/v1/action-items, its briefing mode), each user's
// dictation snippets and application profiles (cloud_api_dictation.cpp), paged
// /sync/pull answers, questions about a pushed meeting answered from its
// pushed transcript (/meetings/<id>/ask, /meetings/<id>/rag/…), transcript
// cleaning (/meetings/<id>/transcript/…, /transcript-cleaning/config),
// CORS for the page's own requests, and control routes:
//   GET  /__fake/state          what the page did (pushes, profiles, renewals, diagnostics)
//   POST /__fake/expire-tokens  every access token given so far stops working
//   POST /__fake/offline        {"offline":bool}: drop every connection but the control ones
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/http_server.hpp"

namespace velmaris::fakes {

class CloudApi {
public:
    CloudApi();
    std::string base_url() const { return server_.base_url(); }
    std::string url(std::string_view path) const { return server_.url(path); }
    std::vector<ReceivedRequest> requests() const { return server_.requests(); }
    void set_pull_batch(std::string json);
    void set_push_reply(Reply reply);
    void set_summarize_reply(Reply reply);
    HttpServer& server() { return server_; }

    // The seed: {"api_key", "users": [{"email","password","id","unique_id","name","confirmed","role_id"}],
    // "meetings": [cloud meeting rows], "pull_pages": [batches with server_time],
    // "prompts": [{"name","persona","version","updatedAt","enabled"}], "profiles": {unique_id: payload},
    // "transcripts": [pushed transcript rows], "token_lifetime_secs",
    // "dictation": {e-mail: {"snippets", "app_profiles"}},
    // "streaming_port": the streaming service's port on 127.0.0.1, which gets
    // the connections to /api/v1/meetings/<id>/transcribe/stream}.
    void enable_platform(nlohmann::json seed);
    nlohmann::json platform_state() const;

private:
    struct PlatformUser {
        std::string email, password, id, unique_id, name;
        bool confirmed = true;
        std::optional<int> role_id;
    };
    Reply answer(const ReceivedRequest& request);
    Reply platform_answer(const ReceivedRequest& request);
    Reply auth_answer(const ReceivedRequest& request, const std::string& path);
    Reply api_answer(const ReceivedRequest& request, const std::string& path);
    Reply action_items_answer(const ReceivedRequest& request, const std::string& route, const nlohmann::json& body);
    // Retrieval and cleaning of a meeting (cloud_api_rag.cpp); none when the route is not theirs.
    std::optional<Reply> meeting_text_answer(const ReceivedRequest& request, const std::string& route,
                                             const nlohmann::json& body);
    nlohmann::json transcripts_of(const std::string& meeting_id) const;
    // Dictation records of one user (cloud_api_dictation.cpp).
    struct DictationRecords {
        nlohmann::json snippets = nlohmann::json::array();
        nlohmann::json app_profiles = nlohmann::json::array();
        int next_id = 1;
    };
    Reply dictation_answer(const ReceivedRequest& request, const std::string& route, const nlohmann::json& body,
                           const std::string& email);
    void seed_dictation(const nlohmann::json& seed);
    nlohmann::json dictation_state() const;
    std::optional<std::string> bearer_user(const ReceivedRequest& request) const;  // the e-mail
    nlohmann::json user_document(const PlatformUser& user, bool with_profile) const;
    nlohmann::json grant_for(const std::string& email);
    nlohmann::json state_json() const;

    mutable std::mutex lock_;
    std::string pull_batch_ = "{}";
    Reply push_reply_ = Reply::json(200, "{}");
    Reply summarize_reply_ = Reply::json(
        200, R"({"data":{"markdown":"# Cloud notes\n\nFrom the cloud.","meeting_name":"Cloud notes"}})");
    // Platform state (under lock_).
    bool platform_ = false;
    bool offline_ = false;
    std::string api_key_;
    int token_lifetime_secs_ = 3600;
    std::optional<std::uint16_t> streaming_port_;
    int next_token_ = 1;
    std::map<std::string, PlatformUser> users_;                 // by e-mail
    std::map<std::string, std::string> access_tokens_;          // token -> e-mail
    std::map<std::string, std::string> refresh_tokens_;         // token -> e-mail
    std::map<std::string, nlohmann::json> profiles_;            // unique id -> payload
    nlohmann::json cloud_meetings_ = nlohmann::json::array();
    nlohmann::json pull_pages_ = nlohmann::json::array();
    nlohmann::json prompts_ = nlohmann::json::array();
    nlohmann::json pushes_ = nlohmann::json::array();
    nlohmann::json action_items_ = nlohmann::json::array();     // GET/POST /action-items, PUT/DELETE /action-items/<id>
    std::string briefing_mode_ = "game_plan";
    std::optional<std::string> system_prompt_;                  // PUT/DELETE /rag/system-prompt; unset: the default
    nlohmann::json transcripts_ = nlohmann::json::array();      // pushed transcript rows, by id
    std::set<std::string> chunked_, embedded_;                  // meeting ids
    nlohmann::json cleaning_config_;                             // GET/PUT /transcript-cleaning/config
    nlohmann::json diagnostics_ = nlohmann::json::array();
    nlohmann::json events_ = nlohmann::json::array();           // {method, path, status}
    int renewals_ = 0;
    std::map<std::string, DictationRecords> dictation_;         // by e-mail
    HttpServer server_;
};

}  // namespace velmaris::fakes
