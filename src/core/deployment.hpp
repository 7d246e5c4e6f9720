// Settings of the deployment: the values the program is shipped with that are
// not part of its behaviour (the application identifier, service addresses,
// the update key). They live in one file, `deployment.json`, beside the
// program; tests point VELMARIS_DEPLOYMENT_FILE at their own file, and each
// value can also be overridden by VELMARIS_DEPLOY_<KEY> (the key upper-cased).
// Nothing secret is compiled in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/record.hpp"
#include "core/result.hpp"

namespace velmaris::core {

struct DeploymentSettings {
    std::string identifier = "app.velmaris.desktop";
    std::string cloud_api_base;       // the maker's cloud API, for example "https://api.velmaris.app"
    std::string cloud_domain;         // hosts under it are allowed to the page over https and wss
    std::string object_store_base;    // update manifests and model files
    std::string crash_ingest_domain;  // the crash-report service's ingest hosts
    std::string update_endpoint;      // the update manifest
    std::string update_public_key;    // base64 of the minisign public-key file
    std::string crash_report_dsn;
    std::string analytics_key;
    std::string analytics_host;
    std::vector<std::string> extra_connect_sources;  // more connect-src sources (test servers)
    std::string generative_language_base = "https://generativelanguage.googleapis.com";  // the schedule import
    std::string google_fallback_key;  // provisioned with the installation; used when the user stored none
    // The language-model providers' API bases (scheme and host).
    std::string openai_api_base = "https://api.openai.com";
    std::string anthropic_api_base = "https://api.anthropic.com";
    std::string groq_api_base = "https://api.groq.com";
    std::string openrouter_api_base = "https://openrouter.ai";
    // SHA-256 digests of the two on-device model files on the object store.
    std::string ministral_model_sha256;
    std::string qwen_model_sha256;
};

inline constexpr const char* kDeploymentFileVariable = "VELMARIS_DEPLOYMENT_FILE";

// Reads the file (missing keys keep their defaults), then applies the
// environment overrides.
Result<DeploymentSettings> load_deployment_settings(const std::filesystem::path& file);

// The file named by VELMARIS_DEPLOYMENT_FILE, else `deployment.json` in the
// first of `search_folders` that has one; defaults when none exists.
Result<DeploymentSettings> load_deployment_settings(const std::vector<std::filesystem::path>& search_folders);

void apply_environment_overrides(DeploymentSettings& settings);

// The settings this process runs with: those the start-up loaded, else the
// file of VELMARIS_DEPLOYMENT_FILE (or the defaults) with the overrides.
DeploymentSettings process_deployment_settings();
void set_process_deployment_settings(DeploymentSettings settings);

}  // namespace velmaris::core

template <>
struct velmaris::core::record::Describe<velmaris::core::DeploymentSettings> {
    using S = velmaris::core::DeploymentSettings;
    static constexpr std::string_view name = "DeploymentSettings";
    static auto fields() {
        return std::make_tuple(
            defaulted("identifier", &S::identifier, std::string("app.velmaris.desktop")),
            defaulted("cloud_api_base", &S::cloud_api_base), defaulted("cloud_domain", &S::cloud_domain),
            defaulted("object_store_base", &S::object_store_base),
            defaulted("crash_ingest_domain", &S::crash_ingest_domain),
            defaulted("update_endpoint", &S::update_endpoint), defaulted("update_public_key", &S::update_public_key),
            defaulted("crash_report_dsn", &S::crash_report_dsn), defaulted("analytics_key", &S::analytics_key),
            defaulted("analytics_host", &S::analytics_host),
            defaulted("extra_connect_sources", &S::extra_connect_sources),
            defaulted("generative_language_base", &S::generative_language_base,
                      std::string("https://generativelanguage.googleapis.com")),
            defaulted("google_fallback_key", &S::google_fallback_key),
            defaulted("openai_api_base", &S::openai_api_base, std::string("https://api.openai.com")),
            defaulted("anthropic_api_base", &S::anthropic_api_base, std::string("https://api.anthropic.com")),
            defaulted("groq_api_base", &S::groq_api_base, std::string("https://api.groq.com")),
            defaulted("openrouter_api_base", &S::openrouter_api_base, std::string("https://openrouter.ai")),
            defaulted("ministral_model_sha256", &S::ministral_model_sha256),
            defaulted("qwen_model_sha256", &S::qwen_model_sha256));
    }
};
