/*
 * Checks a minisign signature of a downloaded package with libsodium. Both settings are base64 of
 * the text files minisign writes, so each is decoded, split into lines, and single lines are
 * decoded again. verify_minisign matches the key ids, verifies the Ed25519 signature over the data
 * (or its BLAKE2b digest), then the global signature over signature bytes plus trusted comment.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <array>
#include <string>
#include <vector>

namespace velmaris::updater {
namespace {

// Offsets of 2 + kKeyIdBytes below skip the two algorithm bytes and this key id in both blobs.
constexpr std::size_t kKeyIdBytes = 8;

// Decoded output is never longer than its input, so a buffer of text.size() suffices; whitespace
// and line breaks are skipped, then the string is cut to the decoded length.
core::Result<std::string> from_base64(std::string_view text, std::string_view what) {
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          " \t\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return core::fail(std::string(what) + " is not valid base64");
    out.resize(length);
    return out;
}

// A trailing '\r' is dropped so CRLF files split alike, and a final newline adds no empty line:
// "a\nb\n" gives {"a","b"}.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

core::Status verify_minisign(std::string_view data, std::string_view signature_setting,
                             std::string_view public_key_setting) {
    if (sodium_init() < 0) return core::fail("the signature library could not start");
    if (public_key_setting.empty()) return core::fail("no update public key is configured");

    const auto key_file = VEL_TRY(from_base64(public_key_setting, "the update public key"));
    const auto key_lines = lines_of(key_file);
    if (key_lines.size() < 2) return core::fail("the update public key is not a minisign key");
    const auto key = VEL_TRY(from_base64(key_lines[1], "the update public key"));
    // The key blob is "Ed" + 8-byte id + 32-byte key, 42 bytes in all.
    if (key.size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || key.compare(0, 2, "Ed") != 0)
        return core::fail("the update public key is not a minisign key");

    const auto signature_file = VEL_TRY(from_base64(signature_setting, "the package signature"));
    const auto lines = lines_of(signature_file);
    constexpr std::string_view kTrusted = "trusted comment: ";
    if (lines.size() < 4 || !lines[2].starts_with(kTrusted)) return core::fail("the package signature is malformed");
    const auto signature = VEL_TRY(from_base64(lines[1], "the package signature"));
    const auto global = VEL_TRY(from_base64(lines[3], "the package signature"));
    if (signature.size() != 2 + kKeyIdBytes + crypto_sign_BYTES || global.size() != crypto_sign_BYTES)
        return core::fail("the package signature is malformed");

    const auto algorithm = signature.substr(0, 2);
    if (algorithm != "Ed" && algorithm != "ED") return core::fail("the package signature uses an unknown algorithm");
    if (signature.compare(2, kKeyIdBytes, key, 2, kKeyIdBytes) != 0)
        return core::fail("the signature was made with another key");

    const auto* public_key = reinterpret_cast<const unsigned char*>(key.data() + 2 + kKeyIdBytes);
    const auto* signature_bytes = reinterpret_cast<const unsigned char*>(signature.data() + 2 + kKeyIdBytes);
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    const unsigned char* message = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t message_length = data.size();
    // For "ED" the signed message is the 64-byte BLAKE2b digest of the data rather than the data
    // itself.
    if (algorithm == "ED") {
        crypto_generichash(digest.data(), digest.size(), message, message_length, nullptr, 0);
        message = digest.data();
        message_length = digest.size();
    }
    if (crypto_sign_verify_detached(signature_bytes, message, message_length, public_key) != 0)
        return core::fail("signature does not match the update key");

    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix, so an altered comment fails even when the package signature holds.
    std::string signed_comment(signature.substr(2 + kKeyIdBytes));
    signed_comment += lines[2].substr(kTrusted.size());
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.data()),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                    signed_comment.size(), public_key) != 0)
        return core::fail("the trusted comment of the signature does not match the update key");
    return core::ok();
}

}  // namespace velmaris::updater
