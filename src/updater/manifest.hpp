// The update manifest (a static JSON file beside the packages) and the
// version order used to decide whether it offers an update.
//
//   {"version":"1.5.20","notes":"…","pub_date":"…",
//    "platforms":{"linux-x86_64":{"url":"https://…/velmaris_1.5.20_x86_64.tar.gz","signature":"…"}}}
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace velmaris::updater {

inline constexpr std::string_view kPlatformKey = "linux-x86_64";

struct ManifestOffer {
    std::string version;    // as the manifest writes it, without a leading "v"
    std::string url;        // the package
    std::string signature;  // base64 of the minisign signature file
    std::optional<std::string> notes;
};

// Errors name what is missing ("the manifest has no package for linux-x86_64", …).
core::Result<ManifestOffer> parse_manifest(std::string_view text);

// Semantic-version order ("1.5.20-rc.1" < "1.5.20"); a leading "v" is
// ignored, build metadata too. Nothing for a text that is no version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace velmaris::updater
