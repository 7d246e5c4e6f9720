/*
 * Keeps a process-wide model registry in one static object guarded by one mutex. set_model_store
 * can replace the settings only until the first spec access builds both entries. After that, the
 * settings and entries stay fixed, and the returned references stay valid for the life of the
 * process. The language rule, the folder helpers and the per-id download locks are built on top of
 * the registry.
 */
#include "llm/gguf_spec.hpp"

#include <map>

#include "core/deployment.hpp"

namespace velmaris::llm {
namespace {

struct Registry {
    std::mutex lock;
    ModelStoreSettings settings;
    // Once true, the two specs are final and set_model_store is ignored.
    bool built = false;
    GgufSpec ministral;
    GgufSpec qwen;
};

Registry& registry() {
    static Registry r;
    return r;
}

GgufSpec make_spec(const std::string& base, std::string id, std::string filename, std::string sha256,
                   std::string hf_tokenizer_id, std::string tokenizer, std::uint64_t size) {
    GgufSpec spec;
    spec.id = std::move(id);
    spec.url = base + "/models/llm/" + filename;
    spec.filename = std::move(filename);
    spec.sha256 = std::move(sha256);
    spec.hf_tokenizer_id = std::move(hf_tokenizer_id);
    spec.tokenizer_base_url = base + "/models/llm/tokenizers/" + tokenizer + "/";
    spec.tokenizer_dir = std::move(tokenizer);
    spec.size_bytes = size;
    return spec;
}

// The specs are built lazily under the lock, from whatever settings are current at the first
// access.
Registry& built_registry() {
    auto& r = registry();
    std::lock_guard lock(r.lock);
    if (!r.built) {
        const auto& s = r.settings;
        r.ministral = make_spec(s.base, "ministral-3", "Ministral-3-Instruct-Q4_K_M.gguf", s.ministral_sha256,
                                "mistralai/Ministral-3B-Instruct-2412", "Ministral-3-Instruct-2410", 2146497824ULL);
        r.qwen = make_spec(s.base, "qwen2.5-3b", "Qwen2.5-3B-Instruct-Q4_K_M.gguf", s.qwen_sha256,
                           "Qwen/Qwen2.5-3B-Instruct", "Qwen2.5-3B-Instruct", 2104932768ULL);
        r.built = true;
    }
    return r;
}

}  // namespace

void set_model_store(ModelStoreSettings settings) {
    auto& r = registry();
    std::lock_guard lock(r.lock);
    // A call after the build returns without changing anything.
    if (!r.built) r.settings = std::move(settings);
}

void use_deployment_model_store(const core::DeploymentSettings& deployment) {
    set_model_store({deployment.object_store_base, deployment.ministral_model_sha256, deployment.qwen_model_sha256});
}

const GgufSpec& ministral_spec() { return built_registry().ministral; }
const GgufSpec& qwen_spec() { return built_registry().qwen; }

const GgufSpec& model_for_language(std::string_view language) {
    // With no "-", find returns npos and the whole string is kept. "zh-Hant" becomes "zh" and
    // picks Qwen, while "EN-us" becomes "en" and picks Ministral.
    auto prefix = language.substr(0, language.find('-'));
    std::string lowered(prefix);
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lowered == "ja" || lowered == "ko" || lowered == "zh") return qwen_spec();
    return ministral_spec();
}

std::optional<std::filesystem::path> models_llm_dir(const core::Paths& paths) {
    auto roaming = paths.roaming_dir();
    // With no roaming folder there is no models folder, so tokenizer_dir also returns none.
    if (!roaming) return std::nullopt;
    return *roaming / "models" / "llm";
}

std::optional<std::filesystem::path> tokenizer_dir(const core::Paths& paths, const GgufSpec& spec) {
    auto models = models_llm_dir(paths);
    if (!models) return std::nullopt;
    return *models / "tokenizers" / spec.tokenizer_dir;
}

// Entries are never removed, so each id always maps to the same mutex. The shared_ptr keeps that
// mutex alive for every caller that holds it.
std::shared_ptr<std::mutex> model_download_lock(const GgufSpec& spec) {
    static std::mutex guard;
    static std::map<std::string, std::shared_ptr<std::mutex>> locks;
    std::lock_guard lock(guard);
    // For a new id, operator[] inserts an empty pointer, which is then filled below.
    auto& slot = locks[spec.id];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

}  // namespace velmaris::llm
