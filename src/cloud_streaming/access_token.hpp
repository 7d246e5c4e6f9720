// The newest access token handed over by the page. A session keeps the token
// it started with, but every reconnection asks here first, so a token that
// was renewed while the session ran is the one a reconnect signs in with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmaris::cloud_streaming {

// Called whenever the page renews the user's access token.
void renew_access_token(std::string jwt);

// A mark of the renewals so far; a session notes it when it starts.
std::uint64_t access_token_mark();

// The newest token, when one was renewed after `mark`.
std::optional<std::string> access_token_renewed_since(std::uint64_t mark);

}  // namespace velmaris::cloud_streaming
