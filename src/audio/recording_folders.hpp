// Where recordings go and how a meeting's folder is named: the default
// recordings folder `Velmaris-Recordings` (in the Music folder, else
// Documents, else the current folder) and the folder-safe form of a title.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/paths.hpp"

namespace velmaris::audio {

// Neither created nor checked.
std::filesystem::path get_default_recordings_folder(const core::Paths& paths);

// The quotation mark, * / : < > ? \ | and control characters (below U+0020,
// U+007F to U+009F) become "_"; then white space is trimmed at both ends.
std::string sanitize_folder_name(std::string_view title);

}  // namespace velmaris::audio
