// plugin:fs|read_file — a file's bytes by path (a file dropped on the window,
// for instance), as base64 text. The path must lie in the calling window's
// file scope (framework/fs_scope.hpp).
#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/plugins/services.hpp"

namespace velmaris::framework::plugins {
namespace {

// Beyond this a single answer would hold the page (and its memory) for long.
constexpr std::size_t kMaxReadBytes = 64 * 1024 * 1024;

// Type and size are checked with fstat on the already opened descriptor, so the checks apply to
// the very file that is read. Every failure path closes the descriptor before returning.
core::Result<std::string> read_whole_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return core::fail(fmt::format("Failed to read file {}: {}", path.string(), std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return core::fail(fmt::format("Failed to read file {}: not a regular file", path.string()));
    }
    // Rejects the file early by its reported size. The loop checks again, because a file can grow
    // while it is being read.
    if (static_cast<std::size_t>(info.st_size) > kMaxReadBytes) {
        ::close(fd);
        return core::fail(
            fmt::format("Failed to read file {}: the file is larger than {} bytes", path.string(), kMaxReadBytes));
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const auto got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried instead of being reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // errno is copied before close, which could overwrite it.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            return core::fail(fmt::format("Failed to read file {}: {}", path.string(), reason));
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > kMaxReadBytes) {
            ::close(fd);
            return core::fail(
                fmt::format("Failed to read file {}: the file is larger than {} bytes", path.string(), kMaxReadBytes));
        }
    }
    ::close(fd);
    return bytes;
}

std::string to_base64(std::string_view bytes) {
    // Base64 uses four characters for each started group of three bytes, including padding. For
    // example, 5 bytes need 4*((5+2)/3) = 8 characters.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // Keeps exactly the characters the encoder reports as written.
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace

void add_fs_operations(Router& router, const Services& services) {
    // The scope holder is captured as a shared pointer, so the operation keeps it alive on its
    // own. The operation is marked blocking so the router may hand it to its spawn function.
    auto scopes = services.file_scopes;
    router.add(
        "fs", "read_file",
        Operation{{"fs:allow-read-file", "fs:read-all"}, true, [scopes](Invocation& in) -> core::Result<core::Json> {
                      const auto path = VEL_TRY(in.arg<std::string>("path"));
                      // The path is checked against the calling window's scope before anything is
                      // opened, and the file read is the path that check returns.
                      const auto allowed = VEL_TRY(scopes->check(in.window_label(), path));
                      return to_base64(VEL_TRY(read_whole_file(allowed)));
                  }});
}

}  // namespace velmaris::framework::plugins
