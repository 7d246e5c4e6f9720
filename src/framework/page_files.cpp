/*
 * Finds the folder of built page files, maps percent-encoded request paths onto files inside it,
 * and supplies MIME types and a fallback page. find_page_folder tries the environment variable
 * first, then folders beside the executable, then the source tree named in a CMake build folder's
 * cache. A folder is accepted only through holds_index. resolve_page_request decodes the path,
 * keeps only plain names and refuses any "..". It then canonicalizes the path against the resolved
 * root and checks that it still lies under it. A path naming no regular file is answered with the
 * root's index.html and the fallback flag set.
 */
#include "framework/page_files.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>

namespace velmaris::framework {
namespace {

namespace fs = std::filesystem;

// A folder qualifies only when it holds a regular file named index.html. An empty path is rejected
// up front, and filesystem errors go into ec, so an unreadable folder counts as no match instead
// of throwing.
bool holds_index(const fs::path& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_regular_file(folder / "index.html", ec);
}

// The source tree of a program that runs from its CMake build folder: the
// build folder's CMakeCache.txt names it.
std::optional<fs::path> source_tree_of(const fs::path& exe_dir) {
    // Both the executable's folder and its parent are checked, so a binary at the build root and
    // one in a subfolder of it are both found. The first cache file that holds the key wins.
    for (const fs::path& dir : {exe_dir, exe_dir.parent_path()}) {
        std::ifstream cache(dir / "CMakeCache.txt");
        if (!cache) continue;
        // Everything after the key is taken as the source tree. For example, a line
        // "CMAKE_HOME_DIRECTORY:INTERNAL=/src/proj" yields /src/proj.
        constexpr std::string_view kKey = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        for (std::string line; std::getline(cache, line);)
            if (line.starts_with(kKey)) return fs::path(line.substr(kKey.size()));
    }
    return std::nullopt;
}

// Accepts either case and returns -1 for any other character, so callers can reject bad escapes.
// For example, 'B' gives 11.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<fs::path> find_page_folder(const PageFolderInputs& inputs) {
    // An unset or empty variable is skipped. A variable naming a folder without index.html does
    // not end the search; the later candidates are still tried.
    if (inputs.page_dir_variable && !inputs.page_dir_variable->empty()) {
        const fs::path chosen(*inputs.page_dir_variable);
        if (holds_index(chosen)) return chosen;
    }
    if (!inputs.executable.empty()) {
        const fs::path exe_dir = inputs.executable.parent_path();
        // The folder next to the binary is tried before the install layout. lexically_normal folds
        // the "..", so bin/../share/velmaris/dist is returned as share/velmaris/dist.
        for (const fs::path& candidate : {exe_dir / "dist", exe_dir / ".." / "share" / "velmaris" / "dist"})
            if (holds_index(candidate)) return candidate.lexically_normal();
        if (const auto source = source_tree_of(exe_dir); source && holds_index(*source / "ui" / "dist"))
            return *source / "ui" / "dist";
    }
    return std::nullopt;
}

std::optional<fs::path> find_page_folder() {
    PageFolderInputs inputs;
    // When the variable is absent, page_dir_variable stays empty rather than holding an empty
    // string.
    if (const char* value = std::getenv("VELMARIS_PAGE_DIR")) inputs.page_dir_variable = value;
    std::error_code ec;
    // On failure ec is set and executable stays empty, which makes the overload above skip every
    // executable-based candidate.
    inputs.executable = fs::read_symlink("/proc/self/exe", ec);
    return find_page_folder(inputs);
}

std::string_view placeholder_page() {
    return R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Velmaris</title>
<style>
  body { margin: 0; height: 100vh; display: flex; align-items: center; justify-content: center;
         font-family: system-ui, sans-serif; background: #fafafa; color: #333; }
  main { text-align: center; }
  h1 { font-weight: 600; margin-bottom: 0.5rem; }
</style>
</head>
<body>
<main>
  <h1>Velmaris</h1>
  <p>The application's page files were not found.</p>
</main>
</body>
</html>
)";
}

std::string_view mime_type_for(const fs::path& file) {
    static const std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"},        {".htm", "text/html"},     {".js", "text/javascript"},
        {".mjs", "text/javascript"},   {".css", "text/css"},      {".json", "application/json"},
        {".map", "application/json"},  {".svg", "image/svg+xml"}, {".png", "image/png"},
        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},   {".gif", "image/gif"},
        {".webp", "image/webp"},       {".ico", "image/x-icon"},  {".woff", "font/woff"},
        {".woff2", "font/woff2"},      {".ttf", "font/ttf"},      {".otf", "font/otf"},
        {".wasm", "application/wasm"}, {".txt", "text/plain"},    {".wav", "audio/wav"},
        {".mp3", "audio/mpeg"},        {".ogg", "audio/ogg"},     {".webm", "video/webm"},
        {".mp4", "video/mp4"},         {".m4a", "audio/mp4"},     {".pdf", "application/pdf"},
    };
    // The extension is lowercased before matching, so ".PNG" maps like ".png". A file without an
    // extension gives an empty string, which matches no entry.
    std::string extension = file.extension().string();
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // This is a linear scan of a small fixed table; anything unmatched falls through to the
    // generic binary type.
    for (const auto& [ext, type] : kTypes)
        if (ext == extension) return type;
    return "application/octet-stream";
}

