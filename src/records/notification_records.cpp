/*
 * Maps the reminder-time setting to an hour and reads the prompt cache file, accepting the record
 * either wrapped under "cachedPrompts" or bare.
 */
#include "records/notification_records.hpp"

namespace velmaris::records {

int action_items_reminder_hour(std::string_view reminder_time) {
    if (reminder_time == "afternoon") return 14;
    if (reminder_time == "at_due") return 23;
    return 9;
}

core::Result<CachedPrompts> read_prompts_cache_file(std::string_view text) {
    auto parsed = core::parse_json_with_positions(text);
    if (!parsed) return core::fail(std::move(parsed).error());
    const core::record::ReadContext context(&(*parsed)->positions());
    const core::Json& document = (*parsed)->value();
    if (document.is_object()) {
        // When the wrapper is present, only its value is read and any other top-level members are
        // ignored.
        if (const auto wrapped = document.find("cachedPrompts"); wrapped != document.end())
            return core::record::Codec<CachedPrompts>::read(*wrapped, context);
    }
    // Also reached when the document is not an object.
    return core::record::Codec<CachedPrompts>::read(document, context);
}

}  // namespace velmaris::records
