// The registry of the two on-device models (which file, where to fetch it,
// how to check it, which tokenizer goes with it), the rule that picks one for
// a language, where their files live, and the per-model download locks.
//
// The entries are built once from the model store settings (address and the
// two digests), which the program sets at start; they never change after the
// first use. Thread-safety: everything may be used from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.hpp"

namespace velmaris::core {
struct DeploymentSettings;
}

namespace velmaris::llm {

struct TokenizerFileSpec {
    std::string name;
    std::string sha256;           // empty: not verified
    std::uint64_t size_bytes = 0;  // 0: not checked
};

struct GgufSpec {
    std::string id;
    std::string filename;
    std::string url;
    std::string sha256;  // 64 lower-case hexadecimal digits
    std::string hf_tokenizer_id;
    std::string tokenizer_dir;
    std::string tokenizer_base_url;  // ends in "/"
    std::vector<TokenizerFileSpec> tokenizer_files;
    std::uint64_t size_bytes = 0;
};

struct ModelStoreSettings {
    std::string base;  // scheme, host and bucket, no trailing slash
    std::string ministral_sha256;
    std::string qwen_sha256;
};

// Before the first use of the registry (later calls change nothing).
void set_model_store(ModelStoreSettings settings);
void use_deployment_model_store(const core::DeploymentSettings& deployment);

const GgufSpec& ministral_spec();
const GgufSpec& qwen_spec();

// "ja", "ko" and "zh" (the part before the first "-", ASCII case ignored)
// choose Qwen; everything else Ministral.
const GgufSpec& model_for_language(std::string_view language);

// <roaming>/models/llm; none when the roaming folder is unknown.
std::optional<std::filesystem::path> models_llm_dir(const core::Paths& paths);
// <models dir>/tokenizers/<tokenizer_dir>.
std::optional<std::filesystem::path> tokenizer_dir(const core::Paths& paths, const GgufSpec& spec);

// The one lock per model (by id) that serialises its file phases.
std::shared_ptr<std::mutex> model_download_lock(const GgufSpec& spec);

}  // namespace velmaris::llm
