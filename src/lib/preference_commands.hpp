// The user's language, the translation-layer switch, education levels and
// country, kept in `user_preferences`; the language also in CURRENT_LANGUAGE
// for the native jobs. Log target app_lib.
#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::shell {

// The trimmed, upper-cased two-letter code, or "country must not be empty" /
// "country must be ISO 3166-1 alpha-2; got "<input as received, quoted>".
core::Result<std::string> validate_country(std::string_view input);

core::Status attach_preference_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::shell
