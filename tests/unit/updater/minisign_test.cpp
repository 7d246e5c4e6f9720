// Package signatures made by the minisign program, checked by our verifier.
#include <gtest/gtest.h>
#include <sodium.h>

#include "support/update_packages.hpp"
#include "updater/minisign.hpp"

namespace velmaris::updater {
namespace {
using velmaris::testing::MinisignKey;

TEST(Minisign, AcceptsOnlyTheUntouchedBytesUnderTheConfiguredKey) {
    const MinisignKey key;
    const MinisignKey other;
    const std::string data = "package bytes \x01\x02\x03 and more";
    // The whole check runs for both signing modes, prehashed and not.
    for (bool prehashed : {true, false}) {
        const auto signature = key.sign(data, prehashed);
        EXPECT_TRUE(verify_minisign(data, signature, key.public_key_setting())) << prehashed;

        std::string changed = data;
        // Flipping one bit of a single byte is enough to fail verification.
        changed[5] ^= 0x01;
        struct Case {
            std::string data, signature, key, reason;
        };
        for (const auto& c : {
                 // Each case changes one input, and the verifier must report the matching reason.
                 // The cases are changed or shortened data, a key mismatch in either direction, an
                 // empty key setting, text that is not base64, and base64 that does not decode to
                 // a well-formed signature file.
                 Case{changed, signature, key.public_key_setting(), "signature does not match the update key"},
                 Case{data.substr(0, data.size() - 1), signature, key.public_key_setting(),
                      "signature does not match the update key"},
                 Case{data, signature, other.public_key_setting(), "the signature was made with another key"},
                 Case{data, other.sign(data, prehashed), key.public_key_setting(),
                      "the signature was made with another key"},
                 Case{data, signature, "", "no update public key is configured"},
                 Case{data, "%%%", key.public_key_setting(), "the package signature is not valid base64"},
                 Case{data, velmaris::testing::base64("untrusted comment: x\nAAAA\n"), key.public_key_setting(),
                      "the package signature is malformed"},
             }) {
            const auto verdict = verify_minisign(c.data, c.signature, c.key);
            ASSERT_FALSE(verdict) << c.reason;
            EXPECT_EQ(verdict.error().message, c.reason);
        }
    }
}

// Only the trusted comment is edited, so the data signature would still match. The failure must
// come from the signature that covers the comment.
TEST(Minisign, TheTrustedCommentIsCoveredByTheGlobalSignature) {
    const MinisignKey key;
    const std::string data = "bytes";
    auto file = std::string();
    {
        // Decode, change the trusted comment, encode again.
        const auto signature = key.sign(data);
        // The base64 length is an upper bound on the decoded size. The buffer is trimmed to the
        // real length afterwards.
        std::string decoded(signature.size(), '\0');
        std::size_t length = 0;
        ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), signature.data(),
                                    signature.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
                  0);
        decoded.resize(length);
        const auto at = decoded.find("trusted comment: velmaris test");
        ASSERT_NE(at, std::string::npos);
        // The searched text is 30 characters long, so the replacement overwrites it in place with
        // text of the same length and only the case of one word changes.
        decoded.replace(at, 30, "trusted comment: velmaris TEST");
        // The edited file is encoded again so the verifier receives the same base64 form that
        // key.sign produces.
        file = velmaris::testing::base64(decoded);
    }
    const auto verdict = verify_minisign(data, file, key.public_key_setting());
    ASSERT_FALSE(verdict);
    EXPECT_EQ(verdict.error().message, "the trusted comment of the signature does not match the update key");
}

}  // namespace
}  // namespace velmaris::updater
