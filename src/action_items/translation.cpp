/*
 * Holds the one process-wide translator behind a mutex, so installation at start-up and lookups
 * from job threads do not race; callers get their own shared_ptr copy.
 */
#include "action_items/translation.hpp"

#include <mutex>

#include "translation/translation.hpp"

namespace velmaris::action_items {
namespace {

std::mutex translator_mutex;
std::shared_ptr<Translator> translator_slot;

}  // namespace

std::shared_ptr<Translator> current_translator() {
    std::lock_guard lock(translator_mutex);
    return translator_slot;
}

void install_translator(std::shared_ptr<Translator> translator) {
    std::lock_guard lock(translator_mutex);
    translator_slot = std::move(translator);
}

bool same_base_language(std::string_view a, std::string_view b) { return translation::same_base_language(a, b); }

}  // namespace velmaris::action_items
