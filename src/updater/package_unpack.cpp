/*
 * Extracts a gzip-compressed tar archive into a new folder, reading it strictly in 512-byte blocks
 * through GzipReader. unpack_package reads each header, takes size and type from fixed offsets,
 * and turns pax ('x') and long-name ('L') entries into a name held for the next entry; global pax
 * headers are skipped. Every name passes contained and every link target passes link_stays_inside
 * before anything is written, and one refused entry fails the whole unpack. File data goes through
 * write_file, which also consumes padding to the next block so the stream stays aligned on
 * headers.
 */
#include "updater/package_unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace velmaris::updater {
namespace fs = std::filesystem;
namespace {

// Tar's record unit: headers and data are both laid out in whole 512-byte blocks.
constexpr std::size_t kBlock = 512;

class GzipReader {
public:
    // zlib's gzopen also reads uncompressed files transparently; is_open must be checked before
    // read.
    explicit GzipReader(const fs::path& path) : file_(gzopen(path.c_str(), "rb")) {}
    ~GzipReader() {
        if (file_) gzclose(file_);
    }
    bool is_open() const { return file_ != nullptr; }
    // Fills `size` bytes exactly, or fails.
    core::Status read(char* out, std::size_t size) {
        while (size > 0) {
            // gzread takes an unsigned count, so each call asks for at most 1 MiB; a zero return
            // is end of stream, which here means the archive ended early.
            const int n = gzread(file_, out, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 20)));
            if (n <= 0) {
                int code = 0;
                const char* message = gzerror(file_, &code);
                return core::fail(std::string("the package is truncated or damaged") +
                                  (n < 0 && message ? std::string(": ") + message : std::string()));
            }
            out += n;
            size -= static_cast<std::size_t>(n);
        }
        return core::ok();
    }

private:
    gzFile file_;
};

// Spaces are skipped, a NUL ends the field and any other non-octal character stops parsing:
// "0000644 \0" gives 420.
std::uint64_t octal(const char* field, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size && field[i]; ++i) {
        if (field[i] == ' ') continue;
        if (field[i] < '0' || field[i] > '7') break;
        value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
    }
    return value;
}

// Tar fields are NUL-padded but need not be NUL-terminated when full, so strnlen bounds the read
// at the field size.
std::string field_text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// The entry's path below the root, or nothing when it would leave it.
std::optional<fs::path> contained(const fs::path& relative) {
    // Drops "." and empty parts, so "./a//b" becomes "a/b"; any ".." is refused, even one that
    // would stay inside, and a name reducing to nothing gives nullopt.
    if (relative.empty() || relative.is_absolute()) return std::nullopt;
    fs::path clean;
    for (const auto& part : relative) {
        if (part == "..") return std::nullopt;
        if (part == "." || part.empty()) continue;
        clean /= part;
    }
    if (clean.empty()) return std::nullopt;
    return clean;
}

// A link target, taken from the link's own folder, must stay below the root.
bool link_stays_inside(const fs::path& link, const fs::path& target) {
    // Depth starts at the number of the link's parent parts, each ".." lowers it and each other
    // part raises it; below zero leaves the root. Link "a/b/l" may point to "../../x" but not
    // "../../../x".
    if (target.empty() || target.is_absolute()) return false;
    int depth = 0;
    for (const auto& part : link.parent_path()) (void)part, ++depth;
    for (const auto& part : target) {
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (part != "." && !part.empty()) {
            ++depth;
        }
    }
    return true;
}

// "path=" of a pax extended header.
std::optional<std::string> pax_path(const std::string& records) {
    // A record is "<len> <key>=<value>\n" with len counting the whole record; "13 path=ab/c\n"
    // gives "ab/c", the substr dropping length, space and newline.
    std::size_t at = 0;
    while (at < records.size()) {
        const auto space = records.find(' ', at);
        if (space == std::string::npos) break;
        const auto length = std::stoul(records.substr(at, space - at));
        if (length == 0 || at + length > records.size()) break;
        const auto record = records.substr(space + 1, at + length - space - 2);
        if (record.starts_with("path=")) return record.substr(5);
        at += length;
    }
    return std::nullopt;
}

core::Status write_file(GzipReader& in, const fs::path& path, std::uint64_t size, mode_t mode) {
    std::error_code ec;
    // Whatever sits at the path is removed first; O_EXCL with O_NOFOLLOW then makes open fail
    // rather than reuse a file or follow a link that reappeared.
    fs::remove(path, ec);
    // Created 0600 and widened only by the fchmod after all data is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return core::fail("cannot write " + path.filename().string() + ": " + std::strerror(errno));
    std::array<char, 64 * 1024> buffer{};
    std::uint64_t left = size;
    core::Status status = core::ok();
    while (left > 0 && status) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        status = in.read(buffer.data(), n);
        if (status && ::write(fd, buffer.data(), n) != static_cast<ssize_t>(n))
            status = core::fail("cannot write " + path.filename().string() + ": " + std::strerror(errno));
        left -= n;
    }
    // Only the permission bits reach the file; set-id and sticky bits are masked off.
    if (status && ::fchmod(fd, mode & 0777) != 0) status = core::fail(std::string("chmod: ") + std::strerror(errno));
    if (status && ::fsync(fd) != 0) status = core::fail(std::string("fsync: ") + std::strerror(errno));
    ::close(fd);
    if (!status) return status;
    // Consumes the zero padding after the data: size 700 leaves 324 bytes to the next boundary,
    // size 1024 leaves 0.
    const auto padding = (kBlock - size % kBlock) % kBlock;
    std::array<char, kBlock> pad{};
    return in.read(pad.data(), padding);
}

