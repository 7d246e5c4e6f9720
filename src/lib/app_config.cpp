/*
 * Builds the framework configuration for the program. Constants from app_config.hpp combine with
 * the deployment settings here. main_window, content_security_policy and capabilities each produce
 * one part, and build_app_config assembles them. The deployment settings supply the identifier,
 * the host names in connect-src, any extra sources, and the updater endpoint and key.
 */
#include "lib/app_config.hpp"

#include <fmt/format.h>

namespace velmaris::shell {
namespace {

// "https://downloads.example.app/x" -> "https://downloads.example.app"
std::string origin_of(const std::string& url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return url;
    // The search starts after "://", so the slashes of the scheme are not taken for the start of
    // the path.
    const auto path = url.find('/', scheme_end + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

// Only the label, page, title, size and theme are set: 1300 by 840, light theme.
framework::WindowConfig main_window() {
    framework::WindowConfig w;
    w.label = kMainWindowLabel;
    w.url = "index.html";
    w.title = kProductName;
    w.width = 1300;
    w.height = 840;
    w.theme = framework::Theme::Light;
    // Every other setting keeps its default: visible, focused, resizable,
    // maximizable, minimizable, closable, decorated, with shadow, not centred,
    // not full screen or maximized, opaque, not pinned, in the task bar,
    // capturable, file drops enabled.
    return w;
}

// connect-src grows from fixed entries plus whatever the deployment names. An empty deployment
// field adds nothing. The other four directives are fixed.
std::vector<framework::CspDirective> content_security_policy(const core::DeploymentSettings& d) {
    std::vector<std::string> connect = {"'self'", "velmaris-asset:"};
    // Each of the three local ports is allowed under both host spellings, which makes six entries.
    for (const int port : {5167, 8000, 8178}) {
        connect.push_back(fmt::format("http://localhost:{}", port));
        connect.push_back(fmt::format("http://127.0.0.1:{}", port));
    }
    // Only the scheme and host of the object store are allowed, not its path.
    if (!d.object_store_base.empty()) connect.push_back(origin_of(d.object_store_base));
    if (!d.cloud_domain.empty()) {
        connect.push_back(fmt::format("https://*.{}", d.cloud_domain));
        connect.push_back(fmt::format("wss://*.{}", d.cloud_domain));
    }
    // The crash ingest domain gets HTTPS subdomains only, with no WebSocket entry.
    if (!d.crash_ingest_domain.empty()) connect.push_back(fmt::format("https://*.{}", d.crash_ingest_domain));
    // Extra sources are appended as given, after all the built entries.
    for (const auto& extra : d.extra_connect_sources) connect.push_back(extra);
    // img-src also allows data: URLs and media-src allows blob: URLs. style-src allows inline
    // styles.
    return {
        {"connect-src", connect},
        {"default-src", {"'self'"}},
        {"img-src", {"'self'", "velmaris-asset:", "http://velmaris-asset.localhost", "data:"}},
        {"media-src", {"'self'", "velmaris-asset:", "blob:"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
    };
}

// There are two capabilities. The overlay one names only the dictation-pill and dictation-widget
// windows, and its permissions cover moving, sizing, focusing and showing windows. The main one
// names window main and adds file system, store, notification, updater, process and clipboard
// permissions, along with six folder patterns.
std::vector<framework::Capability> capabilities() {
    return {
        {"dictation-overlays",
         "Dictation pill and mini-widget overlay windows (widget hover panel resizes its own window; pill error "
         "actions focus the main window)",
         {"dictation-pill", "dictation-widget"},
         {"core:event:default", "core:window:default", "core:window:allow-start-dragging",
          "core:window:allow-set-size", "core:window:allow-set-position", "core:window:allow-outer-position",
          "core:window:allow-inner-size", "core:window:allow-scale-factor", "core:window:allow-set-focus",
          "core:window:allow-show", "core:window:allow-unminimize", "core:webview:default", "core:app:default",
          "core:path:default", "core:resources:default"},
         {},
         {"main"}},
        {"main",
         "Main window capability with file system and media access",
         {"main"},
         {"fs:default", "fs:allow-read-file", "fs:read-all", "fs:write-all", "fs:allow-app-read",
          "fs:allow-app-write", "fs:allow-download-write", "fs:allow-download-read", "fs:scope-download",
          "core:path:default", "core:event:default", "core:window:default", "core:app:default",
          "core:resources:default", "core:menu:default", "core:tray:default", "core:window:allow-set-title",
          "core:window:allow-start-dragging", "store:default", "notification:default",
          "notification:allow-is-permission-granted", "updater:default", "updater:allow-check",
          "updater:allow-download-and-install", "process:allow-restart", "process:allow-exit",
          "clipboard-manager:default", "clipboard-manager:allow-write-text", "fs:scope"},
         {"$APPDATA/**", "$HOME/**", "$DESKTOP/**", "$DOWNLOAD/**", "$DOCUMENT/**", "$PICTURE/**"},
         {}},
    };
}

}  // namespace

// The dev URL and the asset scope are fixed, whatever the deployment.
framework::AppConfig build_app_config(const core::DeploymentSettings& deployment) {
    framework::AppConfig config;
    config.product_name = kProductName;
    config.version = kVersion;
    config.description = kDescription;
    config.identifier = deployment.identifier;
    config.dev_url = "http://127.0.0.1:5173";
    config.windows = {main_window()};
    config.csp = content_security_policy(deployment);
    config.asset_scope = {"$APPDATA/**"};
    config.capabilities = capabilities();
    config.deep_link_schemes = {kDeepLinkScheme};
    // Without an endpoint, the updater endpoints keep their default.
    if (!deployment.update_endpoint.empty()) config.updater.endpoints = {deployment.update_endpoint};
    // The public key is copied even when it is empty.
    config.updater.public_key = deployment.update_public_key;
    return config;
}

}  // namespace velmaris::shell
