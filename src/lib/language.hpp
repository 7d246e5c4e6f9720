// The process-wide interface language and its readiness flag.
//
// CURRENT_LANGUAGE holds "en" from the first moment anyone touches it; the
// language load at start and the language commands replace it whole, so the
// one that writes last wins. LANGUAGE_READY opens once, when the language load
// has finished whatever its outcome, and stays open; a task that needs the
// language waits for it.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <mutex>
#include <string>

#include "core/one_shot_gate.hpp"

namespace velmaris::shell {

struct LanguageCell {
    std::mutex lock;  // held only to copy or replace the text
    std::string value = "en";
};

inline LanguageCell CURRENT_LANGUAGE;
inline core::OneShotGate LANGUAGE_READY;

// A copy of CURRENT_LANGUAGE.
std::string current_language();
// Replaces CURRENT_LANGUAGE with `language` exactly as given.
void set_current_language(std::string language);
// The language load's write: logs "📝 Initialized language preference from
// DB: {language}" under the lock, then replaces the text.
void adopt_stored_language(std::string language);

// Returns at once when LANGUAGE_READY is open, otherwise when it opens.
void wait_for_language_ready();

}  // namespace velmaris::shell
