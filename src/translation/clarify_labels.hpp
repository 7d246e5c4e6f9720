// The labels of the three clarify choices ("question", "notes_modification",
// "task") in the eleven interface languages. The table is built once and only
// read afterwards; any thread.
#pragma once

#include <string>
#include <string_view>

namespace velmaris::translation {

// The label of the intent in that language (matched exactly: "es-MX" gets the
// English entry); an intent without a label gives the English one, or an
// empty text after a warning.
std::string clarify_label(std::string_view language, std::string_view intent);

}  // namespace velmaris::translation
