/*
 * Guards CURRENT_LANGUAGE with its own mutex for every read and write, and blocks on
 * LANGUAGE_READY without ever opening it. The language load opens the gate elsewhere.
 */
#include "lib/language.hpp"

#include "core/log.hpp"

namespace velmaris::shell {

std::string current_language() {
    std::lock_guard guard(CURRENT_LANGUAGE.lock);
    return CURRENT_LANGUAGE.value;
}

void set_current_language(std::string language) {
    std::lock_guard guard(CURRENT_LANGUAGE.lock);
    CURRENT_LANGUAGE.value = std::move(language);
}

// Logging under the lock keeps the log line in the same order as the writes of the other writers.
void adopt_stored_language(std::string language) {
    std::lock_guard guard(CURRENT_LANGUAGE.lock);
    core::log::info("app_lib", "📝 Initialized language preference from DB: {}", language);
    CURRENT_LANGUAGE.value = std::move(language);
}

// Blocks the calling thread for as long as the gate stays closed.
void wait_for_language_ready() { LANGUAGE_READY.wait(); }

}  // namespace velmaris::shell
