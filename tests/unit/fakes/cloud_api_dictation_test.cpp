// The fake cloud API's dictation records, reached the way the page reaches
// them (the native cloud request): kept apart per signed-in user, deletes
// leave the snippet listed with deleted_at, one profile per application.
#include <gtest/gtest.h>

#include "core/deployment.hpp"
#include "fakes/cloud_api.hpp"
#include "support/headless_app.hpp"

namespace velmaris::fakes {
namespace {

using Json = core::Json;

// The fixture points the process's cloud API base at the fake server. It then enables the platform
// with the API key "pk" and two users, so both users can sign in through the native request
// command.
class FakeDictationRecords : public ::testing::Test {
protected:
    FakeDictationRecords() {
        core::DeploymentSettings deployment;
        deployment.cloud_api_base = api.base_url();
        core::set_process_deployment_settings(deployment);
        api.enable_platform({{"api_key", "pk"},
                             {"users", Json::array({{{"email", "ana@example.test"}, {"password", "a"}},
                                                    {{"email", "ben@example.test"}, {"password", "b"}}})}});
    }

    // Returns the access token from body.meta.auth.access_token. `at` throws if the sign-in reply
    // lacks it.
    std::string sign_in(const std::string& email, const std::string& password) {
        const auto reply = send("POST", "/auth/sign_in", "", Json{{"email", email}, {"password", password}});
        return reply.at("body").at("meta").at("auth").at("access_token").get<std::string>();
    }

    // {status, body (parsed, null when empty)}
    Json send(const std::string& method, const std::string& path, const std::string& token, const Json& body = nullptr) {
        // The token and the API key travel as arguments of the native command, and the JSON body
        // is sent as text.
        Json args{{"url", api.url(path)}, {"method", method}, {"authToken", token}, {"apiKey", "pk"}};
        if (!body.is_null()) args["body"] = body.dump();
        const auto reply = host.invoke("cloud_request", std::move(args), std::chrono::seconds(30));
        // `ok` reports only that the command ran. HTTP errors such as 404 or 422 still arrive here
        // with `ok` set, and the caller checks `status`.
        EXPECT_TRUE(reply.ok) << reply.value;
        const auto text = reply.value.value("body", "");
        // An empty reply body, as from a 204, becomes JSON null, so it never reaches the parser.
        return {{"status", reply.value.value("status", 0)}, {"body", text.empty() ? Json(nullptr) : Json::parse(text)}};
    }

    CloudApi api;
    velmaris::testing::HeadlessApp host;
};

// Ana's snippets are invisible to Ben, and he cannot delete them.
TEST_F(FakeDictationRecords, SnippetsAreKeptPerUserAndSoftDeleted) {
    const auto ana = sign_in("ana@example.test", "a");
    const auto ben = sign_in("ben@example.test", "b");
    const auto added = send("POST", "/api/v1/dictation/snippets", ana,
                            {{"snippets", Json::array({{{"trigger", "addr"}, {"replacement", "12 Main St"}}})}});
    ASSERT_EQ(added.at("status"), 200);
    const auto snippet = added.at("body").at("snippets").at(0);
    EXPECT_EQ(snippet.at("trigger"), "addr");
    EXPECT_TRUE(snippet.at("deleted_at").is_null());

    // The same trigger in another case updates that snippet.
    const auto again = send("POST", "/api/v1/dictation/snippets", ana,
                            {{"snippets", Json::array({{{"trigger", "ADDR"}, {"replacement", "14 Main St"}}})}});
    // The trigger is matched without regard to case, so "ADDR" updates the snippet stored as
    // "addr" and keeps its id.
    EXPECT_EQ(again.at("body").at("snippets").at(0).at("id"), snippet.at("id"));
    // An empty GET body here is the JSON array itself, not an object wrapping it.
    EXPECT_EQ(send("GET", "/api/v1/dictation/snippets", ben, nullptr).at("body"), Json::array());

    const auto path = "/api/v1/dictation/snippets/" + snippet.at("id").get<std::string>();
    // Another user's snippet answers 404, the same as a missing one.
    EXPECT_EQ(send("DELETE", path, ben).at("status"), 404) << "another user's snippet";
    EXPECT_EQ(send("DELETE", path, ana).at("status"), 204);
    // A second delete of a soft-deleted snippet also answers 404.
    EXPECT_EQ(send("DELETE", path, ana).at("status"), 404) << "already deleted";
    const auto listed = send("GET", "/api/v1/dictation/snippets", ana).at("body");
    // The deleted snippet is still listed, carrying its latest replacement and a `deleted_at`
    // timestamp.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.at(0).at("replacement"), "14 Main St");
    EXPECT_TRUE(listed.at(0).at("deleted_at").is_string());

    EXPECT_EQ(send("POST", "/api/v1/dictation/snippets", ana,
                   {{"snippets", Json::array({{{"trigger", " "}, {"replacement", "x"}}})}}).at("status"), 422);
    // An unknown token answers 401.
    EXPECT_EQ(send("GET", "/api/v1/dictation/snippets", "not-a-token").at("status"), 401);
}

// Profiles are keyed by `bundle_id` for the signed-in user. Storing the same application again
// overwrites the profile and keeps its id, so the list holds one entry with the last formatting.
TEST_F(FakeDictationRecords, OneProfilePerApplication) {
    const auto ana = sign_in("ana@example.test", "a");
    const auto store = [&](const std::string& formatting) {
        return send("POST", "/api/v1/dictation/app-profiles", ana,
                    {{"profiles", Json::array({{{"bundle_id", "notion.id"}, {"app_name", "Notion"}, {"formatting", formatting}}})}})
            .at("body").at("profiles").at(0);
    };
    const auto first = store("casual");
    const auto second = store("verbatim");
    EXPECT_EQ(first.at("id"), second.at("id"));
    const auto listed = send("GET", "/api/v1/dictation/app-profiles", ana).at("body");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.at(0).at("formatting"), "verbatim");
    EXPECT_EQ(listed.at(0).at("app_name"), "Notion");
    // A field never sent is still listed, as null.
    EXPECT_TRUE(listed.at(0).at("tone_instructions").is_null());
    EXPECT_TRUE(listed.at(0).at("updated_at").is_string());
}

}  // namespace
}  // namespace velmaris::fakes
