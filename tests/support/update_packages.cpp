/*
 * Builds test update packages. Archives are assembled header by header in ustar form and
 * gzip-compressed with zlib. Minisign key pairs and signatures are made by running the minisign
 * program in a private temporary folder and are returned as base64 via libsodium. Each archive
 * entry gets a 512-byte header and its content padded to 512-byte blocks, and the archive ends
 * with two zero blocks.
 */
#include "support/update_packages.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmaris::testing {
namespace {

void put_octal(char* field, std::size_t size, std::uint64_t value) {
    // Writes value as zero-padded octal in size-1 digits plus a terminating NUL. For example, mode
    // 0644 in an 8-byte field becomes "0000644".
    std::snprintf(field, size, "%0*llo", static_cast<int>(size - 1), static_cast<unsigned long long>(value));
}

// The field offsets follow the ustar layout: name, mode, uid, gid, size, mtime, checksum, type
// flag, link name, magic and version. A name longer than 100 bytes is cut here and carried in full
// by a preceding long-name entry.
std::string header(const std::string& name, std::uint64_t size, char type, const std::string& link, unsigned mode) {
    std::array<char, 512> h{};
    std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 100));
    put_octal(&h[100], 8, mode);
    put_octal(&h[108], 8, 0);
    put_octal(&h[116], 8, 0);
    put_octal(&h[124], 12, size);
    put_octal(&h[136], 12, 1700000000);
    h[156] = type;
    std::memcpy(&h[157], link.data(), std::min<std::size_t>(link.size(), 100));
    std::memcpy(&h[257], "ustar", 6);
    std::memcpy(&h[263], "00", 2);
    // The checksum is summed with its own eight bytes set to spaces, then written as six octal
    // digits and a NUL, which leaves the last byte a space.
    std::memset(&h[148], ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(&h[148], 8, "%06o", sum);
    return std::string(h.data(), h.size());
}

std::string padded(std::string bytes) {
    // Rounds up to whole 512-byte blocks: 700 bytes become 1024, and 0 stays 0.
    bytes.resize((bytes.size() + 511) / 512 * 512, '\0');
    return bytes;
}

// ASSERT_EQ returns only from this helper, so a failing command records a fatal failure while the
// caller carries on.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

}  // namespace

std::string make_tar_gz(const std::vector<TarEntry>& entries) {
    std::string tar;
    for (const auto& e : entries) {
        if (e.name.size() > 100) {
            // The long-name record's size counts the trailing NUL of the name.
            tar += header("././@LongLink", e.name.size() + 1, 'L', "", 0644) + padded(e.name + '\0');
        }
        // Only regular files ('0') carry data. Links, folders and devices get a header with size
        // zero.
        const std::uint64_t size = e.type == '0' ? e.content.size() : 0;
        tar += header(e.name, size, e.type, e.link, e.mode);
        if (size) tar += padded(e.content);
    }
    tar += std::string(1024, '\0');
    // The bound plus a margin for the gzip header and trailer lets a single Z_FINISH call
    // complete. 15+16 asks zlib for a gzip wrapper with a 32 KiB window.
    uLongf length = compressBound(tar.size()) + 64;
    std::string out(length, '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(tar.data());
    stream.avail_in = static_cast<uInt>(tar.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

MinisignKey::MinisignKey() {
    run("minisign -G -W -p '" + (dir_ / "key.pub").string() + "' -s '" + (dir_ / "key.sec").string() +
        "' >/dev/null 2>&1");
}

std::string MinisignKey::public_key_setting() const { return base64(read_file(dir_ / "key.pub")); }

std::string MinisignKey::sign(const std::string& data, bool prehashed) const {
    const auto file = write_file(dir_ / "data.bin", data);
    // The previous signature file is removed first, so a failed minisign run cannot leave an old
    // one to be read. Passing -l makes the legacy form.
    std::filesystem::remove(dir_ / "data.bin.minisig");
    run("minisign -S " + std::string(prehashed ? "" : "-l ") + "-s '" + (dir_ / "key.sec").string() + "' -m '" +
        file.string() + "' -t 'velmaris test' >/dev/null 2>&1 </dev/null");
    return base64(read_file(dir_ / "data.bin.minisig"));
}

std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length includes a terminating NUL, which the strlen resize trims.
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace velmaris::testing
