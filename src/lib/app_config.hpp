// The program's own configuration: product, version, window `main`, the
// content security policy, the two capabilities, the deep-link scheme and the
// updater settings. Host names come from the deployment settings.
#pragma once

#include "core/deployment.hpp"
#include "framework/app_config.hpp"

namespace velmaris::shell {

inline constexpr const char* kProductName = "Velmaris";
inline constexpr const char* kVersion = "1.5.19";
inline constexpr const char* kDescription =
    "AI-powered meeting assistant that captures, transcribes, and summarizes your meetings";
inline constexpr const char* kDeepLinkScheme = "velmaris";
inline constexpr const char* kMainWindowLabel = "main";

framework::AppConfig build_app_config(const core::DeploymentSettings& deployment);

}  // namespace velmaris::shell
