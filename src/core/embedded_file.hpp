// A file carried inside the program (see cmake/embed.cmake).
#pragma once

#include <string_view>

namespace velmaris::core {

struct EmbeddedFile {
    std::string_view name;   // path relative to its group's folder, for example "0001_initial.sql"
    std::string_view bytes;  // the exact bytes of the file
};

}  // namespace velmaris::core
