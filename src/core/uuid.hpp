// Random (version 4) UUIDs as lower-case hyphenated text, the form the
// database rows and the page use: "1b4e28ba-2fa1-41d2-883f-0016d3cca427".
//
// Thread-safety: both functions may be called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace velmaris::core {

std::string new_uuid_v4();

// True for the 8-4-4-4-12 hexadecimal form (either case, any version).
bool is_valid_uuid(std::string_view text);

}  // namespace velmaris::core
