// Signatures of update packages in the minisign format, checked with
// libsodium (Ed25519; BLAKE2b-512 for prehashed signatures).
//
//   public key setting: base64 of the two-line key file; its second line is
//     base64 of "Ed" + 8-byte key id + 32-byte public key;
//   signature: base64 of the four-line signature file; line 2 is base64 of
//     the algorithm ("Ed": over the file, "ED": over its BLAKE2b-512) + key id
//     + 64-byte signature, line 3 "trusted comment: …", line 4 base64 of the
//     global signature over (signature bytes ‖ trusted comment).
#pragma once

#include <string_view>

#include "core/result.hpp"

namespace velmaris::updater {

// Ok only when the key ids match and both the signature over `data` and the
// global signature hold. Errors name the reason ("signature does not match
// the update key", "the signature was made with another key", …).
core::Status verify_minisign(std::string_view data, std::string_view signature_setting,
                             std::string_view public_key_setting);

}  // namespace velmaris::updater
