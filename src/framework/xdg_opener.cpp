/*
 * Opens paths and URLs with the desktop's handler program, spawned detached with stdin and stdout
 * set to null. open_path and open_url each check their input and hand one argument to launch;
 * starts_with_url_scheme is the URL check.
 */
#include "framework/xdg_opener.hpp"

#include <cctype>
#include <system_error>

#include <fmt/format.h>

#include "core/process.hpp"

namespace velmaris::framework {
namespace fs = std::filesystem;

XdgOpener::XdgOpener(std::string program) : program_(std::move(program)) {}

core::Status XdgOpener::open_path(const fs::path& path) {
    if (path.empty()) return core::fail("empty path", core::ErrorKind::InvalidInput);
    std::error_code ec;
    const auto absolute = fs::absolute(path, ec);
    if (ec) return core::fail(fmt::format("{}: {}", path.string(), ec.message()));
    // When the check itself fails, exists returns false, so the path is reported as not found.
    if (!fs::exists(absolute, ec))
        return core::fail(fmt::format("{}: No such file or directory", absolute.string()), core::ErrorKind::NotFound);
    return launch(absolute.string());
}

core::Status XdgOpener::open_url(const std::string& url) {
    if (!starts_with_url_scheme(url)) return core::fail("invalid URL", core::ErrorKind::InvalidInput);
    return launch(url);
}

core::Status XdgOpener::launch(const std::string& argument) {
    core::SpawnOptions options;
    options.stdin_mode = core::Stdio::Null;
    options.stdout_mode = core::Stdio::Null;
    // The handler always receives exactly one argument after the program name.
    return core::spawn_detached({program_, argument}, options);
}

bool starts_with_url_scheme(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace velmaris::framework
