/*
 * Finds the FFmpeg executable for the process and keeps the answer. find_ffmpeg works from a
 * SearchPlaces snapshot and checks, in turn, the bundled name beside the executable, the absolute
 * PATH entries, the working folder and the executable's folder. ffmpeg_path runs that search once
 * on this process's places and keeps the result, unless a ScopedFfmpegPath override is active.
 */
#include "audio/ffmpeg.hpp"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "core/json.hpp"
#include "core/log.hpp"

namespace velmaris::audio::ffmpeg {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::ffmpeg";

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool is_executable_file(const fs::path& path) { return is_file(path) && ::access(path.c_str(), X_OK) == 0; }

std::optional<fs::path> search_path_variable(std::string_view path_variable) {
    std::size_t start = 0;
    // Using <= also visits the empty entry after a trailing colon: "/usr/bin::/bin:" yields
    // "/usr/bin", "", "/bin" and "".
    while (start <= path_variable.size()) {
        auto end = path_variable.find(':', start);
        if (end == std::string_view::npos) end = path_variable.size();
        const auto dir = path_variable.substr(start, end - start);
        // An empty entry means the current folder, as for the shell; relative
        // entries are skipped so the answer never depends on where we run.
        if (!dir.empty() && dir.front() == '/') {
            const auto candidate = fs::path(dir) / kProgramName;
            if (is_executable_file(candidate)) return candidate;
        }
        // Past the last entry end equals size, so start becomes size + 1 and the loop ends.
        start = end + 1;
    }
    return std::nullopt;
}

std::mutex override_mutex;
// The outer optional says whether an override is set; the inner one is the overriding answer,
// which may itself be "not found".
std::optional<std::optional<fs::path>> override_path;

}  // namespace

SearchPlaces current_places() {
    SearchPlaces places;
    std::error_code ec;
    // Errors leave executable or working_dir empty, which find_ffmpeg treats as unknown and skips.
    places.executable = fs::read_symlink("/proc/self/exe", ec);
    if (const char* path = std::getenv("PATH")) places.path_variable = path;
    places.working_dir = fs::current_path(ec);
    return places;
}

std::optional<fs::path> find_ffmpeg(const SearchPlaces& places) {
    core::log::debug(kTarget, "Starting search for ffmpeg executable");
    const auto exe_dir = places.executable.empty() ? fs::path() : places.executable.parent_path();
    // The bundled copy only needs to be a regular file, while PATH entries must also be
    // executable.
    if (!exe_dir.empty() && is_file(exe_dir / kBundledName)) {
        const auto found = exe_dir / kBundledName;
        core::log::debug(kTarget, "Found bundled ffmpeg: {}", core::debug_quoted(found.string()));
        return found;
    }
    core::log::debug(kTarget, "no bundled ffmpeg next to the executable");

    if (auto found = search_path_variable(places.path_variable)) {
        core::log::debug(kTarget, "Found ffmpeg in PATH: {}", found->string());
        return found;
    }
    core::log::debug(kTarget, "ffmpeg not found in PATH");

    if (!places.working_dir.empty()) {
        core::log::debug(kTarget, "Current working directory: {}", places.working_dir.string());
        if (is_file(places.working_dir / kProgramName)) {
            const auto found = places.working_dir / kProgramName;
            core::log::debug(kTarget, "Found ffmpeg in current working directory: {}", found.string());
            return found;
        }
        core::log::debug(kTarget, "ffmpeg not found in current working directory");
    }

    if (!exe_dir.empty()) {
        core::log::debug(kTarget, "Executable folder: {}", exe_dir.string());
        std::error_code ec;
        if (fs::exists(exe_dir / kProgramName, ec)) {
            const auto found = exe_dir / kProgramName;
            core::log::debug(kTarget, "Found ffmpeg in executable folder: {}", found.string());
            return found;
        }
        core::log::debug(kTarget, "ffmpeg not found in executable folder");
    }

    // Downloaded programs are never run here: FFmpeg comes from the system's package.
    core::log::debug(kTarget, "ffmpeg not found. installing...");
    core::log::error(kTarget, "failed to install ffmpeg: {}",
                     "FFmpeg is not downloaded on this system; install the ffmpeg package");
    return std::nullopt;
}

std::optional<fs::path> ffmpeg_path() {
    {
        std::lock_guard lock(override_mutex);
        // Checked on every call, so an override also hides an answer that was already computed.
        if (override_path) return *override_path;
    }
    // A function-local static is initialized once even with callers on several threads, and a "not
    // found" result is kept for the rest of the run.
    static const std::optional<fs::path> computed = find_ffmpeg(current_places());
    return computed;
}

ScopedFfmpegPath::ScopedFfmpegPath(std::optional<fs::path> path) {
    std::lock_guard lock(override_mutex);
    // Saving the previous override lets nested scopes restore their values in reverse order.
    previous_ = override_path;
    override_path = std::move(path);
}

ScopedFfmpegPath::~ScopedFfmpegPath() {
    std::lock_guard lock(override_mutex);
    override_path = previous_;
}

}  // namespace velmaris::audio::ffmpeg
