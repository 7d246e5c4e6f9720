// The checkpoint writer of one recording: keeps the mixed audio on disk while
// the meeting runs, so memory never holds more than about 30 seconds of it.
//
// Every 30 seconds of audio become one checkpoint file
// `.checkpoints/audio_chunk_NNN.mp4` (NNN counted from 000, at least three
// digits), encoded by FFmpeg. A checkpoint is encoded to a hidden temporary
// name and renamed on success, and a leftover file of either name is removed
// first, so one failed attempt cannot block later ones. A failed checkpoint is
// retried with the next chunk; the third failure in a row gives the buffered
// audio up (logged, and a one-time warning for the user) and recording goes
// on. At the end finalize() writes the rest as a last checkpoint and joins
// all of them, without encoding again, into `audio.mp4`.
//
// Not thread-safe: its owner serialises every call (the recording saver
// holds a mutex around it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace velmaris::audio {

inline constexpr std::uint32_t kCheckpointSeconds = 30;
inline constexpr std::uint32_t kMaxCheckpointAttempts = 3;
inline constexpr const char* kCheckpointsFolder = ".checkpoints";
inline constexpr const char* kAudioFileName = "audio.mp4";
inline constexpr const char* kConcatListName = "concat_list.txt";

// "audio_chunk_007.mp4", "audio_chunk_1000.mp4".
std::string checkpoint_file_name(std::uint32_t number);

// One line of the concat list: file '<path>' with each ' written as '\''.
std::string concat_list_line(const std::filesystem::path& canonical_path);

// Joins the given checkpoint files, in order, into `output` by stream copy
// (the list is written to `list_path`). Error texts are FFmpeg's or the file
// system's; "FFmpeg not found. Please install FFmpeg to finalize recordings."
// without FFmpeg.
core::Status join_checkpoints(const std::vector<std::filesystem::path>& checkpoints,
                              const std::filesystem::path& list_path, const std::filesystem::path& output);

class IncrementalSaver {
public:
    // Fails with "Checkpoints directory does not exist: <path>" when the
    // meeting folder has no `.checkpoints` (it is not created here).
    static core::Result<IncrementalSaver> create(const std::filesystem::path& meeting_folder,
                                                 std::uint32_t sample_rate);

    // Keeps the samples; writes a checkpoint once 30 s are buffered. The error
    // is that of the checkpoint attempt this call made.
    core::Status add_chunk(std::vector<float> samples);
    // Encodes the buffered audio into the next checkpoint (the buffer stays).
    core::Status save_checkpoint();
    // The last checkpoint, the join into audio.mp4, the removal of
    // `.checkpoints`; answers the path of audio.mp4.
    core::Result<std::filesystem::path> finalize();

    // The warning for the user, set once per writer; taking it empties it.
    std::optional<std::string> take_pending_warning();

    std::uint32_t checkpoint_count() const { return checkpoint_count_; }
    std::uint64_t total_dropped_samples() const { return total_dropped_samples_; }
    std::uint64_t buffered_samples() const { return buffered_samples_; }
    const std::filesystem::path& checkpoints_dir() const { return checkpoints_dir_; }

private:
    IncrementalSaver(std::filesystem::path meeting_folder, std::uint32_t sample_rate);

    std::vector<std::vector<float>> chunks_;
    std::uint64_t buffered_samples_ = 0;
    std::filesystem::path checkpoints_dir_;
    std::filesystem::path meeting_folder_;
    std::optional<std::string> pending_warning_;
    std::uint64_t checkpoint_interval_samples_;
    std::uint64_t total_dropped_samples_ = 0;
    std::uint32_t checkpoint_count_ = 0;
    std::uint32_t sample_rate_;
    std::uint32_t consecutive_failures_ = 0;
    bool warning_issued_ = false;
};

}  // namespace velmaris::audio
