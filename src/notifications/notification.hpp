// The description of one notification that a service hands to the
// notification manager: title, body, kind, priority and the fields the
// page may send along. Read from JSON (the page's `show_notification`),
// never written as JSON: stored notifications travel as history rows.
//
// The four enumerations are externally tagged: a variant without a value is
// its name ("Test") or a one-key object holding null ({"Test":null}); a
// variant with a value is a one-key object ({"Seconds":5},
// {"SystemError":"disk full"}). Names are case-sensitive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"

namespace velmaris::notifications {

// The product name every notification of the program itself carries.
inline constexpr std::string_view kProductTitle = "Velmaris";

struct NotificationType {
    enum class Kind {
        RecordingStopped,
        TranscriptionComplete,
        NotesReady,
        MeetingReminder,  // carries the minutes before the meeting
        SystemError,      // carries a text
        ActionItemReminder,
        Test,
    };
    Kind kind = Kind::Test;
    std::uint64_t minutes = 0;  // MeetingReminder only
    std::string error;          // SystemError only
    friend bool operator==(const NotificationType&, const NotificationType&) = default;
};

enum class NotificationPriority { Low, Normal, High, Critical };

struct NotificationTimeout {
    enum class Kind { Never, Seconds, Default };
    Kind kind = Kind::Default;
    std::uint64_t seconds = 0;  // Seconds only
    friend bool operator==(const NotificationTimeout&, const NotificationTimeout&) = default;
};

enum class NotificationActionType { Button, Reply };

struct NotificationAction {
    std::string id;
    std::string title;
    NotificationActionType action_type = NotificationActionType::Button;
    friend bool operator==(const NotificationAction&, const NotificationAction&) = default;
};

struct Notification {
    std::optional<std::string> id;
    std::string title;
    std::string body;
    NotificationType notification_type;
    NotificationPriority priority = NotificationPriority::Normal;
    NotificationTimeout timeout;
    std::optional<std::string> icon;
    bool sound = true;
    std::vector<NotificationAction> actions;
    std::optional<std::string> action_url;  // page route the notification links to
    friend bool operator==(const Notification&, const Notification&) = default;

    // Priority Normal, timeout Default, sound on, nothing else set.
    static Notification make(std::string title, std::string body, NotificationType type);
    static Notification with_product_title(std::string body, NotificationType type);
};

NotificationType notification_type(NotificationType::Kind kind);

// The history `category` of a kind: "recording", "action_items" or "system".
std::string_view history_category(const NotificationType& type);
// The history `priority`: "low", "normal", "high" or "critical".
std::string_view history_priority(NotificationPriority priority);

// "Notes ready!" for a meeting whose notes were generated; the summary
// processing adds the link to the meeting before sending it.
Notification notes_ready_notification(const std::optional<std::string>& meeting_title);

}  // namespace velmaris::notifications

// Codecs of the externally tagged enumerations (reading only matters; the
// writers exist so the records stay printable in test failures).
template <>
struct velmaris::core::record::Codec<velmaris::notifications::NotificationType> {
    static std::string expected() { return "string or map"; }
    static Result<velmaris::notifications::NotificationType> read(const Json& node, const ReadContext& ctx);
    static Json write(const velmaris::notifications::NotificationType& value);
};
template <>
struct velmaris::core::record::Codec<velmaris::notifications::NotificationPriority> {
    static std::string expected() { return "string or map"; }
    static Result<velmaris::notifications::NotificationPriority> read(const Json& node, const ReadContext& ctx);
    static Json write(velmaris::notifications::NotificationPriority value);
};
template <>
struct velmaris::core::record::Codec<velmaris::notifications::NotificationTimeout> {
    static std::string expected() { return "string or map"; }
    static Result<velmaris::notifications::NotificationTimeout> read(const Json& node, const ReadContext& ctx);
    static Json write(const velmaris::notifications::NotificationTimeout& value);
};
template <>
struct velmaris::core::record::Codec<velmaris::notifications::NotificationActionType> {
    static std::string expected() { return "string or map"; }
    static Result<velmaris::notifications::NotificationActionType> read(const Json& node, const ReadContext& ctx);
    static Json write(velmaris::notifications::NotificationActionType value);
};

VEL_DESCRIBE_RECORD(velmaris::notifications::NotificationAction, "NotificationAction", required("id", &S::id),
                    required("title", &S::title), required("action_type", &S::action_type));
VEL_DESCRIBE_RECORD(velmaris::notifications::Notification, "Notification", optional("id", &S::id),
                    required("title", &S::title), required("body", &S::body),
                    required("notification_type", &S::notification_type), required("priority", &S::priority),
                    required("timeout", &S::timeout), optional("icon", &S::icon), required("sound", &S::sound),
                    required("actions", &S::actions), optional("action_url", &S::action_url));
