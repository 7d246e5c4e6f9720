// Opening a meeting's recording folder (with the repair of its stored path)
// and opening links, against the recording opener.
#include <filesystem>

#include "api_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::api::testing {
namespace {
namespace fs = std::filesystem;
using core::Json;

class MeetingFolder : public ApiTest {
protected:
    // Created 2025-03-07 14:05:59 UTC: the stamp is 2025-03-07_14-05.
    void SetUp() override {
        add_meeting("m1", "Plan: Q1/Q2", "2025-03-07T14:05:59+00:00");
        fs::create_directories(recordings());
    }
    fs::path recordings() const { return h.root().path() / "home" / "Music" / "Velmaris-Recordings"; }
    std::vector<fs::path> opened() { return h.backend().opener->opened_paths(); }
    std::optional<std::string> stored_path() { return text("SELECT folder_path FROM meetings WHERE id = 'm1'"); }
};

TEST_F(MeetingFolder, AStoredFolderOpensWithoutASearch) {
    const auto folder = recordings() / "anything";
    fs::create_directories(folder);
    run("UPDATE meetings SET folder_path = ?, updated_at = '2020-01-01T00:00:00+00:00' WHERE id = 'm1'",
        folder.string());
    EXPECT_EQ(ok("open_meeting_folder", Json{{"meetingId", "m1"}}), nullptr);
    EXPECT_EQ(opened(), std::vector<fs::path>{folder});
    EXPECT_EQ(text("SELECT updated_at FROM meetings WHERE id = 'm1'"), "2020-01-01T00:00:00+00:00");
}

TEST_F(MeetingFolder, TheExactNameIsFoundAndStored) {
    const auto exact = recordings() / "Plan_ Q1_Q2_2025-03-07_14-05";
    fs::create_directories(exact);
    fs::create_directories(recordings() / "Other_2025-03-07_14-05");
    EXPECT_EQ(ok("open_meeting_folder", Json{{"meetingId", "m1"}}), nullptr);
    EXPECT_EQ(opened(), std::vector<fs::path>{exact});
    EXPECT_EQ(stored_path(), exact.string());
}

TEST_F(MeetingFolder, ARenamedMeetingIsFoundByItsStampAndFilesAreSkipped) {
    velmaris::testing::write_file(recordings() / "Plan_ Q1_Q2_2025-03-07_14-05", "a file, not a folder");
    velmaris::testing::write_file(recordings() / "notes_2025-03-07_14-05", "x");
    const auto renamed = recordings() / "Old title_2025-03-07_14-05";
    fs::create_directories(renamed);
    fs::create_directories(recordings() / "Old title_2025-03-07_14-06");
    // A stored path that names a file is not opened.
    run("UPDATE meetings SET folder_path = ? WHERE id = 'm1'", (recordings() / "notes_2025-03-07_14-05").string());
    EXPECT_EQ(ok("open_meeting_folder", Json{{"meetingId", "m1"}}), nullptr);
    EXPECT_EQ(opened(), std::vector<fs::path>{renamed});
    EXPECT_EQ(stored_path(), renamed.string());
}

TEST_F(MeetingFolder, FailuresLeaveTheRowAlone) {
    EXPECT_EQ(error("open_meeting_folder", Json{{"meetingId", "nobody"}}), "Meeting not found");
    EXPECT_EQ(error("open_meeting_folder", Json{{"meetingId", "m1"}}), "Recording folder not found for this meeting");
    fs::remove_all(recordings());
    EXPECT_EQ(error("open_meeting_folder", Json{{"meetingId", "m1"}}), "Recording folder not found for this meeting");
    EXPECT_EQ(stored_path(), std::nullopt);

    // The opener fails after the repair: its text, and the path is already stored.
    const auto exact = recordings() / "Plan_ Q1_Q2_2025-03-07_14-05";
    fs::create_directories(exact);
    h.backend().opener->failures().fail("open_path", "no file manager");
    EXPECT_EQ(error("open_meeting_folder", Json{{"meetingId", "m1"}}), "Failed to open folder: no file manager");
    EXPECT_EQ(stored_path(), exact.string());
}

TEST_F(ApiTest, OnlyWebAndMailLinksOpenAndTheyOpenWhole) {
    const std::string link = "https://example.com/search?q=a&b=c|d&e=%20";
    EXPECT_EQ(ok("open_external_url", Json{{"url", link}}), nullptr);
    EXPECT_EQ(ok("open_external_url", Json{{"url", "MAILTO:someone@example.com"}}), nullptr);
    EXPECT_EQ(ok("open_external_url", Json{{"url", "HTTP://example.com"}}), nullptr);
    for (const char* refused : {"file:///home/user/run.desktop", "/usr/bin/xterm", "-e", "javascript:alert(1)",
                                "ssh://host", "", " https://example.com"})
        EXPECT_EQ(error("open_external_url", Json{{"url", refused}}), "Failed to open URL: unsupported scheme")
            << refused;
    EXPECT_EQ(h.backend().opener->opened_urls(),
              (std::vector<std::string>{link, "MAILTO:someone@example.com", "HTTP://example.com"}));
    h.backend().opener->failures().fail("open_url", "no browser");
    EXPECT_EQ(error("open_external_url", Json{{"url", "https://x.org"}}), "Failed to open URL: no browser");
}

}  // namespace
}  // namespace velmaris::api::testing