// Characters other than '%' are copied unchanged. Each '%' needs two hex digits after it: "a%2Fb"
// gives "a/b". A trailing "%" or "%4" gives nothing, because the bounds checks turn a missing
// digit into -1.
std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        const int high = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        const char decoded = static_cast<char>(high * 16 + low);
        // A decoded NUL is refused, because it would cut the path short once it reaches the
        // operating system.
        if (decoded == '\0') return std::nullopt;
        out.push_back(decoded);
        // This skips the two digits just consumed; the loop's ++i then moves past them.
        i += 2;
    }
    return out;
}

core::Result<PageFile> resolve_page_request(const fs::path& folder, std::string_view request_path) {
    const auto forbidden = [&] {
        return core::fail(fmt::format("forbidden path: {}", request_path), core::ErrorKind::InvalidInput);
    };
    const auto decoded = percent_decode(request_path);
    if (!decoded) return forbidden();
    fs::path relative;
    // Iterating the path yields the root "/", the names, and an empty element for a trailing
    // slash; only names are kept. "/assets//app.js" becomes assets/app.js, while "/a/../b" is
    // refused even though it would stay inside.
    for (const auto& part : fs::path(*decoded)) {
        if (part == "/" || part.empty() || part == ".") continue;
        if (part == "..") return forbidden();
        relative /= part;
    }
    std::error_code ec;
    // The root is resolved so the containment test compares resolved paths with each other. If the
    // folder no longer exists, the answer is not found.
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return core::fail("not found", core::ErrorKind::NotFound);
    if (!relative.empty()) {
        // weakly_canonical resolves symbolic links in the existing part of the path, so a link
        // leading out of the folder shows up as a relative form beginning with "..".
        const fs::path candidate = fs::weakly_canonical(root / relative, ec);
        if (ec) return forbidden();
        const auto inside = candidate.lexically_relative(root);
        // lexically_relative returns empty when the two paths share no common root. The request
        // path itself resolves to ".", not empty.
        if (inside.empty() || *inside.begin() == "..") return forbidden();
        if (fs::is_regular_file(candidate, ec)) return PageFile{candidate, false};
    }
    const fs::path index = root / "index.html";
    if (!fs::is_regular_file(index, ec)) return core::fail("not found", core::ErrorKind::NotFound);
    // The fallback flag is false for the root request and for an explicit index.html. For example,
    // "/settings/profile" with no such file answers index.html with fallback true.
    return PageFile{index, !relative.empty() && relative != "index.html"};
}

}  // namespace velmaris::framework
