#include "audio/recording_folders.hpp"

#include "core/unicode.hpp"

namespace velmaris::audio {

std::filesystem::path get_default_recordings_folder(const core::Paths& paths) {
    constexpr const char* kFolder = "Velmaris-Recordings";
    if (auto music = paths.music_dir()) return *music / kFolder;
    if (auto documents = paths.document_dir()) return *documents / kFolder;
    std::error_code ec;
    return std::filesystem::current_path(ec) / kFolder;
}

std::string sanitize_folder_name(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    for (std::size_t offset = 0; offset < title.size();) {
        const auto start = offset;
        const char32_t c = core::unicode::next_code_point(title, offset);
        const bool unsafe = c == U'"' || c == U'*' || c == U'/' || c == U':' || c == U'<' || c == U'>' ||
                            c == U'?' || c == U'\\' || c == U'|' || c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (unsafe) out += '_';
        else out.append(title.substr(start, offset - start));
    }
    return std::string(core::unicode::trim(out));
}

}  // namespace velmaris::audio
