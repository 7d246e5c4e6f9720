/*
 * Unit tests for SecretBox, which seals strings into text that is_sealed recognises and unseals
 * them with the same key. They cover round trips of empty, pointer-less and non-ASCII input, and
 * refusal of other keys and altered text. They also check the key file that open creates: its
 * size, owner-only permissions, reuse by later opens, and agreement when many threads open it at
 * once. A key file of the wrong size is refused, and one with loose permissions is tightened.
 */
#include "core/secret_box.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace velmaris::core {
namespace {

using testing::TempDir;

// Keeps only the permission bits, so comparisons with 0600 and 0700 ignore the file-type bits of
// st_mode.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

TEST(SecretBox, SealedTextsOpenBackAndNeverShowThePlainText) {
    const auto box = SecretBox::from_key({1, 2, 3});
    // An empty view without any pointer behind it seals like any other text.
    for (const std::string_view plain : {std::string_view("sk-live-1234567890"), std::string_view(""),
                                         std::string_view(), std::string_view("ключ with ünïcode")}) {
        const auto sealed = box.seal(plain);
        EXPECT_TRUE(SecretBox::is_sealed(sealed));
        // An empty plain text is found at position 0 of any string, so the no-leak check is
        // skipped for it.
        if (!plain.empty()) {
            EXPECT_EQ(sealed.find(plain), std::string::npos);
        }
        EXPECT_EQ(box.unseal(sealed), std::string(plain));
    }
    EXPECT_NE(box.seal("same"), box.seal("same"));  // a fresh nonce each time
}

TEST(SecretBox, OtherKeysAndAlteredTextsDoNotOpen) {
    const auto box = SecretBox::from_key({1});
    const auto other = SecretBox::from_key({2});
    auto sealed = box.seal("secret");
    const std::string expected = "stored secret cannot be opened (the key file was replaced or the value altered)";
    EXPECT_EQ(other.unseal(sealed).error().message, expected);
    // Changes the middle character, writing B when it is already A, so the text always differs.
    sealed[sealed.size() / 2] = sealed[sealed.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(box.unseal(sealed).error().message, expected);
    // A bare prefix, unusable content, too little content and text without the prefix all fail to
    // unseal.
    for (const char* broken : {"vsb1:", "vsb1:!!!", "vsb1:AAAA", "plain"})
        EXPECT_FALSE(box.unseal(broken)) << broken;
}

TEST(SecretBox, KeyFileIsMadeOnceWithOwnerOnlyAccess) {
    TempDir dir;
    const auto key_file = dir / "keys" / "secrets.key";
    auto first = SecretBox::open(key_file);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(std::filesystem::file_size(key_file), SecretBox::kKeyBytes);
    EXPECT_EQ(mode_of(key_file), 0600u);
    EXPECT_EQ(mode_of(key_file.parent_path()), 0700u);

    // A second open reuses the existing key, so text sealed by the first box opens with the
    // second.
    auto second = SecretBox::open(key_file);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->unseal(first->seal("shared")), "shared");
    // Nothing but the key file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(key_file.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

// Eight threads race on a key file that does not exist yet; every sealed text must open with a
// later box, which only holds if all threads ended on the same key.
TEST(SecretBox, ConcurrentFirstUsesAgreeOnOneKey) {
    TempDir dir;
    const auto key_file = dir / "secrets.key";
    std::vector<std::string> sealed(8);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < sealed.size(); ++i)
            threads.emplace_back([&, i] {
                auto box = SecretBox::open(key_file);
                ASSERT_TRUE(box) << box.error().message;
                sealed[i] = box->seal("value");
            });
    }
    // The jthreads joined at the end of the block above, so every seal is done before this open.
    auto box = SecretBox::open(key_file);
    ASSERT_TRUE(box);
    for (const auto& text : sealed) EXPECT_EQ(box->unseal(text), "value");
}

TEST(SecretBox, DamagedOrWideOpenKeyFiles) {
    TempDir dir;
    const auto key_file = testing::write_file(dir / "secrets.key", "short");
    auto damaged = SecretBox::open(key_file);
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error().message.find("damaged (wrong size)"), std::string::npos);

    const auto loose = testing::write_file(dir / "loose.key", std::string(SecretBox::kKeyBytes, 'k'));
    ::chmod(loose.c_str(), 0644);
    // A right-sized key file that others can read still opens, and open narrows its mode to 0600.
    ASSERT_TRUE(SecretBox::open(loose));
    EXPECT_EQ(mode_of(loose), 0600u);
}

}  // namespace
}  // namespace velmaris::core
