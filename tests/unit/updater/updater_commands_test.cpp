// Channels, the check and the signed install against the fake update store.
#include "../api/api_fixture.hpp"
#include "fakes/update_store.hpp"
#include "support/log_capture.hpp"
#include "support/update_packages.hpp"
#include "updater/updater.hpp"

namespace velmaris::updater {
namespace {
using core::Json;
using velmaris::testing::FakeUpdateStore;
using velmaris::testing::make_tar_gz;
namespace fs = std::filesystem;

class Updater : public api::testing::ApiTest {
protected:
    // Sets up an install folder holding "old program" and points the config at the fake store and
    // the test key, with current version 1.5.19. config_ shares the object stored in app state, so
    // later edits to it reach the commands.
    Updater() {
        fs::create_directories(install_dir());
        velmaris::testing::write_file(install_dir() / "velmaris", "old program");
        auto config = std::make_shared<UpdaterConfig>();
        config->manifest_base = store.base_url();
        config->public_key = key.public_key_setting();
        config->current_version = "1.5.19";
        config->install_dir = install_dir();
        config->check_timeout = std::chrono::seconds(5);
        config_ = config;
        h.app().state().manage(config);
    }
    fs::path install_dir() const { return h.root() / "opt" / "velmaris"; }
    // The package holds an executable named velmaris and a share folder.
    std::string package() const { return make_tar_gz({{"velmaris", "new program", '0', "", 0755}, {"share/", "", '5'}}); }
    // Offers `bytes` as version on the stable channel, signed as given.
    void offer(const std::string& version, const std::string& bytes, const std::string& signature,
               FakeUpdateStore::Package shape = {}) {
        shape.bytes = bytes;
        store.add_package("velmaris.tar.gz", shape);
        store.set_manifest("stable", FakeUpdateStore::manifest(version, store.package_url("velmaris.tar.gz"), signature));
    }
    std::vector<std::string> progress() {
        std::vector<std::string> out;
        // Each update-progress payload is returned as compact JSON, in the order it was emitted.
        for (const auto& e : h.events("update-progress")) out.push_back(core::to_compact_text(e.payload));
        return out;
    }
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        // The listing covers the install folder's parent, so any staging or backup folder left
        // beside it shows up.
        for (const auto& entry : fs::directory_iterator(install_dir().parent_path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    FakeUpdateStore store;
    velmaris::testing::MinisignKey key;
    std::shared_ptr<UpdaterConfig> config_;
};

TEST_F(Updater, TheChannelIsExactlyRcOrStable) {
    EXPECT_EQ(ok("get_update_channel"), "stable");
    // Only the exact lowercase "stable" or "rc" is accepted. A different case or a leading space
    // is rejected.
    EXPECT_EQ(error("set_update_channel", Json{{"channel", "RC"}}), "Invalid channel: RC. Must be 'stable' or 'rc'.");
    EXPECT_EQ(error("set_update_channel", Json{{"channel", " rc"}}), "Invalid channel:  rc. Must be 'stable' or 'rc'.");
    // Rejected values write no row.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM user_preferences WHERE key = 'update_channel'"), 0);
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(ok("set_update_channel", Json{{"channel", "stable"}}), nullptr);
    EXPECT_EQ(text("SELECT value FROM user_preferences WHERE key = 'update_channel'"), "stable");  // a row is written
    EXPECT_TRUE(logs.contains("Update channel set to: stable"));
    ok("set_update_channel", Json{{"channel", "rc"}});
    EXPECT_EQ(ok("get_update_channel"), "rc");
    // The stored value is checked again on read. A different case, an unknown name or an empty
    // value all read back as stable.
    for (const char* stored : {"RC", "beta", ""}) {
        run("UPDATE user_preferences SET value = ? WHERE key = 'update_channel'", std::string(stored));
        EXPECT_EQ(ok("get_update_channel"), "stable") << stored;
    }
}

TEST_F(Updater, TheCheckReadsTheChannelsManifest) {
    store.set_manifest("stable", FakeUpdateStore::manifest("1.5.20", store.package_url("s.tar.gz"), "sig"));
    store.set_manifest("rc", FakeUpdateStore::manifest("1.6.0-rc.1", store.package_url("r.tar.gz"), "sig"));
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(core::to_compact_text(ok("check_for_update")),
              R"({"available":true,"version":"1.5.20","current_version":"1.5.19"})");
    // The log shows that stable reads releases/latest.json under the base URL. Below, rc reads
    // releases/latest-rc.json, and the update log adds a v prefix.
    EXPECT_TRUE(logs.contains("Checking for updates on channel 'stable' -> " + store.base_url() + "releases/latest.json"));
    EXPECT_TRUE(logs.contains("Update available: v1.5.20"));
    ok("set_update_channel", Json{{"channel", "rc"}});
    EXPECT_EQ(core::to_compact_text(ok("check_for_update")),
              R"({"available":true,"version":"1.6.0-rc.1","current_version":"1.5.19"})");
    EXPECT_EQ(store.requests().back().target, "/releases/latest-rc.json");

    // A manifest version that is equal, older, or a pre-release of the current version gives
    // available false with a null version.
    for (const char* version : {"1.5.19", "1.5.18", "1.5.19-rc.3"}) {
        store.set_manifest("rc", FakeUpdateStore::manifest(version, store.package_url("r.tar.gz"), "sig"));
        EXPECT_EQ(core::to_compact_text(ok("check_for_update")),
                  R"({"available":false,"version":null,"current_version":"1.5.19"})")
            << version;
    }
    // With the rc manifest removed, the check fails with the generic prefix.
    store.set_manifest("rc", std::nullopt);
    EXPECT_TRUE(error("check_for_update").starts_with("Update check failed: "));
}

TEST_F(Updater, AnUnreachableStoreFailsTheCheck) {
    // Port 1 on loopback refuses the connection. A base that does not parse gives a different
    // error, which names the joined endpoint.
    config_->manifest_base = "http://127.0.0.1:1/";
    EXPECT_TRUE(error("check_for_update").starts_with("Update check failed: "));
    config_->manifest_base = "not a url";
    EXPECT_EQ(error("check_for_update"), "Invalid endpoint URL: not a url/releases/latest.json");
}

TEST_F(Updater, AGoodPackageInstallsByRenameWithProgressInOrder) {
    const auto bytes = package();
    // A piece size of half plus one splits the body into two pieces. For 1001 bytes the pieces are
    // 501 and 500, so downloaded reads 501 and then 1001.
    offer("1.5.20", bytes, key.sign(bytes), {.piece_size = bytes.size() / 2 + 1});
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(ok("download_and_install_update"), nullptr);
    EXPECT_EQ(velmaris::testing::read_file(install_dir() / "velmaris"), "new program");
    // The old install moves to the install path with ".old" added, and the new contents take its
    // place.
    EXPECT_EQ(velmaris::testing::read_file(fs::path(install_dir().string() + ".old") / "velmaris"), "old program");
    const auto total = std::to_string(bytes.size());
    const auto first = std::to_string(bytes.size() / 2 + 1);
    EXPECT_EQ(progress(), (std::vector<std::string>{
                              R"({"event":"Started","content_length":)" + total + R"(,"chunk_length":null,"downloaded":null})",
                              R"({"event":"Progress","content_length":)" + total + R"(,"chunk_length":)" + first +
                                  R"(,"downloaded":)" + first + "}",
                              R"({"event":"Progress","content_length":)" + total + R"(,"chunk_length":)" +
                                  std::to_string(bytes.size() - bytes.size() / 2 - 1) + R"(,"downloaded":)" + total + "}",
                              R"({"event":"Finished","content_length":null,"chunk_length":null,"downloaded":null})"}));
    EXPECT_TRUE(logs.contains("Update download complete, ready to install"));
    EXPECT_TRUE(logs.contains("Update downloaded and installed successfully"));
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"velmaris", "velmaris.old"}));  // no staging file left
    // remove_previous_version deletes the ".old" folder the update left.
    remove_previous_version(install_dir());
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"velmaris"}));
}

