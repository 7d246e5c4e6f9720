/*
 * Saves a recording while it runs. add_chunk buffers mono float chunks, and once a checkpoint
 * interval of samples has built up, save_checkpoint encodes them into a numbered MP4 in the
 * checkpoints folder. finalize writes what is left as one last checkpoint, joins all checkpoints
 * into the meeting's audio file with FFmpeg's concat demuxer, and deletes the checkpoints folder.
 * Checkpoint numbers run from 0 without gaps. Repeated write failures drop the buffered audio and
 * raise a warning once.
 */
#include "audio/incremental_saver.hpp"

#include <fmt/format.h>

#include "audio/encode.hpp"
#include "audio/ffmpeg.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/process.hpp"
#include "core/unicode.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::incremental_saver";

namespace fs = std::filesystem;

bool entry_exists(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symlink still counts as an existing
    // entry.
    return fs::exists(fs::symlink_status(path, ec));
}

core::Status remove_leftover(const fs::path& path) {
    std::error_code ec;
    // Removing a path that does not exist is not an error, so only real failures fail here.
    fs::remove(path, ec);
    if (ec) return core::fail(fmt::format("Failed to remove {}: {}", path.string(), ec.message()));
    return core::ok();
}

}  // namespace

// At least three digits: 7 gives audio_chunk_007.mp4 and 1234 gives audio_chunk_1234.mp4.
std::string checkpoint_file_name(std::uint32_t number) { return fmt::format("audio_chunk_{:03}.mp4", number); }

std::string concat_list_line(const fs::path& canonical_path) {
    std::string line = "file '";
    for (const char c : canonical_path.string()) {
        // Each quote closes the quoted text, adds an escaped quote and reopens it: /a/it's.mp4
        // becomes file '/a/it'\''s.mp4'.
        if (c == '\'') line += "'\\''";
        else line.push_back(c);
    }
    line += "'\n";
    return line;
}

core::Status join_checkpoints(const std::vector<fs::path>& checkpoints, const fs::path& list_path,
                              const fs::path& output) {
    std::string list;
    for (const auto& checkpoint : checkpoints) {
        std::error_code ec;
        // Absolute canonical paths make the list independent of where it is written; -safe 0 below
        // lets the concat demuxer accept them.
        const auto canonical = fs::canonical(checkpoint, ec);
        if (ec) return core::fail(ec.message());
        list += concat_list_line(canonical);
    }
    VEL_TRY_STATUS(core::write_file_atomically(list_path, list, 0644));
    const auto ffmpeg = ffmpeg::ffmpeg_path();
    if (!ffmpeg) return core::fail("FFmpeg not found. Please install FFmpeg to finalize recordings.");
    core::log::info(kTarget, "Using FFmpeg at: {}", core::debug_quoted(ffmpeg->string()));
    if (!core::unicode::is_valid_utf8(list_path.string()))
        return core::fail("List file path contains invalid UTF-8: " + core::debug_quoted(list_path.string()));
    if (!core::unicode::is_valid_utf8(output.string()))
        return core::fail("Output path contains invalid UTF-8: " + core::debug_quoted(output.string()));

    core::SpawnOptions options;
    options.stdin_mode = core::Stdio::Null;
    options.stdout_mode = core::Stdio::Pipe;
    options.stderr_mode = core::Stdio::Pipe;
    // -c copy joins the streams without re-encoding, and -y overwrites an existing output file.
    auto child = core::Child::start({ffmpeg->string(), "-f", "concat", "-safe", "0", "-i", list_path.string(), "-c",
                                     "copy", "-y", output.string()},
                                    options);
    if (!child) return core::fail(system_cause(child.error()));
    auto status = child->wait();
    if (!status) return core::fail(status.error().message);
    (void)child->read_stdout();
    const auto err = core::unicode::lossy_utf8(child->read_stderr().value_or(std::string()));
    if (!status->success()) {
        core::log::error(kTarget, "FFmpeg merge failed: {}", err);
        return core::fail("FFmpeg concat failed: " + err);
    }
    if (!entry_exists(output)) return core::fail("Merged audio file was not created: " + output.string());
    return core::ok();
}

// checkpoints_dir_ is built from the parameter before meeting_folder_ moves it, so
// checkpoints_dir_ must be declared first. The 64-bit product keeps rate × seconds from
// overflowing.
IncrementalSaver::IncrementalSaver(fs::path meeting_folder, std::uint32_t sample_rate)
    : checkpoints_dir_(meeting_folder / kCheckpointsFolder),
      meeting_folder_(std::move(meeting_folder)),
      checkpoint_interval_samples_(std::uint64_t{sample_rate} * kCheckpointSeconds),
      sample_rate_(sample_rate) {}

core::Result<IncrementalSaver> IncrementalSaver::create(const fs::path& meeting_folder, std::uint32_t sample_rate) {
    IncrementalSaver saver(meeting_folder, sample_rate);
    // The checkpoints folder is not created here; the caller must have made it.
    if (!entry_exists(saver.checkpoints_dir_))
        return core::fail("Checkpoints directory does not exist: " + saver.checkpoints_dir_.string());
    return saver;
}

