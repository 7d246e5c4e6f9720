// The desktop's default handler for folders, files and links: `xdg-open`,
// started by argument vector (never through a shell) in a session of its
// own and reaped in the background. The call does not wait for the handler
// and cannot tell whether a window really opened.
#pragma once

#include <string>

#include "framework/desktop.hpp"

namespace velmaris::framework {

class XdgOpener final : public Opener {
public:
    // `program` is looked up on PATH unless it is a path (tests pass a stub).
    explicit XdgOpener(std::string program = "xdg-open");

    // The path is made absolute, so it can never read as an option. A path
    // that does not exist answers "<path>: No such file or directory".
    core::Status open_path(const std::filesystem::path& path) override;
    // Only text that starts with a URL scheme ("https:", "mailto:") is
    // handed on; anything else answers "invalid URL". Which schemes a
    // command allows is the command's decision.
    core::Status open_url(const std::string& url) override;

private:
    core::Status launch(const std::string& argument);
    std::string program_;
};

// True when `text` starts with "<scheme>:" (a letter, then letters, digits, "+", "-", ".").
bool starts_with_url_scheme(std::string_view text);

}  // namespace velmaris::framework
