/*
 * Checks the path rules of save_transcript_file and read_audio_file_bytes against a temporary home
 * holding a recordings folder, a folder outside it, and links from inside pointing out. A
 * FileReach allows the recordings folder plus any path remembered in PickedPaths, so tests add
 * picked paths to show that exception. The last test runs the same operations through the command
 * table of a headless app.
 */
#include <gtest/gtest.h>

#include "audio/recording_folders.hpp"
#include "lib/file_commands.hpp"
#include "support/headless_app.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::shell {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh tree: a session folder with a three-byte audio file, a directory link
// named escape and a file link named linked.mp4 both pointing into outside, and a .bashrc that
// must stay unchanged. reach keeps a pointer to picked, which is declared before it and therefore
// outlives it.
struct Folders {
    testing::TempDir dir;
    fs::path home = dir / "home";
    fs::path recordings = home / "Music/Velmaris-Recordings";
    fs::path outside = dir / "outside";
    framework::PickedPaths picked;
    FileReach reach{recordings, &picked};

    Folders() {
        fs::create_directories(recordings / "Standup_2026-01-01_10-00");
        fs::create_directories(outside);
        testing::write_file(home / ".bashrc", "secret");
        testing::write_file(outside / "talk.mp4", "outside audio");
        testing::write_file(recordings / "Standup_2026-01-01_10-00/audio.mp4", "abc");
        fs::create_directory_symlink(outside, recordings / "escape");
        fs::create_symlink(outside / "talk.mp4", recordings / "linked.mp4");
    }
};

// Every path that escapes the folder gives the same outside message: a direct outside path, a
// climb with .., a write through the directory link (also one level deeper, which would need new
// folders), and an existing file in home. A relative name fails while resolving. An empty path, or
// one ending in .., has no filename.
TEST(FileCommands, SaveTranscriptRefusals) {
    Folders f;
    const std::string outside_text = "Transcript path outside allowed directory";
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {(f.outside / "new/t.txt").string(), outside_text},
        {(f.recordings / "../../../outside/t.txt").string(), outside_text},
        {(f.recordings / "escape/t.txt").string(), outside_text},
        {(f.recordings / "escape/deeper/t.txt").string(), outside_text},
        {(f.home / ".bashrc").string(), outside_text},
        {"t.txt", "Invalid transcript path: No such file or directory"},
        {"", "Invalid file path: no filename"},
        {(f.recordings / "..").string(), "Invalid file path: no filename"},
    };
    for (const auto& c : cases) {
        auto saved = save_transcript_file(f.reach, c.path, "text");
        ASSERT_FALSE(saved) << c.path;
        EXPECT_EQ(saved.error().message, c.error) << c.path;
    }
    // Nothing was created or changed outside the folder.
    EXPECT_FALSE(fs::exists(f.outside / "new"));
    EXPECT_FALSE(fs::exists(f.outside / "t.txt"));
    EXPECT_FALSE(fs::exists(f.outside / "deeper"));
    EXPECT_EQ(testing::read_file(f.home / ".bashrc"), "secret");
}

// Writing inside the folder creates the missing notes subfolder, and a second call overwrites the
// file.
TEST(FileCommands, SaveTranscriptInsideTheFolderOrAtAPickedPath) {
    Folders f;
    const auto inside = f.recordings / "Standup_2026-01-01_10-00/notes/transcript.txt";
    ASSERT_TRUE(save_transcript_file(f.reach, inside.string(), "hello\n"));
    EXPECT_EQ(testing::read_file(inside), "hello\n");
    ASSERT_TRUE(save_transcript_file(f.reach, inside.string(), "replaced"));
    EXPECT_EQ(testing::read_file(inside), "replaced");

    // A link at the target is replaced, never written through.
    fs::create_symlink(f.outside / "talk.mp4", f.recordings / "t.txt");
    ASSERT_TRUE(save_transcript_file(f.reach, (f.recordings / "t.txt").string(), "mine"));
    // The link's old target keeps its content and the name is now a regular file, so the link was
    // replaced rather than followed.
    EXPECT_EQ(testing::read_file(f.outside / "talk.mp4"), "outside audio");
    EXPECT_FALSE(fs::is_symlink(f.recordings / "t.txt"));

    // Remembering one outside path allows exactly that path; a sibling in the same outside folder
    // is still refused.
    f.picked.remember(f.outside / "chosen.txt");
    ASSERT_TRUE(save_transcript_file(f.reach, (f.outside / "chosen.txt").string(), "picked"));
    EXPECT_EQ(testing::read_file(f.outside / "chosen.txt"), "picked");
    EXPECT_FALSE(save_transcript_file(f.reach, (f.outside / "other.txt").string(), "x"));
}

