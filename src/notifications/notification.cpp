/*
 * Reads and writes the four notification enumerations in their externally tagged JSON form, and
 * builds ready-made notifications. Each enumeration has a table of VariantSpec rows in declaration
 * order. read_external matches a JSON node against a table and returns the row index, which each
 * Codec reader casts straight back to the enum. Each writer indexes the same table by the enum's
 * value to get the name. Every table's order must therefore match its enum declaration exactly.
 * The remaining helpers map a type and a priority to the short category and priority strings of
 * history rows.
 */
#include "notifications/notification.hpp"

#include <array>
#include <span>

namespace velmaris::notifications {
namespace {

using core::Json;
using core::record::ReadContext;

// What a variant carries besides its name: nothing, an unsigned number or a string. It decides
// which JSON value the one-key object form must hold.
enum class Payload { None, Number, Text };

// One row of a variant table: the case-sensitive name and its payload kind. Rows written with a
// name only keep the default None.
struct VariantSpec {
    std::string_view name;
    Payload payload = Payload::None;
};

// The result of a match. index is the row position in the spec table. Only the field that matches
// the row's payload kind is filled; the other stays 0 or empty.
struct ReadVariant {
    std::size_t index = 0;
    std::uint64_t number = 0;
    std::string text;
};

// One externally tagged value: a bare name for a variant without payload, or
// an object with exactly one key naming the variant and holding its payload.
core::Result<ReadVariant> read_external(const Json& node, const ReadContext& ctx, std::span<const VariantSpec> specs) {
    // Collected only for the unknown-variant error text, which lists every accepted name.
    std::vector<std::string_view> names;
    for (const auto& spec : specs) names.push_back(spec.name);
    // A linear search with exact comparison, so "test" does not match "Test".
    const auto find = [&](const std::string& name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < specs.size(); ++i)
            if (specs[i].name == name) return i;
        return std::nullopt;
    };

    // The bare string form is accepted only for variants without payload. For example, "Seconds"
    // is found at index 1 of the timeout table but refused, because Seconds needs a number.
    if (node.is_string()) {
        const auto& name = node.get_ref<const std::string&>();
        const auto index = find(name);
        if (!index) return core::fail(ctx.at(node, core::record::unknown_variant_text(name, names)));
        if (specs[*index].payload != Payload::None)
            return core::fail(ctx.at(node, "invalid type: unit variant, expected newtype variant"));
        return ReadVariant{*index, 0, {}};
    }
    // Anything other than a string or an object, such as a number or an array, is refused with the
    // "string or map" text.
    if (!node.is_object()) return core::fail(core::record::invalid_type(ctx, node, "string or map"));
    // An object must have exactly one key. {} gives "invalid length 0" and
    // {"Low":null,"High":null} gives "invalid length 2".
    if (node.size() != 1)
        return core::fail(ctx.at(node, fmt::format("invalid length {}, expected map with a single key", node.size())));
    // With exactly one entry, begin() is that entry: the key names the variant and the value holds
    // its payload.
    const auto& [name, value] = *node.get_ref<const Json::object_t&>().begin();
    const auto index = find(name);
    // An unknown key is reported through at_key on the value, not at the whole object.
    if (!index) return core::fail(ctx.at_key(value, core::record::unknown_variant_text(name, names)));
    ReadVariant out{*index, 0, {}};
    // The value is checked against the payload kind: null for a variant without payload
    // ({"Test":null}), an unsigned integer for Number ({"Seconds":5}), and a string for Text
    // ({"SystemError":"disk full"}).
    switch (specs[*index].payload) {
    case Payload::None:
        // {"Test":0} and {"Test":"x"} fail here; only null is accepted.
        if (!value.is_null()) return core::fail(core::record::invalid_type(ctx, value, "unit variant"));
        break;
    case Payload::Number: {
        // Any error of the uint64 codec is passed through unchanged.
        auto number = core::record::Codec<std::uint64_t>::read(value, ctx);
        if (!number) return core::fail(std::move(number).error());
        out.number = *number;
        break;
    }
    case Payload::Text: {
        auto text = core::record::Codec<std::string>::read(value, ctx);
        if (!text) return core::fail(std::move(text).error());
        out.text = std::move(*text);
        break;
    }
    }
    return out;
}

// The order must follow NotificationType::Kind, because read casts the index to Kind and write
// indexes this table by Kind. For example, index 3 is MeetingReminder, so {"MeetingReminder":15}
// reads as kind MeetingReminder with minutes 15.
constexpr std::array<VariantSpec, 7> kTypes{{{"RecordingStopped"},
                                             {"TranscriptionComplete"},
                                             {"NotesReady"},
                                             {"MeetingReminder", Payload::Number},
                                             {"SystemError", Payload::Text},
                                             {"ActionItemReminder"},
                                             {"Test"}}};
// The same rule applies here and to the next two tables, whose order must follow
// NotificationPriority, NotificationTimeout::Kind and NotificationActionType. Of these three
// tables, only Seconds carries a payload.
constexpr std::array<VariantSpec, 4> kPriorities{{{"Low"}, {"Normal"}, {"High"}, {"Critical"}}};
constexpr std::array<VariantSpec, 3> kTimeouts{{{"Never"}, {"Seconds", Payload::Number}, {"Default"}}};
constexpr std::array<VariantSpec, 2> kActionTypes{{{"Button"}, {"Reply"}}};

// The bare-name form, written for variants without payload.
Json unit(std::string_view name) { return Json(std::string(name)); }
// The one-key object form for variants with a payload. For example, tagged("Seconds", Json(5))
// gives {"Seconds":5}.
Json tagged(std::string_view name, Json value) {
    Json out = Json::object();
    out[std::string(name)] = std::move(value);
    return out;
}

}  // namespace

