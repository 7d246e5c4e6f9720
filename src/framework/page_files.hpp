// The built page and how a request path maps onto it.
//
// The page folder is looked up in this order: $VELMARIS_PAGE_DIR, `<exe
// dir>/dist`, `<exe dir>/../share/velmaris/dist` and, for a program run from
// its build folder, the source tree's `ui/dist`. A folder counts only when it
// holds `index.html`. Without one the windows show a small built-in page.
//
// Requests: the path is percent-decoded and must stay inside the folder
// (no `..`, no NUL, no symbolic link leading out). A path that names no file
// is answered with `index.html`, so the page's browser-history routes load.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace velmaris::framework {

struct PageFolderInputs {
    std::optional<std::string> page_dir_variable;  // $VELMARIS_PAGE_DIR
    std::filesystem::path executable;              // the running program
};

// The first folder of the lookup order that holds index.html, or nothing.
std::optional<std::filesystem::path> find_page_folder(const PageFolderInputs& inputs);
// From this process's environment and /proc/self/exe.
std::optional<std::filesystem::path> find_page_folder();

// The built-in page shown when no page folder exists.
std::string_view placeholder_page();

// "text/html", "text/javascript", …; "application/octet-stream" when unknown.
std::string_view mime_type_for(const std::filesystem::path& file);

// Decodes %XX escapes; nothing for malformed escapes or an encoded NUL.
std::optional<std::string> percent_decode(std::string_view text);

struct PageFile {
    std::filesystem::path file;  // canonical, inside the folder
    bool fallback = false;       // true when index.html answers an unknown path
};

// The file that answers `request_path` (the URL path, still encoded, query
// and fragment removed). Errors: "forbidden path" for anything that would
// leave the folder, "not found" when not even index.html exists.
core::Result<PageFile> resolve_page_request(const std::filesystem::path& folder, std::string_view request_path);

}  // namespace velmaris::framework
