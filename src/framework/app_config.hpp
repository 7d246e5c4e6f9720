// The application's configuration as the framework reads it at start:
// product, version, the windows to create, the content security policy, the
// windows' capabilities, the deep-link schemes and the updater settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmaris::framework {

enum class Theme { Light, Dark };

struct WindowConfig {
    std::string label;
    std::string url;            // page path, for example "index.html"
    std::string title;
    double width = 800;         // logical pixels
    double height = 600;
    Theme theme = Theme::Light;
    bool visible = true;
    bool focus = true;
    bool focusable = true;      // false: the window never takes the keyboard focus
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool center = false;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    bool drag_drop_enabled = true;
};

struct CspDirective {
    std::string name;                  // "connect-src"
    std::vector<std::string> sources;  // "'self'", "https://*.example.app", …
};

struct Capability {
    std::string identifier;
    std::string description;
    std::vector<std::string> windows;
    std::vector<std::string> permissions;
    std::vector<std::string> fs_scope;  // path patterns such as "$APPDATA/**"
    // Windows besides their own that its windows may bring forward (show,
    // unminimize, focus); every other change acts on the caller's own window only.
    std::vector<std::string> other_windows;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string public_key;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string description;
    std::string identifier;
    std::string dev_url;                  // the development server, used only by development builds
    std::vector<WindowConfig> windows;    // created at start
    std::vector<CspDirective> csp;
    std::vector<std::string> asset_scope; // what the asset protocol may serve
    std::vector<Capability> capabilities;
    std::vector<std::string> deep_link_schemes;
    UpdaterConfig updater;

    // "connect-src …; default-src …" in the order of `csp`.
    std::string csp_header() const;
    // Capabilities that name this window label.
    std::vector<const Capability*> capabilities_of(const std::string& window_label) const;
    // Whether any capability of the window grants `permission`.
    bool allows(const std::string& window_label, const std::string& permission) const;
    // Whether the window may bring `target` forward: its own, or one its capabilities name.
    bool may_raise(const std::string& window_label, const std::string& target) const;
};

}  // namespace velmaris::framework