core::Status IncrementalSaver::add_chunk(std::vector<float> samples) {
    buffered_samples_ += samples.size();
    chunks_.push_back(std::move(samples));
    // Samples are mono, one float each, because save_checkpoint encodes with one channel.
    if (buffered_samples_ < checkpoint_interval_samples_) return core::ok();

    auto saved = save_checkpoint();
    if (saved) {
        chunks_.clear();
        buffered_samples_ = 0;
        consecutive_failures_ = 0;
        return core::ok();
    }
    // The chunks stay buffered, so the next add_chunk retries with the new audio appended.
    ++consecutive_failures_;
    const auto& error = saved.error().message;
    if (consecutive_failures_ < kMaxCheckpointAttempts) {
        core::log::warn(kTarget, "Checkpoint write failed (attempt {}/{}): {}", consecutive_failures_,
                        kMaxCheckpointAttempts, error);
        return saved;
    }
    // After kMaxCheckpointAttempts failures in a row the buffered audio is discarded and counting
    // starts over. For example, 96000 samples at 48000 Hz are logged as 2.0s; only the first such
    // drop sets a warning.
    const auto dropped = buffered_samples_;
    total_dropped_samples_ += dropped;
    chunks_.clear();
    buffered_samples_ = 0;
    consecutive_failures_ = 0;
    core::log::error(kTarget, "Checkpoint failed {} times ({}); dropped {:.1f}s of audio ({} total samples dropped)",
                     kMaxCheckpointAttempts, error,
                     static_cast<float>(dropped) / static_cast<float>(sample_rate_), total_dropped_samples_);
    if (!warning_issued_) {
        warning_issued_ = true;
        pending_warning_ = "Audio checkpoint could not be written: " + error;
    }
    return saved;
}

core::Status IncrementalSaver::save_checkpoint() {
    std::vector<float> samples;
    samples.reserve(buffered_samples_);
    for (const auto& chunk : chunks_) samples.insert(samples.end(), chunk.begin(), chunk.end());
    // An empty buffer writes no file and leaves the count unchanged, so the numbers stay
    // contiguous.
    if (samples.empty()) {
        core::log::warn(kTarget, "Attempted to save empty checkpoint, skipping.");
        return core::ok();
    }
    const auto name = checkpoint_file_name(checkpoint_count_);
    const auto target = checkpoints_dir_ / name;
    // Encoding into a hidden partial file and then renaming it means the numbered name only ever
    // holds a complete checkpoint.
    const auto partial = checkpoints_dir_ / ("." + name + ".partial");
    // Both are cleared first because FFmpeg is not told to overwrite, so a file left from an
    // earlier failed attempt would make the encode fail.
    VEL_TRY_STATUS(remove_leftover(target));
    VEL_TRY_STATUS(remove_leftover(partial));
    if (auto encoded = encode_pcm_with_ffmpeg(pcm_bytes(samples), sample_rate_, 1, partial); !encoded) {
        (void)remove_leftover(partial);
        return encoded;
    }
    std::error_code ec;
    fs::rename(partial, target, ec);
    if (ec) return core::fail(fmt::format("Failed to rename checkpoint {}: {}", name, ec.message()));
    // Counted only after the rename, so a failed attempt reuses the same number; the log shows the
    // new count, which is one-based.
    ++checkpoint_count_;
    core::log::info(kTarget, "💾 Saved checkpoint {}: {:.2f}s of audio ({} samples)", checkpoint_count_,
                    static_cast<float>(samples.size()) / static_cast<float>(sample_rate_), samples.size());
    return core::ok();
}

core::Result<fs::path> IncrementalSaver::finalize() {
    core::log::info(kTarget, "Finalizing incremental recording...");
    if (!chunks_.empty()) {
        core::log::info(kTarget, "Saving final checkpoint with remaining {} chunks", chunks_.size());
        // On failure the remaining chunks stay buffered and no merge is tried.
        VEL_TRY_STATUS(save_checkpoint());
        chunks_.clear();
        buffered_samples_ = 0;
    }
    if (checkpoint_count_ == 0) return core::fail("No audio checkpoints to merge - recording may have failed");
    const auto output = meeting_folder_ / kAudioFileName;
    core::log::info(kTarget, "Merging {} checkpoints into final audio file...", checkpoint_count_);
    std::vector<fs::path> checkpoints;
    // Rebuilds the list from 0 to checkpoint_count_ - 1, which holds because numbers are never
    // skipped.
    for (std::uint32_t i = 0; i < checkpoint_count_; ++i) {
        auto path = checkpoints_dir_ / checkpoint_file_name(i);
        if (!entry_exists(path)) return core::fail("Checkpoint file missing: " + path.string());
        checkpoints.push_back(std::move(path));
    }
    VEL_TRY_STATUS(join_checkpoints(checkpoints, checkpoints_dir_ / kConcatListName, output));
    core::log::info(kTarget, "✅ Successfully merged {} checkpoints → {}", checkpoint_count_, output.string());
    core::log::info(kTarget, "Cleaning up {} checkpoint files", checkpoint_count_);
    std::error_code ec;
    // This also removes the concat list; a failure is only logged because the merged file is
    // already complete.
    fs::remove_all(checkpoints_dir_, ec);
    if (ec) core::log::warn(kTarget, "Failed to clean up checkpoints directory: {}", ec.message());
    core::log::info(kTarget, "✅ Finalized recording: {}", output.string());
    return output;
}

std::optional<std::string> IncrementalSaver::take_pending_warning() {
    auto warning = std::move(pending_warning_);
    // Moving from an optional leaves it engaged, so it is reset explicitly and each warning is
    // returned only once.
    pending_warning_.reset();
    return warning;
}

}  // namespace velmaris::audio
