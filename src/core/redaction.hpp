// Text made safe for the log: links lose their query and fragment, which
// can carry tokens and keys; the rest of the text is kept.
#pragma once

#include <string>
#include <string_view>

namespace velmaris::core {

// Every "scheme://…" link in `text` cut before its first '?' or '#'.
std::string without_url_secrets(std::string_view text);

}  // namespace velmaris::core