// For reads, a file link pointing outside is refused just like the directory link. A non-audio
// extension, an oversized file and a missing file each get their own message. With
// kMaxAudioFileBytes at 67108864, a file grown by one byte is reported as 67108865.
TEST(FileCommands, ReadAudioFileRefusals) {
    Folders f;
    testing::write_file(f.recordings / "notes.txt", "not audio");
    const auto big = f.recordings / "big.mp4";
    testing::write_file(big, "");
    fs::resize_file(big, kMaxAudioFileBytes + 1);
    const std::string outside_text = "Audio file path outside allowed directory";
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {(f.outside / "talk.mp4").string(), outside_text},
        {(f.recordings / "../../../outside/talk.mp4").string(), outside_text},
        {(f.recordings / "escape/talk.mp4").string(), outside_text},
        {(f.recordings / "linked.mp4").string(), outside_text},
        {(f.home / ".bashrc").string(), outside_text},
        {(f.recordings / "notes.txt").string(), "Not an audio file: notes.txt"},
        {big.string(), "Audio file too large (67108865 bytes, max 67108864)"},
        {(f.recordings / "missing.mp4").string(), "Invalid audio file path: No such file or directory"},
    };
    for (const auto& c : cases) {
        auto read = read_audio_file_bytes(f.reach, c.path);
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error().message, c.error) << c.path;
    }
    // At exactly the limit the read succeeds and returns every byte, so only sizes above
    // kMaxAudioFileBytes are refused.
    fs::resize_file(big, kMaxAudioFileBytes);
    auto at_limit = read_audio_file_bytes(f.reach, big.string());
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->size(), kMaxAudioFileBytes);

    // A remembered outside file may be read even though it lies outside the recordings folder.
    f.picked.remember(f.outside / "talk.mp4");
    auto picked = read_audio_file_bytes(f.reach, (f.outside / "talk.mp4").string());
    ASSERT_TRUE(picked);
    EXPECT_EQ(std::string(picked->begin(), picked->end()), "outside audio");
}

// Through the command table: the bytes answer as an array of 0-255 values,
// worked out off the main thread.
TEST(FileCommands, ReadAudioFileAnswersBytes) {
    // The app's default recordings folder is taken from its own paths, so files written there pass
    // the reach check. The bytes come back as an array of numbers, an empty file answers an empty
    // array, and a file in the app root is refused.
    testing::HeadlessApp app;
    const auto folder = audio::get_default_recordings_folder(app.app().paths()) / "M_2026-01-01_10-00";
    testing::write_file(folder / "audio.mp4", std::string("\x00\x7f\xff", 3));
    testing::write_file(folder / "empty.m4a", "");
    auto reply = app.invoke("read_audio_file", {{"filePath", (folder / "audio.mp4").string()}});
    ASSERT_TRUE(reply.ok) << core::to_compact_text(reply.value);
    EXPECT_EQ(core::to_compact_text(reply.value), "[0,127,255]");
    reply = app.invoke("read_audio_file", {{"filePath", (folder / "empty.m4a").string()}});
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(core::to_compact_text(reply.value), "[]");
    reply = app.invoke("read_audio_file", {{"filePath", (app.root() / "x.mp4").string()}});
    EXPECT_FALSE(reply.ok);

    // save_transcript takes filePath and content arguments and writes into the same allowed
    // folder.
    reply = app.invoke("save_transcript", {{"filePath", (folder / "t.txt").string()}, {"content", "words"}});
    ASSERT_TRUE(reply.ok) << core::to_compact_text(reply.value);
    EXPECT_EQ(testing::read_file(folder / "t.txt"), "words");
}

}  // namespace
}  // namespace velmaris::shell
