// Platform facts and process statistics from Linux's own sources.
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/process.hpp"
#include "lib/platform_info.hpp"
#include "support/headless_app.hpp"

namespace velmaris::shell {
namespace {
using core::Json;

// Samples read as pid, parent, CPU ticks and resident bytes, as the assertions below show.
// Children are counted only if their parent is 100 and they appear in both walks. 300 is a
// grandchild, 203 appears only after and 202 only before.
TEST(ProcessStatistics, CountOnlyDirectChildrenPresentInBothWalks) {
    constexpr std::uint64_t kMiB = 1 << 20;
    const std::vector<ProcessSample> before{
        {100, 1, 1000, 0}, {200, 100, 50, 0}, {201, 100, 10, 0}, {300, 200, 0, 0}, {202, 100, 0, 0}};
    const std::vector<ProcessSample> after{
        {100, 1, 1100, 40 * kMiB + 5},
        {200, 100, 100, kMiB + kMiB / 2},   // 1.5 MiB
        {201, 100, 10, kMiB + kMiB / 2},    // 1.5 MiB, idle
        {300, 200, 400, 100 * kMiB},        // a grandchild: not counted
        {203, 100, 400, 100 * kMiB},        // started between the walks: not counted
    };                                      // 202 exited between the walks
    // For the app, 1100 − 1000 = 100 of 1000 system ticks, times 4 processors, gives 40%. For the
    // children, 200 used 50 ticks and 201 none, so 50 / 1000 × 4 gives 20%. Each 1.5 MiB child
    // floors to 1 MB before summing, and 40 MiB + 5 bytes floors to 40.
    const auto stats = process_stats(100, before, after, 1000, 4);
    EXPECT_EQ(stats.app_rss_mb, 40u);
    EXPECT_FLOAT_EQ(stats.app_cpu_pct, 40.0F);  // 100 of 1000 system ticks on 4 processors
    EXPECT_EQ(stats.children_rss_mb, 2u);        // 1 + 1, not 3
    EXPECT_FLOAT_EQ(stats.children_cpu_pct, 20.0F);

    // With no system ticks and no tick change, the app figure must come out as 0, not the NaN a
    // plain 0/0 would give. An after walk holding only the app gives no child memory.
    const auto alone = process_stats(100, before, {{100, 1, 1000, 0}}, 0, 4);
    EXPECT_EQ(alone.children_rss_mb, 0u);
    EXPECT_EQ(alone.app_cpu_pct, 0.0F);
}

TEST(ProcessStatistics, StatLinesWithAwkwardNamesRead) {
    // The name holds spaces and parentheses, so fields count from the last ')'. Parent is 17, user
    // 12 plus system 30 ticks give 42, and the resident field is 256 pages times the 4096 page
    // size passed in.
    const std::string line =
        "4242 (Web Content (x)) S 17 4242 4242 0 -1 4194560 1 0 0 0 12 30 0 0 20 0 1 0 100 1000000 256 "
        "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
    const auto sample = parse_process_stat(line, 4096);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->pid, 4242);
    EXPECT_EQ(sample->parent, 17);
    EXPECT_EQ(sample->cpu_ticks, 42u);
    EXPECT_EQ(sample->rss_bytes, 256u * 4096);
    // An empty line and a line cut off before the tick and memory fields both yield no sample.
    EXPECT_FALSE(parse_process_stat("", 4096));
    EXPECT_FALSE(parse_process_stat("12 (x) S 1 2", 4096));
    // Only the aggregate cpu line is summed (10 + 20 + 30 + 40 = 100); cpu0 is not added.
    EXPECT_EQ(parse_system_ticks("cpu  10 20 30 40 0 0 0 0 0 0\ncpu0 1 2 3 4\n"), 100u);
}

TEST(SystemFacts, ComeFromCpuinfoAndOsRelease) {
    // The brand is the first model name and the count is the number of processor blocks; text with
    // neither gives zero.
    const auto cpus = parse_cpuinfo(
        "processor\t: 0\nmodel name\t: Example CPU @ 3.00GHz\n\nprocessor\t: 1\nmodel name\t: Other\n");
    EXPECT_EQ(cpus.brand, "Example CPU @ 3.00GHz");
    EXPECT_EQ(cpus.count, 2u);
    EXPECT_EQ(parse_cpuinfo("").count, 0u);
    // PRETTY_NAME comes back without its quotes; without that key there is no name.
    EXPECT_EQ(os_release_pretty_name("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(os_release_pretty_name("NAME=x\n"), std::nullopt);
}

TEST(PlatformCommands, AnswerForThisMachine) {
    velmaris::testing::HeadlessApp h;
    EXPECT_EQ(h.invoke("get_platform").value, "linux");

    const auto diagnostics = h.invoke("get_system_diagnostics").value;
    EXPECT_EQ(diagnostics["os_name"], "Linux");
    EXPECT_TRUE(diagnostics["os_version"].is_string());
    EXPECT_GE(diagnostics["cpu_cores"].get<std::uint64_t>(), 1u);
    EXPECT_GT(diagnostics["total_ram_mb"].get<std::uint64_t>(), 0u);

    // A busy child shows in the children's figures.
    auto busy = core::Child::start({"sh", "-c", "while :; do :; done"});
    ASSERT_TRUE(busy);
    const auto stats = h.invoke("get_process_stats").value;
    // Killing and reaping the spinning shell right after the reading keeps it from outliving the
    // test.
    busy->kill();
    (void)busy->wait();
    std::vector<std::string> keys;
    for (const auto& [key, value] : stats.items()) keys.push_back(key);
    // The reply must hold exactly these four keys, in the order the object yields them.
    EXPECT_EQ(keys, (std::vector<std::string>{"app_cpu_pct", "app_rss_mb", "children_cpu_pct", "children_rss_mb"}));
    EXPECT_GT(stats["app_rss_mb"].get<std::uint64_t>(), 0u);
    EXPECT_GT(stats["children_cpu_pct"].get<double>(), 0.0);

    const auto space = h.invoke("get_available_disk_space");
    ASSERT_TRUE(space.ok) << space.value;
    EXPECT_GT(space.value.get<std::uint64_t>(), 0u);
    // A relative folder yields no answer.
    EXPECT_FALSE(available_disk_space("relative/folder"));
}

}  // namespace
}  // namespace velmaris::shell