TEST_F(Updater, WithoutALengthEveryProgressFollowsAStarted) {
    const auto bytes = package();
    // With no announced length, a Started event comes before each Progress. Two pieces give five
    // events, with the full size reported as downloaded in the last Progress.
    offer("1.5.20", bytes, key.sign(bytes), {.announce_length = false, .piece_size = bytes.size() / 2 + 1});
    ok("download_and_install_update");
    const auto events = progress();
    ASSERT_EQ(events.size(), 5u);
    for (std::size_t i : {0u, 2u}) {
        EXPECT_EQ(events[i], R"({"event":"Started","content_length":null,"chunk_length":null,"downloaded":null})");
        EXPECT_TRUE(events[i + 1].starts_with(R"({"event":"Progress","content_length":null,"chunk_length":)"));
    }
    EXPECT_TRUE(events[3].ends_with(R"("downloaded":)" + std::to_string(bytes.size()) + "}"));
}

TEST_F(Updater, RefusedPackagesUnpackNothing) {
    const auto bytes = package();
    std::string changed = bytes;
    // Flipping the 0x20 bit of a middle byte changes the package without changing its length.
    changed[changed.size() / 2] ^= 0x20;
    const velmaris::testing::MinisignKey other;
    struct Case {
        const char* name;
        std::string served;
        std::string signature;
        std::string reason;
    };
    for (const auto& c : {
             Case{"bad signature", bytes, key.sign("something else"), "signature does not match the update key"},
             Case{"wrong key", bytes, other.sign(bytes), "the signature was made with another key"},
             Case{"truncated", bytes.substr(0, bytes.size() - 10), key.sign(bytes), "signature does not match the update key"},
             Case{"changed byte", changed, key.sign(bytes), "signature does not match the update key"},
             Case{"no signature", bytes, "", "the package signature is malformed"},
         }) {
        offer("1.5.20", c.served, c.signature);
        velmaris::testing::LogCapture logs;
        // Each refusal is returned and logged with the same prefix. The old program stays in place
        // and nothing is staged beside it.
        EXPECT_EQ(error("download_and_install_update"), "Download and install failed: " + c.reason) << c.name;
        EXPECT_TRUE(logs.contains("Download and install failed: " + c.reason)) << c.name;
        EXPECT_EQ(velmaris::testing::read_file(install_dir() / "velmaris"), "old program") << c.name;
        EXPECT_EQ(leftovers(), (std::vector<std::string>{"velmaris"})) << c.name;  // nothing staged or unpacked
    }
}

