/*
 * Tests build_menu_from, which turns a recording state, a dictation snapshot and the current time
 * into a tray menu, by flattening each menu into strings and comparing whole layouts. layout
 * encodes each entry as a string and checks each entry's enabled flag on the way, and with_tail
 * appends the closing entries that each expected layout ends with. Cases cover every recording
 * state, the exact label bytes, the dictation block by phase, pause and hotkey, the recent list,
 * and shortening by characters.
 */
#include <gtest/gtest.h>

#include "tray/tray_menu.hpp"

namespace velmaris::tray {
namespace {

using framework::Menu;
using framework::MenuEntry;
using shell::DictationErrorKind;
using shell::DictationPhase;

// A fixed clock, so pause deadlines and recent ages are measured from a known now.
constexpr std::int64_t kNow = 1'800'000'000;

// A compact picture of a menu: "id=label" for items, "[label]" for disabled
// labels, "---" for separators.
std::vector<std::string> layout(const Menu& menu) {
    std::vector<std::string> out;
    for (const auto& entry : menu) {
        if (entry.separator) out.push_back("---");
        else if (!entry.id) out.push_back("[" + entry.label + "]");
        else out.push_back(*entry.id + "=" + entry.label);
        // Items with an id must be enabled and labels without one disabled, so a matching layout
        // also proves the enabled flags.
        if (entry.id) EXPECT_TRUE(entry.enabled) << entry.label;
        else EXPECT_FALSE(entry.enabled) << entry.label;
    }
    return out;
}

using Layout = std::vector<std::string>;
// The closing entries expected at the end of every menu in these tests.
const Layout kTail = {"open_window=Open Main Window", "settings=Settings", "---", "quit=Quit"};

Layout with_tail(Layout head) {
    head.insert(head.end(), kTail.begin(), kTail.end());
    return head;
}

// With dictation off, only the recording items and a separator come before the tail. Transient
// states show one disabled label. Stop stays clickable while pausing or resuming, but not while
// starting or stopping.
TEST(TrayMenu, RecordingItemsOfEveryStateWithDictationOff) {
    const std::vector<std::pair<TrayRecordingState, Layout>> cases = {
        {TrayRecordingState::Stopped, {"toggle_recording=Start Recording"}},
        {TrayRecordingState::Starting, {"[🔄 Starting Recording...]"}},
        {TrayRecordingState::Recording, {"pause_recording=⏸ Pause Recording", "stop_recording=⏹ Stop Recording"}},
        {TrayRecordingState::Pausing, {"[⏸ Pausing...]", "stop_recording=⏹ Stop Recording"}},
        {TrayRecordingState::Paused, {"resume_recording=▶ Resume Recording", "stop_recording=⏹ Stop Recording"}},
        {TrayRecordingState::Resuming, {"[▶ Resuming...]", "stop_recording=⏹ Stop Recording"}},
        {TrayRecordingState::Stopping, {"[⏹ Stopping...]"}},
    };
    for (const auto& [state, items] : cases) {
        auto expected = items;
        expected.push_back("---");
        EXPECT_EQ(layout(build_menu_from({state, {}, kNow})), with_tail(expected)) << state_name(state);
    }
}

// Checks exact bytes: the pause glyph is followed by one blank, and the transient label ends in
// three full stops. The searched byte sequence appears in no label of the recording menu.
TEST(TrayMenu, LabelBytesHaveNoVariationSelectorsAndTransientLabelsEndInFullStops) {
    const std::string pause = "\xE2\x8F\xB8 Pause Recording";  // U+23F8, then one blank
    const auto menu = build_menu_from({TrayRecordingState::Recording, {}, kNow});
    EXPECT_EQ(menu[0].label, pause);
    const auto pausing = build_menu_from({TrayRecordingState::Pausing, {}, kNow});
    EXPECT_EQ(pausing[0].label, "\xE2\x8F\xB8 Pausing...");
    for (const auto& entry : menu) EXPECT_EQ(entry.label.find("\xEF\xB8\x8F"), std::string::npos) << entry.label;
}

struct DictationCase {
    const char* name;
    DictationSnapshot dictation;
    Layout block;  // between the recording separator and "Open Main Window"
};

// Builds an enabled snapshot with the given phase, error kind and hotkey; the other fields keep
// their defaults.
DictationSnapshot enabled_in(DictationPhase phase, std::optional<DictationErrorKind> kind = std::nullopt,
                             std::optional<std::string> hotkey = std::nullopt) {
    DictationSnapshot d;
    d.enabled = true;
    d.state.state = phase;
    d.state.error_kind = kind;
    d.hotkey = std::move(hotkey);
    return d;
}

// The block is a status label, the toggle, settings, pause and a separator. The hotkey follows the
// status after two blanks. The toggle says Stop while listening or correcting and Start otherwise,
// errors included. An active pause shows the block even when dictation is off, drops the hotkey,
// toggle and pause items, and offers resume.
TEST(TrayMenu, DictationBlockByPhasePauseAndHotkey) {
    DictationSnapshot paused_enabled = enabled_in(DictationPhase::Listening, std::nullopt, "F9");
    paused_enabled.paused_until = kNow + 60;
    DictationSnapshot paused_disabled;
    paused_disabled.paused_until = kNow + 1;
    DictationSnapshot pause_passed = enabled_in(DictationPhase::Idle);
    pause_passed.paused_until = kNow;  // the deadline has come: no pause any more
    DictationSnapshot stale_pause_disabled;
    stale_pause_disabled.paused_until = kNow - 5;

    const std::vector<DictationCase> cases = {
        {"idle with hotkey", enabled_in(DictationPhase::Idle, std::nullopt, "CommandOrControl+Shift+Space"),
         {"[🟢 Velm Dictation — Ready in every app  (CommandOrControl+Shift+Space)]", "dictation_toggle=Start dictating",
          "dictation_settings=Dictation Settings…", "dictation_pause_1h=Pause for 1 hour", "---"}},
        {"done", enabled_in(DictationPhase::Done),
         {"[🟢 Velm Dictation — Ready in every app]", "dictation_toggle=Start dictating",
          "dictation_settings=Dictation Settings…", "dictation_pause_1h=Pause for 1 hour", "---"}},
        {"listening", enabled_in(DictationPhase::Listening, std::nullopt, "F9"),
         {"[🔴 Velm Dictation — Listening…  (F9)]", "dictation_toggle=Stop dictating",
          "dictation_settings=Dictation Settings…", "dictation_pause_1h=Pause for 1 hour", "---"}},
        {"correcting", enabled_in(DictationPhase::Correcting),
         {"[🔵 Velm Dictation — Polishing…]", "dictation_toggle=Stop dictating",
          "dictation_settings=Dictation Settings…", "dictation_pause_1h=Pause for 1 hour", "---"}},
        {"microphone", enabled_in(DictationPhase::Error, DictationErrorKind::MicPermission),
         {"[🔴 Velm Dictation — Microphone access needed]", "dictation_toggle=Start dictating",
          "dictation_settings=Dictation Settings…", "dictation_pause_1h=Pause for 1 hour", "---"}},
        {"accessibility", enabled_in(DictationPhase::Error, DictationErrorKind::Accessibility),
         {"[🟡 Velm Dictation — Permission needed]", "dictation_toggle=Start dictating",
          "dictation_settings=Dictation Settings…", "dictation_pause_1h=Pause for 1 hour", "---"}},
        {"offline", enabled_in(DictationPhase::Error, DictationErrorKind::Offline),
         {"[🟡 Velm Dictation — Offline]", "dictation_toggle=Start dictating",
          "dictation_settings=Dictation Settings…", "dictation_pause_1h=Pause for 1 hour", "---"}},
        {"signed out", enabled_in(DictationPhase::Error, DictationErrorKind::SignedOut),
         {"[🟡 Velm Dictation — Signed out]", "dictation_toggle=Start dictating",
          "dictation_settings=Dictation Settings…", "dictation_pause_1h=Pause for 1 hour", "---"}},
        {"error without kind", enabled_in(DictationPhase::Error),
         {"[🔴 Velm Dictation — Error]", "dictation_toggle=Start dictating", "dictation_settings=Dictation Settings…",
          "dictation_pause_1h=Pause for 1 hour", "---"}},
        {"paused while enabled: no hotkey, no toggle", paused_enabled,
         {"[🟡 Velm Dictation — Paused]", "dictation_settings=Dictation Settings…",
          "dictation_resume=Resume dictation", "---"}},
        {"paused while disabled", paused_disabled,
         {"[🟡 Velm Dictation — Paused]", "dictation_settings=Dictation Settings…",
          "dictation_resume=Resume dictation", "---"}},
        {"deadline reached counts as no pause", pause_passed,
         {"[🟢 Velm Dictation — Ready in every app]", "dictation_toggle=Start dictating",
          "dictation_settings=Dictation Settings…", "dictation_pause_1h=Pause for 1 hour", "---"}},
        {"stale deadline with the runtime off: no block", stale_pause_disabled, {}},
        {"off", DictationSnapshot{}, {}},
    };
    for (const auto& c : cases) {
        Layout expected = {"toggle_recording=Start Recording", "---"};
        expected.insert(expected.end(), c.block.begin(), c.block.end());
        EXPECT_EQ(layout(build_menu_from({TrayRecordingState::Stopped, c.dictation, kNow})), with_tail(expected))
            << c.name;
    }
}

// A 43-character text is cut to 42 plus an ellipsis, and a 42-character one is kept whole. Each
// entry sits in curly quotes, adds " — app" when an app is known, and ends with its age. The
// entries appear under a disabled "Recent" label between the toggle and settings.
TEST(TrayMenu, RecentEntriesAreCutAt42CharactersWithTypographicMarks) {
    // At 83 bytes but 42 characters, this text would be shortened by a cut counted in bytes and
    // kept whole by one counted in characters.
    const std::string exactly_42 = "ééééééééééééééééééééééééééééééééééééééééé1";  // 41 two-byte characters and one more
    ASSERT_EQ(exactly_42.size(), 83u);
    const std::string forty_three = exactly_42 + "x";
    auto d = enabled_in(DictationPhase::Idle);
    // Thirty seconds old shows as "just now" and 7200 seconds as "2h ago".
    d.recent = {{forty_three, "Slack", kNow - 30}, {exactly_42, std::nullopt, kNow - 7200}};  // newest first
    const auto menu = build_menu_from({TrayRecordingState::Stopped, d, kNow});
    Layout expected = {"toggle_recording=Start Recording",
                       "---",
                       "[🟢 Velm Dictation — Ready in every app]",
                       "dictation_toggle=Start dictating",
                       "[Recent]",
                       "[“" + exactly_42 + "…” — Slack · just now]",
                       "[“" + exactly_42 + "” · 2h ago]",
                       "dictation_settings=Dictation Settings…",
                       "dictation_pause_1h=Pause for 1 hour",
                       "---"};
    EXPECT_EQ(layout(menu), with_tail(expected));
}

// 43 four-byte characters are cut after 42 × 4 = 168 bytes, so no character is split. Exactly 42
// characters stay uncut, and empty stays empty.
TEST(TrayMenu, ShorteningCountsCharactersNotBytes) {
    EXPECT_EQ(shorten_recent_text(""), "");
    EXPECT_EQ(shorten_recent_text(std::string(42, 'a')), std::string(42, 'a'));
    EXPECT_EQ(shorten_recent_text(std::string(43, 'a')), std::string(42, 'a') + "…");
    std::string emoji;
    for (int i = 0; i < 43; ++i) emoji += "🎙";
    const auto cut = shorten_recent_text(emoji);
    EXPECT_EQ(cut, emoji.substr(0, 42 * 4) + "…");
}

}  // namespace
}  // namespace velmaris::tray
