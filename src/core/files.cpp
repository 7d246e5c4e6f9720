/*
 * Provides the helpers for the program's state files. create_private_folders builds missing
 * parents first by recursion. write_file_atomically relies on it, then writes a hidden temporary
 * file, syncs it and renames it over the target. read_whole_file returns a file's full bytes.
 */
#include "core/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace velmaris::core {
namespace fs = std::filesystem;
namespace {

std::string errno_text() { return std::strerror(errno); }

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // An interrupted write is retried, and a partial write continues with the rest.
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

Status create_private_folders(const fs::path& folder) {
    // The recursion stops at a relative path's empty parent, or at an existing folder such as the
    // root.
    if (folder.empty()) return ok();
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return ok();
    VEL_TRY_STATUS(create_private_folders(folder.parent_path()));
    // EEXIST is accepted because another process may create the folder between the check and
    // mkdir.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(fmt::format("Failed to create folder {}: {}", folder.string(), errno_text()));
    return ok();
}

Status write_file_atomically(const fs::path& target, std::string_view bytes, mode_t mode) {
    VEL_TRY_STATUS(create_private_folders(target.parent_path()));
    // Keeping the temporary file in the target's folder keeps the rename on one file system.
    // mkostemp replaces the XXXXXX.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(fmt::format("Failed to write {}: {}", target.string(), errno_text()));
    // The mode is set before any byte is written, and fsync runs before the rename so the new name
    // never points at unwritten data.
    const bool written = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    // errno is captured before close can change it.
    const std::string cause = written ? std::string() : errno_text();
    ::close(fd);
    if (!written || ::rename(temp.c_str(), target.c_str()) != 0) {
        // If the data was written, the failure came from the rename, and errno still holds its
        // cause.
        const std::string reason = written ? errno_text() : cause;
        ::unlink(temp.c_str());
        return fail(fmt::format("Failed to write {}: {}", target.string(), reason));
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ok();
}

Result<std::string> read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Every failure to open is reported as NotFound, whatever its errno.
    if (!in) return fail(fmt::format("Failed to read {}: {}", path.string(), errno_text()), ErrorKind::NotFound);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return fail(fmt::format("Failed to read {}: {}", path.string(), errno_text()));
    return text.str();
}

}  // namespace velmaris::core
