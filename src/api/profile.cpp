// The user profile, which the companion service holds: read by e-mail
// address, saved under an identifier, company and position changed.
#include "api/api_support.hpp"
#include "api/commands.hpp"
#include "api/companion.hpp"
#include "core/log.hpp"
#include "records/command_results.hpp"

namespace velmaris::api {

// These request records are serialised through the VEL_DESCRIBE_RECORD descriptions below, whose
// names become the JSON keys the companion service receives.
struct GetProfileRequest {
    std::string email;
};
struct SaveProfileRequest {
    std::string id;
    std::string email;
};
struct UpdateProfileRequest {
    std::string email;
    std::string company;
    std::string position;
};

}  // namespace velmaris::api

// Every field is described as required, and the quoted names match the invocation argument names
// the commands read.
VEL_DESCRIBE_RECORD(velmaris::api::GetProfileRequest, "GetProfileRequest", required("email", &S::email));
VEL_DESCRIBE_RECORD(velmaris::api::SaveProfileRequest, "SaveProfileRequest", required("id", &S::id),
                    required("email", &S::email));
VEL_DESCRIBE_RECORD(velmaris::api::UpdateProfileRequest, "UpdateProfileRequest", required("email", &S::email),
                    required("company", &S::company), required("position", &S::position));

namespace velmaris::api {
namespace {
using framework::Invocation;

// All three commands POST through this helper. The braces leave the member between body and token
// default-constructed, and the optional token is passed on unchanged.
BackendRequest post(std::string endpoint, std::string body, std::optional<std::string> token) {
    return BackendRequest{std::move(endpoint), "POST", std::move(body), {}, std::move(token)};
}

// Only the presence of the token is logged, never its value. The reply text is parsed into
// records::Profile here, so a reply of any other shape fails with "Failed to parse JSON: …"
// instead of reaching the caller.
core::Result<records::Profile> api_get_profile(Invocation& inv) {
    const auto email = VEL_TRY(inv.arg<std::string>("email"));
    const auto token = VEL_TRY(inv.optional_arg<std::string>("authToken"));
    core::log::info(kTarget, "api_get_profile called for email: {}, auth_token: {}", email, token ? "true" : "false");
    const auto body = VEL_TRY(local_backend_request_text(
        post("/get-profile", core::record::to_text(GetProfileRequest{email}), token)));
    auto profile = core::record::from_text<records::Profile>(body);
    if (!profile) {
        core::log::error(kTarget, "Failed to parse JSON: {}", profile.error().message);
        return core::fail(fmt::format("Failed to parse JSON: {}", profile.error().message));
    }
    return std::move(*profile);
}

// Unlike api_get_profile, this returns the companion's reply as Json without checking its shape.
core::Result<core::Json> api_save_profile(Invocation& inv) {
    const auto id = VEL_TRY(inv.arg<std::string>("id"));
    const auto email = VEL_TRY(inv.arg<std::string>("email"));
    const auto token = VEL_TRY(inv.optional_arg<std::string>("authToken"));
    core::log::info(kTarget, "api_save_profile called for email: {}, auth_token: {}", email, token ? "true" : "false");
    return local_backend_request(post("/save-profile", core::record::to_text(SaveProfileRequest{id, email}), token));
}

// Company and position are both required arguments and are sent together with the e-mail in a
// single request.
core::Result<core::Json> api_update_profile(Invocation& inv) {
    const auto email = VEL_TRY(inv.arg<std::string>("email"));
    const auto company = VEL_TRY(inv.arg<std::string>("company"));
    const auto position = VEL_TRY(inv.arg<std::string>("position"));
    const auto token = VEL_TRY(inv.optional_arg<std::string>("authToken"));
    core::log::info(kTarget, "api_update_profile called for email: {}, auth_token: {}", email,
                    token ? "true" : "false");
    return local_backend_request(
        post("/update-profile", core::record::to_text(UpdateProfileRequest{email, company, position}), token));
}

}  // namespace

// Stops at the first failed attach, leaving any earlier commands registered.
core::Status attach_profile_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("api_get_profile", api_get_profile));
    VEL_TRY_STATUS(registry.attach("api_save_profile", api_save_profile));
    VEL_TRY_STATUS(registry.attach("api_update_profile", api_update_profile));
    return core::ok();
}

}  // namespace velmaris::api
