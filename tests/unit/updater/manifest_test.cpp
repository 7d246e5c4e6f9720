// Version order and the manifest's linux entry.
#include <gtest/gtest.h>

#include "updater/manifest.hpp"

namespace velmaris::updater {
namespace {

// Each case gives compare_versions's result as 1, 0 or -1. A leading v and "+build" data are
// ignored. Numeric parts compare as numbers, so 1.10.0 beats 1.9.9 and rc.2 sorts below rc.10. A
// pre-release sits below its release but above the previous release. A longer pre-release beats
// its own prefix, and an alphanumeric identifier beats a numeric one.
TEST(Versions, FollowSemanticVersionOrder) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    for (const auto& c : {Case{"1.5.20", "1.5.19", 1}, Case{"1.5.19", "1.5.19", 0}, Case{"v1.5.19", "1.5.19", 0},
                          Case{"1.5.9", "1.5.19", -1}, Case{"1.10.0", "1.9.9", 1}, Case{"2.0.0", "1.99.99", 1},
                          Case{"1.5.20-rc.1", "1.5.20", -1}, Case{"1.5.20-rc.1", "1.5.19", 1},
                          Case{"1.5.20-rc.2", "1.5.20-rc.10", -1}, Case{"1.5.20-rc.1", "1.5.20-rc", 1},
                          Case{"1.5.20-alpha", "1.5.20-1", 1}, Case{"1.5.20+build.7", "1.5.20", 0}}) {
        EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    }
    // An empty string, two parts, a non-numeric part, a leading zero and an empty pre-release all
    // give nullopt instead of an order.
    for (const char* bad : {"", "1.5", "1.5.x", "1.05.1", "1.5.1-", "one"})
        EXPECT_EQ(compare_versions(bad, "1.5.19"), std::nullopt) << bad;
}

// The linux-x86_64 entry is picked from among several platforms, and the returned version has its
// leading v removed.
TEST(Manifest, NeedsAVersionAndTheLinuxPackage) {
    const auto offer = parse_manifest(
        R"({"version":"v1.5.20","notes":"n","pub_date":"2026-01-05T10:00:00Z","platforms":{)"
        R"("windows-x86_64":{"url":"https://x/w.exe","signature":"s1"},)"
        R"("linux-x86_64":{"url":"https://x/l.tar.gz","signature":"s2"}}})");
    ASSERT_TRUE(offer) << offer.error().message;
    EXPECT_EQ(offer->version, "1.5.20");
    EXPECT_EQ(offer->url, "https://x/l.tar.gz");
    EXPECT_EQ(offer->signature, "s2");
    struct Case {
        const char* text;
        const char* error;
    };
    // Each manifest lacks one required piece: an object, a version, platforms, the linux entry, or
    // that entry's signature. The error message names the missing piece.
    for (const auto& c : {
             Case{"[]", "the update manifest is not a JSON object"},
             Case{R"({"platforms":{}})", "the update manifest has no valid version"},
             Case{R"({"version":"1.5.20"})", "the update manifest has no platforms"},
             Case{R"({"version":"1.5.20","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
                  "the update manifest has no package for linux-x86_64"},
             Case{R"({"version":"1.5.20","platforms":{"linux-x86_64":{"url":"u"}}})",
                  "the update manifest's linux-x86_64 entry lacks its url or signature"},
         }) {
        const auto parsed = parse_manifest(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error().message, c.error);
    }
    // For text that is not JSON, the parser's detail follows a fixed prefix, so only the prefix is
    // checked.
    EXPECT_TRUE(parse_manifest("{").error().message.starts_with("the update manifest is not valid JSON: "));
}

}  // namespace
}  // namespace velmaris::updater
