// Unpacks a (verified) update package, a gzip-compressed tar archive, into a
// new folder. Only regular files, folders and symbolic links that stay
// inside the folder are written; an absolute name, a ".." component, a hard
// link, a device or a link that leads out of the folder refuses the whole
// package. Permission bits are kept without set-id bits.
#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace velmaris::updater {

// `destination` must not exist yet; it is created (0755). On failure the
// caller removes it.
core::Status unpack_package(const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace velmaris::updater
