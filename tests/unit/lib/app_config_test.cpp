/*
 * Checks the application configuration that build_app_config derives from deployment settings:
 * product, main window, deep-link schemes, the content security policy and per-window
 * capabilities. It also checks how core::load_deployment_settings merges a deployment.json file
 * with environment overrides.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/deployment.hpp"
#include "lib/app_config.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::shell {
namespace {

// Default deployment settings still give exactly one window, labelled main, loading index.html at
// 1300 by 840. The only deep-link scheme is velmaris.
TEST(AppConfig, MainWindowAndProduct) {
    const auto config = build_app_config(core::DeploymentSettings{});
    EXPECT_EQ(config.product_name, "Velmaris");
    EXPECT_EQ(config.version, "1.5.19");
    ASSERT_EQ(config.windows.size(), 1u);
    const auto& main = config.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Velmaris");
    EXPECT_EQ(main.width, 1300);
    EXPECT_EQ(main.height, 840);
    EXPECT_TRUE(main.visible && main.drag_drop_enabled && !main.center && !main.transparent);
    EXPECT_EQ(config.deep_link_schemes, std::vector<std::string>{"velmaris"});
}

// connect-src lists, in order: fixed local ports, then the object store's origin with its path
// dropped, then wildcard https and wss hosts under the cloud domain. After those come a wildcard
// https host under the crash ingest domain and then the extra sources. The remaining directives
// are fixed and joined with "; ".
TEST(AppConfig, ContentSecurityPolicyTakesItsSourcesFromTheDeployment) {
    core::DeploymentSettings d;
    d.cloud_domain = "example.app";
    d.object_store_base = "https://files.example.app/bucket/releases/latest.json";
    d.crash_ingest_domain = "ingest.example.io";
    d.extra_connect_sources = {"http://127.0.0.1:4555"};
    const auto header = build_app_config(d).csp_header();
    EXPECT_EQ(header,
              "connect-src 'self' velmaris-asset: http://localhost:5167 http://127.0.0.1:5167 http://localhost:8000 "
              "http://127.0.0.1:8000 http://localhost:8178 http://127.0.0.1:8178 https://files.example.app "
              "https://*.example.app wss://*.example.app https://*.ingest.example.io http://127.0.0.1:4555; "
              "default-src 'self'; img-src 'self' velmaris-asset: http://velmaris-asset.localhost data:; "
              "media-src 'self' velmaris-asset: blob:; "
              "style-src 'self' 'unsafe-inline'");
}

// Capabilities differ by window: clipboard writing is granted to main but not to dictation-pill. A
// label with no entry has no capabilities, and every check against it fails.
TEST(AppConfig, CapabilitiesByWindow) {
    const auto config = build_app_config(core::DeploymentSettings{});
    EXPECT_TRUE(config.allows("main", "clipboard-manager:allow-write-text"));
    EXPECT_FALSE(config.allows("dictation-pill", "clipboard-manager:allow-write-text"));
    EXPECT_TRUE(config.allows("dictation-widget", "core:window:allow-set-size"));
    EXPECT_FALSE(config.allows("stranger", "core:event:default"));
    EXPECT_TRUE(config.capabilities_of("stranger").empty());
}

// The environment overrides the file: the variable's cloud domain wins, while identifier keeps the
// file's value. The extra sources variable is split at the space into two entries. The variables
// are unset before any assertion, so a failing check cannot leak them into later tests.
TEST(DeploymentSettings, FileThenEnvironmentOverrides) {
    testing::TempDir dir;
    testing::write_file(dir / "deployment.json", R"({"identifier":"app.test","cloud_domain":"a.test"})");
    setenv("VELMARIS_DEPLOY_CLOUD_DOMAIN", "b.test", 1);
    setenv("VELMARIS_DEPLOY_EXTRA_CONNECT_SOURCES", "http://127.0.0.1:1 http://127.0.0.1:2", 1);
    auto settings = core::load_deployment_settings(std::vector<std::filesystem::path>{dir.path()});
    unsetenv("VELMARIS_DEPLOY_CLOUD_DOMAIN");
    unsetenv("VELMARIS_DEPLOY_EXTRA_CONNECT_SOURCES");
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    EXPECT_EQ(settings->identifier, "app.test");
    EXPECT_EQ(settings->cloud_domain, "b.test");
    EXPECT_EQ(settings->extra_connect_sources, (std::vector<std::string>{"http://127.0.0.1:1", "http://127.0.0.1:2"}));
}

// Needs VELMARIS_SOURCE_DIR to find the shipped deployment.json. The loader is given that single
// file path here, rather than the list of folders used above.
TEST(DeploymentSettings, ShippedFileReads) {
    const char* source = std::getenv("VELMARIS_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    auto settings = core::load_deployment_settings(std::filesystem::path(source) / "config" / "deployment.json");
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    EXPECT_FALSE(settings->identifier.empty());
}

}  // namespace
}  // namespace velmaris::shell
