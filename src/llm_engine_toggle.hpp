// The on-device engine's commands: the engine preference, its status, the
// model description for a language, and the preparation of the engine
// (policy gate, model file download with progress events, size and SHA-256
// checks). This edition has no engine, so the preparation always ends with
// the engine-start error, after the model file is in place.
//
// A model file reaches its final name only by a rename after both checks;
// the body is streamed to "<file>.downloading" in the same folder. The file
// is data for the engine and is never run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/paths.hpp"
#include "core/result.hpp"
#include "framework/command_registry.hpp"
#include "llm/gguf_spec.hpp"
#include "records/event_payloads.hpp"

namespace velmaris::llm_engine_toggle {

inline constexpr std::string_view kEngineKey = "llm_engine";
inline constexpr std::string_view kProgressEvent = "stonewisp-llm-download-progress";

using ProgressSink = std::function<void(const records::ModelDownloadProgress&)>;

struct DownloadOptions {
    std::chrono::milliseconds total_timeout{std::chrono::hours(1)};
    std::stop_token stop{};
};

// Fetches `url` into `target` through "<target>.downloading"; the checks run
// on what is on disk before the rename.
core::Status download_model_file(const ProgressSink& progress, const std::string& url,
                                 const std::filesystem::path& target, const std::string& sha256,
                                 const std::string& model_id, const std::string& kind, std::uint64_t expected_size,
                                 const DownloadOptions& options = {});

// The digest of the file's contents, 64 lower-case hexadecimal digits.
core::Result<std::string> hash_file_sha256(const std::filesystem::path& file);

// How a preparation finds its model and folders (the program's registry and
// roaming folder; tests give their own).
struct ModelSetup {
    std::function<const llm::GgufSpec&(std::string_view language)> choose = llm::model_for_language;
    std::function<std::optional<std::filesystem::path>()> models_dir;
    std::function<std::optional<std::filesystem::path>(const llm::GgufSpec&)> tokenizer_folder;
    DownloadOptions download;
};
ModelSetup program_setup(const core::Paths& paths);

// The whole preparation; answers the model path once the engine started
// (never in this edition).
core::Result<std::string> ensure_model_ready(const ProgressSink& progress, std::string_view language,
                                             const ModelSetup& setup);

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::llm_engine_toggle