TEST_F(Updater, ErrorsBeforeAndDuringTheDownload) {
    const auto bytes = package();
    offer("1.5.19", bytes, key.sign(bytes));
    velmaris::testing::LogCapture logs;
    // A version equal to the current one stops before any download, so no progress is emitted and
    // no failure is logged.
    EXPECT_EQ(error("download_and_install_update"), "No update available");
    EXPECT_TRUE(progress().empty());
    EXPECT_FALSE(logs.contains("Download and install failed"));

    // The manifest points at a package the store does not hold, so the download gets a 404 and
    // leaves nothing behind.
    store.set_manifest("stable", FakeUpdateStore::manifest("1.5.20", store.package_url("missing.tar.gz"), key.sign(bytes)));
    EXPECT_EQ(error("download_and_install_update"),
              "Download and install failed: Download request failed with status: 404 Not Found");
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"velmaris"}));

    // With the key cleared, the verifier refuses even a correctly signed package.
    config_->public_key = "";  // an unconfigured key refuses every package
    offer("1.5.20", bytes, key.sign(bytes));
    EXPECT_EQ(error("download_and_install_update"), "Download and install failed: no update public key is configured");
    EXPECT_EQ(velmaris::testing::read_file(install_dir() / "velmaris"), "old program");
}

TEST_F(Updater, AFolderOfTheOldNameThatIsNotOursIsNeverRemoved) {
    const fs::path foreign = install_dir().string() + ".old";
    velmaris::testing::write_file(foreign / "notes.txt", "the user's own");
    // A ".old" folder that no update left is kept by remove_previous_version, and it then blocks
    // the install with an error naming its path. Both the user's file and the old program survive.
    remove_previous_version(install_dir());
    EXPECT_TRUE(fs::exists(foreign / "notes.txt"));
    const auto bytes = package();
    offer("1.5.20", bytes, key.sign(bytes));
    EXPECT_EQ(error("download_and_install_update"),
              "Download and install failed: " + foreign.string() + " already exists and was not left by an update");
    EXPECT_EQ(velmaris::testing::read_file(foreign / "notes.txt"), "the user's own");
    EXPECT_EQ(velmaris::testing::read_file(install_dir() / "velmaris"), "old program");
}

TEST_F(Updater, AHostilePackageIsRefusedAfterItsSignatureAndLeavesTheInstallAlone) {
    // The package is signed correctly, so only unpacking refuses the "../escape" entry. The
    // install and its parent folder stay unchanged.
    const auto bytes = make_tar_gz({{"velmaris", "new"}, {"../escape", "x"}});
    offer("1.5.20", bytes, key.sign(bytes));
    EXPECT_EQ(error("download_and_install_update"),
              "Download and install failed: the package holds an entry outside its folder: ../escape");
    EXPECT_EQ(velmaris::testing::read_file(install_dir() / "velmaris"), "old program");
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"velmaris"}));
}

}  // namespace
}  // namespace velmaris::updater
