// Small secrets (provider API keys) protected at rest with libsodium's
// crypto_secretbox (XSalsa20-Poly1305) under a 32-byte key that lives in a
// key file of its own: mode 0600 in a 0700 folder, made on first use.
//
// A sealed text is "vsb1:" followed by the base64 of a fresh random nonce
// and the box, so it is plain ASCII that fits a TEXT column, and tells
// itself apart from a value stored in the clear by an older version.
//
// A SecretBox is immutable after open() and may be shared between threads.
// The key never leaves it and is wiped when it goes away.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace velmaris::core {

class SecretBox {
public:
    static constexpr std::string_view kSealedPrefix = "vsb1:";
    static constexpr std::size_t kKeyBytes = 32;

    // Loads the key of `key_file`, first creating the file (and its folder)
    // with a fresh random key when it is missing; two processes or threads
    // creating it at once end up with the same key. Errors: "Failed to read
    // the key file: …", "Failed to create the key file: …", "the key file
    // … is damaged (wrong size)".
    static Result<SecretBox> open(const std::filesystem::path& key_file);

    // For tests: a box on a given key.
    static SecretBox from_key(const std::array<std::uint8_t, kKeyBytes>& key);

    SecretBox(const SecretBox& other);
    SecretBox& operator=(const SecretBox& other);
    ~SecretBox();

    // A new sealed text on every call, also for the same plain text.
    std::string seal(std::string_view plain) const;
    // The plain text again. A text sealed under another key, or altered:
    // "stored secret cannot be opened (the key file was replaced or the value altered)".
    Result<std::string> unseal(std::string_view sealed) const;

    // Whether `text` has the sealed form (not whether it opens).
    static bool is_sealed(std::string_view text);

private:
    SecretBox() = default;
    std::array<std::uint8_t, kKeyBytes> key_{};
};

}  // namespace velmaris::core
