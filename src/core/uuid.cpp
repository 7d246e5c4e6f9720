/*
 * Makes random version-4 UUIDs through libuuid and checks whether text has the 36-character
 * hyphenated hexadecimal shape.
 */
#include "core/uuid.hpp"

#include <uuid/uuid.h>

#include <cctype>

namespace velmaris::core {

std::string new_uuid_v4() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    // 36 characters plus the terminating NUL that uuid_unparse_lower writes.
    char text[37];
    uuid_unparse_lower(bytes, text);
    return std::string(text, 36);
}

bool is_valid_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Hyphens sit at 8, 13, 18 and 23, giving the 8-4-4-4-12 groups.
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (hyphen_place ? c != '-' : !std::isxdigit(c)) return false;
    }
    return true;
}

}  // namespace velmaris::core
