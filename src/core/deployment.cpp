/*
 * Loads DeploymentSettings from a JSON file or its defaults, then applies VELMARIS_DEPLOY_
 * environment overrides. A process-wide copy is held behind a mutex. process_deployment_settings
 * loads it on first use unless set_process_deployment_settings stored one before.
 */
#include "core/deployment.hpp"

#include <mutex>
#include <optional>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmaris::core {
namespace fs = std::filesystem;

Result<DeploymentSettings> load_deployment_settings(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(fmt::format("Failed to read deployment settings {}", file.string()));
    std::ostringstream text;
    text << in.rdbuf();
    auto settings = record::from_text<DeploymentSettings>(text.str());
    if (!settings)
        return fail(fmt::format("Failed to read deployment settings {}: {}", file.string(), settings.error().message));
    apply_environment_overrides(*settings);
    return settings;
}

Result<DeploymentSettings> load_deployment_settings(const std::vector<fs::path>& search_folders) {
    // The variable takes precedence over the folders. If its file cannot be read, that error is
    // returned and no folder is tried.
    if (const char* named = std::getenv(kDeploymentFileVariable); named && *named)
        return load_deployment_settings(fs::path(named));
    for (const auto& folder : search_folders) {
        std::error_code ec;
        // Folders that cannot be inspected are skipped, and the first folder holding the file
        // wins.
        if (fs::is_regular_file(folder / "deployment.json", ec)) return load_deployment_settings(folder / "deployment.json");
    }
    DeploymentSettings defaults;
    apply_environment_overrides(defaults);
    return defaults;
}

void apply_environment_overrides(DeploymentSettings& settings) {
    // Going through the JSON tree lets every field be overridden by its key generically. Example:
    // cloud_api_base is read from VELMARIS_DEPLOY_CLOUD_API_BASE.
    auto tree = record::to_json(settings);
    bool changed = false;
    for (auto& [key, value] : tree.items()) {
        std::string variable = "VELMARIS_DEPLOY_";
        for (const char c : key) variable.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        const char* override_value = std::getenv(variable.c_str());
        if (!override_value) continue;
        changed = true;
        // Every field that is not a list is a string, so the raw text is stored as it stands.
        if (!value.is_array()) {
            value = override_value;
            continue;
        }
        // Lists are given as words separated by blanks.
        value = Json::array();
        std::istringstream words(override_value);
        // Example: "a  b c" becomes ["a", "b", "c"], and a value of only blanks gives an empty
        // list.
        for (std::string word; words >> word;) value.push_back(word);
    }
    if (!changed) return;
    // If the overridden tree does not read back as settings, the settings are left as they were.
    if (auto updated = record::from_json<DeploymentSettings>(tree)) settings = std::move(*updated);
}

namespace {
std::mutex& process_settings_lock() {
    static std::mutex lock;
    return lock;
}
std::optional<DeploymentSettings>& process_settings() {
    static std::optional<DeploymentSettings> settings;
    return settings;
}
}  // namespace

DeploymentSettings process_deployment_settings() {
    std::lock_guard guard(process_settings_lock());
    auto& settings = process_settings();
    if (!settings) {
        // With no folders to search, only the variable's file or the defaults can apply.
        auto loaded = load_deployment_settings(std::vector<fs::path>{});
        // A failed load falls back to bare defaults, without the environment overrides.
        settings = loaded ? std::move(*loaded) : DeploymentSettings{};
    }
    // A copy is returned, so callers never hold the lock while using the settings.
    return *settings;
}

void set_process_deployment_settings(DeploymentSettings settings) {
    std::lock_guard guard(process_settings_lock());
    process_settings() = std::move(settings);
}

}  // namespace velmaris::core