// Only title, body and type are set; every other field keeps the default declared in the struct.
Notification Notification::make(std::string title, std::string body, NotificationType type) {
    Notification n;
    n.title = std::move(title);
    n.body = std::move(body);
    n.notification_type = std::move(type);
    return n;
}

Notification Notification::with_product_title(std::string body, NotificationType type) {
    return make(std::string(kProductTitle), std::move(body), std::move(type));
}

// Leaves minutes at 0 and error empty, whatever the kind.
NotificationType notification_type(NotificationType::Kind kind) { return NotificationType{kind, 0, {}}; }

// Only RecordingStopped and ActionItemReminder have their own category. Every other kind falls to
// "system", including MeetingReminder and SystemError.
std::string_view history_category(const NotificationType& type) {
    switch (type.kind) {
    case NotificationType::Kind::RecordingStopped: return "recording";
    case NotificationType::Kind::ActionItemReminder: return "action_items";
    default: return "system";
    }
}

// The switch covers all four enumerators. The final return is reached only by a value outside
// them, such as one cast from an integer.
std::string_view history_priority(NotificationPriority priority) {
    switch (priority) {
    case NotificationPriority::Low: return "low";
    case NotificationPriority::Normal: return "normal";
    case NotificationPriority::High: return "high";
    case NotificationPriority::Critical: return "critical";
    }
    return "normal";
}

// Without a title the body is the generic sentence. With "Weekly sync" it becomes "AI-generated
// notes are now available for: Weekly sync".
Notification notes_ready_notification(const std::optional<std::string>& meeting_title) {
    std::string body = meeting_title ? "AI-generated notes are now available for: " + *meeting_title
                                     : std::string("AI-generated notes are now available.");
    auto n = Notification::make("Notes ready!", std::move(body), notification_type(NotificationType::Kind::NotesReady));
    // make has already set Normal. The timeout changes from Default to Seconds with 5.
    n.priority = NotificationPriority::Normal;
    n.timeout = NotificationTimeout{NotificationTimeout::Kind::Seconds, 5};
    return n;
}

}  // namespace velmaris::notifications

namespace velmaris::core::record {

using notifications::NotificationActionType;
using notifications::NotificationPriority;
using notifications::NotificationTimeout;
using notifications::NotificationType;

// Casts the table index straight to Kind and takes number and text as read. Only the field
// matching the variant can be non-zero or non-empty.
Result<NotificationType> Codec<NotificationType>::read(const Json& node, const ReadContext& ctx) {
    auto variant = notifications::read_external(node, ctx, notifications::kTypes);
    if (!variant) return fail(std::move(variant).error());
    return NotificationType{static_cast<NotificationType::Kind>(variant->index), variant->number,
                            std::move(variant->text)};
}

// Writes minutes only for MeetingReminder and error only for SystemError, and ignores them for
// every other kind. A round trip therefore keeps just the payload the variant carries.
Json Codec<NotificationType>::write(const NotificationType& value) {
    const auto name = notifications::kTypes[static_cast<std::size_t>(value.kind)].name;
    if (value.kind == NotificationType::Kind::MeetingReminder) return notifications::tagged(name, Json(value.minutes));
    if (value.kind == NotificationType::Kind::SystemError) return notifications::tagged(name, Json(value.error));
    return notifications::unit(name);
}

// Indexes 0 to 3 map to Low to Critical in declaration order.
Result<NotificationPriority> Codec<NotificationPriority>::read(const Json& node, const ReadContext& ctx) {
    auto variant = notifications::read_external(node, ctx, notifications::kPriorities);
    if (!variant) return fail(std::move(variant).error());
    return static_cast<NotificationPriority>(variant->index);
}

Json Codec<NotificationPriority>::write(NotificationPriority value) {
    return notifications::unit(notifications::kPriorities[static_cast<std::size_t>(value)].name);
}

// seconds can be non-zero only when the variant was Seconds. {"Seconds":0} is accepted as it is.
Result<NotificationTimeout> Codec<NotificationTimeout>::read(const Json& node, const ReadContext& ctx) {
    auto variant = notifications::read_external(node, ctx, notifications::kTimeouts);
    if (!variant) return fail(std::move(variant).error());
    return NotificationTimeout{static_cast<NotificationTimeout::Kind>(variant->index), variant->number};
}

// Never and Default are written as bare names.
Json Codec<NotificationTimeout>::write(const NotificationTimeout& value) {
    const auto name = notifications::kTimeouts[static_cast<std::size_t>(value.kind)].name;
    if (value.kind == NotificationTimeout::Kind::Seconds) return notifications::tagged(name, Json(value.seconds));
    return notifications::unit(name);
}

// Button is index 0 and Reply is index 1. Both are payload-free, so {"Reply":null} is read like
// "Reply".
Result<NotificationActionType> Codec<NotificationActionType>::read(const Json& node, const ReadContext& ctx) {
    auto variant = notifications::read_external(node, ctx, notifications::kActionTypes);
    if (!variant) return fail(std::move(variant).error());
    return static_cast<NotificationActionType>(variant->index);
}

Json Codec<NotificationActionType>::write(NotificationActionType value) {
    return notifications::unit(notifications::kActionTypes[static_cast<std::size_t>(value)].name);
}

}  // namespace velmaris::core::record
