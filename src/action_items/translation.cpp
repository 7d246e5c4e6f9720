#include "action_items/translation.hpp"

#include <mutex>

namespace velmaris::action_items {
namespace {

std::mutex translator_mutex;
std::shared_ptr<Translator> translator_slot;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::shared_ptr<Translator> current_translator() {
    std::lock_guard lock(translator_mutex);
    return translator_slot;
}

void install_translator(std::shared_ptr<Translator> translator) {
    std::lock_guard lock(translator_mutex);
    translator_slot = std::move(translator);
}

bool same_base_language(std::string_view a, std::string_view b) {
    const auto base = [](std::string_view code) {
        std::string out;
        for (const char c : code.substr(0, 2)) out += lower(c);
        return out;
    };
    return base(a) == base(b);
}

}  // namespace velmaris::action_items
