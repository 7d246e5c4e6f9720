/*
 * Guards the command table: its size, the form of each name, which commands run synchronously, and
 * that attaching all bodies to a CommandRegistry covers every table entry with no extra names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "lib/command_table.hpp"
#include "lib/commands.hpp"

namespace velmaris::shell {
namespace {

// The count is pinned at 292, so adding or removing a command must update this test. Each name
// must be unique, 8 to 43 characters long, and made only of lowercase letters, digits and
// underscores.
TEST(CommandTable, HoldsUniqueSnakeCaseNamesOfEightToFortyThreeCharacters) {
    const auto table = command_table();
    EXPECT_EQ(table.size(), 292u);
    std::set<std::string_view> names;
    for (const auto& entry : table) {
        EXPECT_TRUE(names.insert(entry.name).second) << "twice: " << entry.name;
        EXPECT_GE(entry.name.size(), 8u) << entry.name;
        EXPECT_LE(entry.name.size(), 43u) << entry.name;
        EXPECT_TRUE(std::all_of(entry.name.begin(), entry.name.end(),
                                [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }))
            << entry.name;
    }
}

// All other entries must use a mode other than Sync. Marking another command Sync, or removing
// Sync from one of these, breaks the set comparison.
TEST(CommandTable, ExactlyTheseSeventeenAreSynchronous) {
    const std::set<std::string_view> expected = {
        "force_reset_recording_state", "get_recording_state",   "get_seconds_since_last_speech",
        "is_recording_paused",         "get_cloud_transcription_flag", "get_transcription_status",
        "set_cloud_transcription_flag", "prompts_clear_cache",  "prompts_get_version",
        "prompts_save_cache",          "set_cloud_route_active", "get_openrouter_models",
        "hide_console",                "read_audio_file",       "set_local_recording",
        "show_console",                "toggle_console"};
    std::set<std::string_view> synchronous;
    for (const auto& entry : command_table())
        if (entry.mode == framework::CommandMode::Sync) synchronous.insert(entry.name);
    EXPECT_EQ(synchronous, expected);
}

// Checks both directions: each attached name must be found in the table, and each table entry must
// have an attached body. The printed count is for information only.
TEST(CommandTable, EveryCommandOfTheTableHasOneBody) {
    framework::CommandRegistry registry(command_table());
    const auto status = attach_all_commands(registry);
    ASSERT_TRUE(status.has_value()) << status.error().message;
    const auto attached = registry.attached_names();
    for (const auto& name : attached) EXPECT_NE(registry.find_in_table(name), nullptr) << name;
    for (const auto& entry : command_table())
        EXPECT_NE(registry.find_attached(entry.name), nullptr) << "no body: " << entry.name;
    std::printf("%zu of %zu commands have a body\n", attached.size(), command_table().size());
}

}  // namespace
}  // namespace velmaris::shell
