// Deep-link registration on XDG desktops, for the current user, written
// directly (no xdg-mime or update-desktop-database, which may be missing):
//
//   <data home>/applications/<identifier>-handler.desktop
//       a hidden desktop entry whose Exec line starts the program with the link
//       ("/path/to/velmaris" %u) and whose MimeType names x-scheme-handler/<scheme>;
//   <config home>/mimeapps.list
//       x-scheme-handler/<scheme>=<that entry> under [Default Applications], and
//       the entry first in [Added Associations]; every other line is kept.
//
// Each file is written only when its content changes, through a temporary
// file in the same folder that is renamed over it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "framework/desktop.hpp"

namespace velmaris::framework {

class XdgDeepLinks final : public DeepLinks {
public:
    XdgDeepLinks(core::Paths paths, std::filesystem::path executable, std::string application_name);

    // Fails with "Failed to register the deep-link scheme {scheme}: {cause}".
    core::Status register_schemes(const std::vector<std::string>& schemes) override;

    std::string desktop_file_name() const;

private:
    core::Paths paths_;
    std::filesystem::path executable_;
    std::string application_name_;
};

// The desktop entry text for the schemes (exposed for tests).
core::Result<std::string> handler_desktop_entry(const std::string& application_name,
                                                const std::filesystem::path& executable,
                                                const std::vector<std::string>& schemes);

// `mimeapps` with the entry made the default handler of each scheme.
std::string with_scheme_handlers(std::string_view mimeapps, const std::string& desktop_file,
                                 const std::vector<std::string>& schemes);

}  // namespace velmaris::framework
