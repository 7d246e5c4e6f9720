// The meeting library and settings commands of the page: transcript saving,
// the meeting list, details, search and deletion, meeting edits, speaker
// names, library folders and membership, the model and transcription
// configuration, the meeting folder and links, and the companion service
// with the user profile. Log target app_lib::api::api.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::api {

core::Status attach_commands(framework::CommandRegistry& registry);

// One per family, each in its own file.
core::Status attach_library_commands(framework::CommandRegistry& registry);
core::Status attach_edit_commands(framework::CommandRegistry& registry);
core::Status attach_folder_commands(framework::CommandRegistry& registry);
core::Status attach_config_commands(framework::CommandRegistry& registry);
core::Status attach_save_commands(framework::CommandRegistry& registry);
core::Status attach_link_commands(framework::CommandRegistry& registry);
core::Status attach_companion_commands(framework::CommandRegistry& registry);
core::Status attach_profile_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::api
