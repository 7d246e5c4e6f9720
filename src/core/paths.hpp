// Where the program's folders are on this desktop, after the XDG conventions.
//
//   app data    $XDG_DATA_HOME/<identifier>    (else $HOME/.local/share/<identifier>)
//   logs        <app data>/logs
//   roaming     $XDG_DATA_HOME/Velmaris        (notifications, custom templates, models)
//   resources   $VELMARIS_RESOURCE_DIR, else <exe dir>/resources, else <exe dir>/../share/velmaris
//   config      $XDG_CONFIG_HOME               (else $HOME/.config)
//   runtime     $XDG_RUNTIME_DIR               (no fallback)
//   temp        $TMPDIR                        (else /tmp)
//   desktop, download, document, picture, music: the user's entry in
//               <config>/user-dirs.dirs, else $HOME/<Desktop|Downloads|...> when it exists
//
// Every getter answers "unknown path" when it cannot resolve. Getters never
// create folders; whoever writes into one creates it.
//
// A Paths value is immutable and may be shared between threads. It reads the
// environment only when built by from_process(); rooted_at() maps every
// variable under a fake root, so tests never touch the real home.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "core/result.hpp"

namespace velmaris::core {

// What the folders are resolved from.
struct PathInputs {
    // HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, TMPDIR,
    // VELMARIS_RESOURCE_DIR; a missing or empty entry counts as unset.
    std::map<std::string, std::string> environment;
    // The running program; empty when unknown.
    std::filesystem::path executable;
};

class Paths {
public:
    // `identifier` names the application's own folder (the deployment
    // configuration holds it, such as "app.velmaris.desktop").
    Paths(std::string identifier, PathInputs inputs);

    // From this process's environment and /proc/self/exe; HOME falls back to
    // the user's entry in the password database.
    static Paths from_process(std::string identifier);

    // Everything under `root`: HOME=<root>/home, XDG_DATA_HOME=<root>/data,
    // XDG_CONFIG_HOME=<root>/config, XDG_RUNTIME_DIR=<root>/runtime,
    // TMPDIR=<root>/tmp, executable <root>/bin/velmaris.
    static Paths rooted_at(const std::filesystem::path& root, std::string identifier);

    const std::string& identifier() const { return identifier_; }

    Result<std::filesystem::path> app_data_dir() const;
    Result<std::filesystem::path> app_log_dir() const;
    Result<std::filesystem::path> roaming_dir() const;
    Result<std::filesystem::path> resource_dir() const;
    Result<std::filesystem::path> home_dir() const;
    Result<std::filesystem::path> desktop_dir() const;
    Result<std::filesystem::path> download_dir() const;
    Result<std::filesystem::path> document_dir() const;
    Result<std::filesystem::path> picture_dir() const;
    Result<std::filesystem::path> music_dir() const;
    Result<std::filesystem::path> config_dir() const;
    Result<std::filesystem::path> runtime_dir() const;
    Result<std::filesystem::path> temp_dir() const;

private:
    // The variable's value when it is set to an absolute path.
    Result<std::filesystem::path> absolute_variable(const std::string& name) const;
    Result<std::filesystem::path> data_home() const;
    Result<std::filesystem::path> user_dir(const char* key, const char* fallback_name) const;

    std::string identifier_;
    PathInputs inputs_;
};

}  // namespace velmaris::core
