// The web context shared by every window: the page scheme that serves the
// built page with the content security policy as a response header, the
// asset scheme that serves files of the asset scope, both registered as
// secure (the page needs Web Crypto) and CORS-enabled, and the website data
// (local storage) kept in the application-data folder.
//
//   velmaris-app://localhost/<path>          the page; unknown paths answer index.html
//   velmaris-asset://localhost/<file path>   a file, percent-encoded, inside the asset scope;
//                                            single byte ranges are answered (206/416)
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/paths.hpp"
#include "framework/app_config.hpp"
#include "framework/asset_scope.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace velmaris::framework::gtk {

inline constexpr const char* kPageScheme = "velmaris-app";
inline constexpr const char* kAssetScheme = "velmaris-asset";
inline constexpr const char* kPageOrigin = "velmaris-app://localhost";

// Whether `uri` belongs to our page ("velmaris-app://localhost/…").
bool is_page_uri(std::string_view uri);
// The address of a window's page: "settings" → "velmaris-app://localhost/settings"; the entry
// document "index.html" (with its query) is the root: "index.html?window=x" → "…localhost/?window=x".
std::string page_address(const std::string& page_path);

class WebContext {
public:
    // `page_folder`: the built page, or nothing for the built-in placeholder.
    // Must be called on the main thread after GTK is initialised.
    WebContext(const AppConfig& config, const core::Paths& paths, std::optional<std::filesystem::path> page_folder);
    ~WebContext();
    WebContext(const WebContext&) = delete;
    WebContext& operator=(const WebContext&) = delete;

    WebKitWebContext* context() const { return context_; }
    const std::string& csp_header() const { return csp_; }
    const std::optional<std::filesystem::path>& page_folder() const { return page_folder_; }
    const AssetScope& asset_scope() const { return asset_scope_; }

private:
    WebKitWebContext* context_ = nullptr;
    WebKitWebsiteDataManager* data_manager_ = nullptr;
    std::string csp_;
    std::optional<std::filesystem::path> page_folder_;
    AssetScope asset_scope_;
};

}  // namespace velmaris::framework::gtk
