/*
 * Turns raw float samples into an AAC-in-MP4 file by running FFmpeg as a child process.
 * encode_pcm_with_ffmpeg checks the input, locates FFmpeg and builds the command from
 * encode_arguments. It then pipes the whole buffer into FFmpeg's stdin and closes it so FFmpeg
 * sees the end of input. Finally it waits and logs FFmpeg's output. pcm_bytes and system_cause
 * supply the bytes and error texts it uses.
 */
#include "audio/encode.hpp"

#include <bit>

#include <fmt/format.h>

#include "audio/ffmpeg.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/process.hpp"
#include "core/unicode.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::encode";

// pcm_bytes hands over the floats' memory unchanged, which matches FFmpeg's f32le input only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little, "PCM bytes are handed over as stored");

// Joins the arguments with spaces, each one quoted, for the debug log only.
std::string quoted_command(const std::vector<std::string>& argv) {
    std::string out;
    for (const auto& arg : argv) {
        if (!out.empty()) out += ' ';
        out += core::debug_quoted(arg);
    }
    return out;
}

}  // namespace

std::vector<std::string> encode_arguments(std::uint32_t sample_rate, std::uint16_t channels,
                                          const std::filesystem::path& output) {
    // For 48000 Hz and 2 channels this reads raw f32le with "-ar 48000 -ac 2" from stdin (pipe:0)
    // and writes AAC-LC at 192 kbit/s. +faststart puts the index at the start of the file, and no
    // -y is given.
    return {"-f",       "f32le", "-ar",        std::to_string(sample_rate), "-ac",     std::to_string(channels),
            "-i",       "pipe:0", "-c:a",      "aac",                       "-b:a",    "192k",
            "-profile:a", "aac_low", "-movflags", "+faststart",             "-f",      "mp4",
            output.string()};
}

// A view into the span's own storage: the samples must outlive every use of the returned bytes.
std::string_view pcm_bytes(std::span<const float> samples) {
    return {reinterpret_cast<const char*>(samples.data()), samples.size_bytes()};
}

std::string system_cause(const core::Error& error) {
    const auto& text = error.message;
    // rfind takes the last ": ", so "a: b: c" gives "c"; a text without one is returned whole.
    const auto colon = text.rfind(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

core::Status encode_pcm_with_ffmpeg(std::string_view data, std::uint32_t sample_rate, std::uint16_t channels,
                                    const std::filesystem::path& output) {
    core::log::debug(kTarget, "Starting FFmpeg process for {} bytes of audio data", data.size());
    // Checked before FFmpeg is looked for, so empty input fails the same way whether or not FFmpeg
    // exists.
    if (data.empty()) return core::fail("No audio data provided for encoding");
    const auto ffmpeg = ffmpeg::ffmpeg_path();
    if (!ffmpeg) return core::fail("FFmpeg not found. Please install FFmpeg to save recordings.");
    core::log::debug(kTarget, "Using FFmpeg at: {}", core::debug_quoted(ffmpeg->string()));
    const auto output_text = output.string();
    if (!core::unicode::is_valid_utf8(output_text))
        return core::fail("Output path is not valid UTF-8: " + core::debug_quoted(output_text));

    std::vector<std::string> argv{ffmpeg->string()};
    for (auto& arg : encode_arguments(sample_rate, channels, output)) argv.push_back(std::move(arg));
    core::log::debug(kTarget, "FFmpeg command: {}", quoted_command(argv));

    core::SpawnOptions options;
    options.stdin_mode = core::Stdio::Pipe;
    options.stdout_mode = core::Stdio::Pipe;
    options.stderr_mode = core::Stdio::Pipe;
    auto child = core::Child::start(argv, options);
    if (!child) return core::fail("Failed to spawn FFmpeg process: " + system_cause(child.error()));
    core::log::debug(kTarget, "FFmpeg process spawned");

    // The child's output is drained while we write, so it never stalls on a full pipe.
    if (auto written = child->write_stdin(data); !written) {
        // Closing stdin, then killing and waiting, reaps the child so no process is left behind
        // after a failed write.
        child->close_stdin();
        (void)child->kill();
        (void)child->wait();
        return core::fail("Failed to write audio to FFmpeg: " + system_cause(written.error()));
    }
    core::log::debug(kTarget, "Dropping stdin");
    // The end of input tells FFmpeg to finish the file; without it the wait below would block.
    child->close_stdin();

    core::log::debug(kTarget, "Waiting for FFmpeg process to exit");
    auto status = child->wait();
    if (!status) return core::fail("Failed waiting for FFmpeg: " + status.error().message);
    // Read only after the exit; a failed read is logged as empty output.
    const auto out = child->read_stdout().value_or(std::string());
    const auto err = child->read_stderr().value_or(std::string());
    core::log::debug(kTarget, "FFmpeg process exited with status: {}", status->describe());
    core::log::debug(kTarget, "FFmpeg stdout: {}", core::unicode::lossy_utf8(out));
    core::log::debug(kTarget, "FFmpeg stderr: {}", core::unicode::lossy_utf8(err));
    if (status->success()) return core::ok();
    core::log::error(kTarget, "FFmpeg process failed with status: {}", status->describe());
    core::log::error(kTarget, "FFmpeg stderr: {}", core::unicode::lossy_utf8(err));
    return core::fail("FFmpeg process failed with status: " + status->describe());
}

}  // namespace velmaris::audio