core::Status skip(GzipReader& in, std::uint64_t size) {
    std::array<char, kBlock> block{};
    // Skips data rounded up to whole blocks; size 0 reads nothing.
    for (std::uint64_t blocks = (size + kBlock - 1) / kBlock; blocks > 0; --blocks)
        VEL_TRY_STATUS(in.read(block.data(), kBlock));
    return core::ok();
}

core::Result<std::string> read_payload(GzipReader& in, std::uint64_t size) {
    // Long names and pax records are held in memory, so they are capped at 1 MiB; the padded
    // blocks are read, then the text is cut back to size.
    if (size > (1u << 20)) return core::fail("the package has an oversized header");
    std::string text((size + kBlock - 1) / kBlock * kBlock, '\0');
    VEL_TRY_STATUS(in.read(text.data(), text.size()));
    text.resize(size);
    return text;
}

}  // namespace

core::Status unpack_package(const fs::path& archive, const fs::path& destination) {
    GzipReader in(archive);
    if (!in.is_open()) return core::fail("cannot open the package");
    std::error_code ec;
    // create_directory returns false for an existing folder, so an existing destination is
    // refused.
    if (!fs::create_directory(destination, ec) || ec)
        return core::fail("cannot create " + destination.string() + ": " + ec.message());
    fs::permissions(destination, fs::perms(0755), ec);

    std::optional<std::string> long_name;
    bool any_entry = false;
    std::array<char, kBlock> header{};
    while (true) {
        VEL_TRY_STATUS(in.read(header.data(), kBlock));
        // An all-zero block marks the end of the archive; the loop ends at the first one.
        if (std::all_of(header.begin(), header.end(), [](char c) { return c == 0; })) break;
        const std::uint64_t size = octal(&header[124], 12);
        const char type = header[156];
        if (type == 'x' || type == 'L') {
            auto payload = VEL_TRY(read_payload(in, size));
            // The held name applies only to the next ordinary entry; a pax header without "path="
            // clears any pending one.
            long_name = type == 'L' ? std::optional(field_text(payload.data(), payload.size())) : pax_path(payload);
            continue;
        }
        if (type == 'g') {
            VEL_TRY_STATUS(skip(in, size));
            continue;
        }
        std::string name = field_text(&header[0], 100);
        // A non-empty ustar prefix is joined in front of the name with "/"; a pending long name
        // then replaces both.
        if (std::memcmp(&header[257], "ustar", 5) == 0 && header[345]) name = field_text(&header[345], 155) + "/" + name;
        if (long_name) name = *std::exchange(long_name, std::nullopt);
        auto relative = contained(name);
        if (!relative) {
            // Entries naming the root itself, such as "./", are skipped instead of refused.
            if (fs::path(name).lexically_normal() == "." || name == "./") {  // the root entry itself
                VEL_TRY_STATUS(skip(in, size));
                continue;
            }
            return core::fail("the package holds an entry outside its folder: " + name);
        }
        const auto target = destination / *relative;
        const auto mode = static_cast<mode_t>(octal(&header[100], 8)) & 0777;
        fs::create_directories(target.parent_path(), ec);
        if (ec) return core::fail("cannot create " + target.parent_path().string() + ": " + ec.message());
        // A parent that is a symbolic link, possibly one this archive created earlier, would
        // redirect the write, so the entry is refused.
        if (fs::is_symlink(fs::symlink_status(target.parent_path())))
            return core::fail("the package writes through a link: " + name);
        switch (type) {
            // '0', NUL (old tar) and '7' all carry regular file data.
            case '0':
            case '\0':
            case '7':
                VEL_TRY_STATUS(write_file(in, target, size, mode));
                break;
            case '5':
                fs::create_directories(target, ec);
                if (ec) return core::fail("cannot create " + target.string() + ": " + ec.message());
                // Folders keep at least owner rwx so later entries can be written into them.
                fs::permissions(target, fs::perms(mode | 0700), ec);
                VEL_TRY_STATUS(skip(in, size));
                break;
            case '2': {
                const auto link_target = fs::path(field_text(&header[157], 100));
                if (!link_stays_inside(*relative, link_target))
                    return core::fail("the package holds a link that leaves its folder: " + name);
                fs::remove(target, ec);
                fs::create_symlink(link_target, target, ec);
                if (ec) return core::fail("cannot create " + target.string() + ": " + ec.message());
                VEL_TRY_STATUS(skip(in, size));
                break;
            }
            // Hard links ('1'), devices, FIFOs and every other type end the unpack.
            default:
                return core::fail(std::string("the package holds an entry of a refused kind: ") + name);
        }
        any_entry = true;
    }
    // An archive holding only headers, pax records or the root entry counts as empty.
    if (!any_entry) return core::fail("the package is empty");
    return core::ok();
}

}  // namespace velmaris::updater
