/*
 * Turns a MenuSnapshot into the tray menu as plain data: a recording block chosen by state, a
 * divider, an optional dictation block, then window, settings and quit entries. The dictation
 * block appears when dictation is enabled or a pause is in effect, and its status line, toggle,
 * recent list and pause or resume item all follow one verdict from dictation_paused against
 * snapshot.now. Recent dictation texts are cut to kRecentTextLength characters by
 * shorten_recent_text.
 */
#include "tray/tray_menu.hpp"

#include <fmt/format.h>

#include "records/shared_helpers.hpp"

namespace velmaris::tray {
namespace {

using framework::Menu;
using framework::MenuEntry;
using shell::DictationErrorKind;
using shell::DictationPhase;

constexpr std::size_t kRecentTextLength = 42;

// Recording, Pausing, Paused and Resuming each keep the stop item; Starting and Stopping show a
// single text entry, and Stopped only the start item, which carries the toggle id.
void append_recording_items(Menu& menu, TrayRecordingState state) {
    const auto stop = MenuEntry::item(item::kStopRecording, "⏹ Stop Recording");
    switch (state) {
        case TrayRecordingState::Stopped: menu.push_back(MenuEntry::item(item::kToggleRecording, "Start Recording")); break;
        case TrayRecordingState::Starting: menu.push_back(MenuEntry::text("🔄 Starting Recording...")); break;
        case TrayRecordingState::Recording:
            menu.push_back(MenuEntry::item(item::kPauseRecording, "⏸ Pause Recording"));
            menu.push_back(stop);
            break;
        case TrayRecordingState::Pausing:
            menu.push_back(MenuEntry::text("⏸ Pausing..."));
            menu.push_back(stop);
            break;
        case TrayRecordingState::Paused:
            menu.push_back(MenuEntry::item(item::kResumeRecording, "▶ Resume Recording"));
            menu.push_back(stop);
            break;
        case TrayRecordingState::Resuming:
            menu.push_back(MenuEntry::text("▶ Resuming..."));
            menu.push_back(stop);
            break;
        case TrayRecordingState::Stopping: menu.push_back(MenuEntry::text("⏹ Stopping...")); break;
    }
}

struct StatusLook {
    const char* icon;
    const char* status;
};

// An active pause wins over every phase. An Error without a kind, or with a kind not listed, reads
// "Error"; Idle and Done fall through to the ready line.
StatusLook status_look(bool paused, const shell::DictationState& state) {
    if (paused) return {"🟡", "Paused"};
    switch (state.state) {
        case DictationPhase::Listening: return {"🔴", "Listening…"};
        case DictationPhase::Correcting: return {"🔵", "Polishing…"};
        case DictationPhase::Error:
            if (!state.error_kind) return {"🔴", "Error"};
            switch (*state.error_kind) {
                case DictationErrorKind::MicPermission: return {"🔴", "Microphone access needed"};
                case DictationErrorKind::Accessibility: return {"🟡", "Permission needed"};
                case DictationErrorKind::Offline: return {"🟡", "Offline"};
                case DictationErrorKind::SignedOut: return {"🟡", "Signed out"};
            }
            return {"🔴", "Error"};
        case DictationPhase::Idle:
        case DictationPhase::Done: break;
    }
    return {"🟢", "Ready in every app"};
}

// For text "Hello" typed in an app named "Notes" the label is "“Hello” — Notes · " followed by the
// elapsed time; without an app name the middle part is left out.
std::string recent_label(const shell::RecentDictation& entry, std::int64_t now) {
    const auto text = shorten_recent_text(entry.text);
    // A time before the epoch reads as one far ahead: "just now".
    const auto elapsed = records::format_elapsed(static_cast<std::uint64_t>(entry.timestamp), now);
    if (entry.app_name) return fmt::format("“{}” — {} · {}", text, *entry.app_name, elapsed);
    return fmt::format("“{}” · {}", text, elapsed);
}

void append_dictation_block(Menu& menu, const DictationSnapshot& dictation, std::int64_t now) {
    // One paused verdict drives the hotkey, the toggle and the pause or resume item, so they
    // cannot disagree within a menu.
    const bool paused = dictation_paused(dictation.paused_until, now);
    const auto look = status_look(paused, dictation.state);
    if (dictation.hotkey && !paused)
        menu.push_back(MenuEntry::text(fmt::format("{} Velm Dictation — {}  ({})", look.icon, look.status, *dictation.hotkey)));
    else
        menu.push_back(MenuEntry::text(fmt::format("{} Velm Dictation — {}", look.icon, look.status)));

    if (!paused) {
        const bool dictating =
            dictation.state.state == DictationPhase::Listening || dictation.state.state == DictationPhase::Correcting;
        // While paused no toggle is shown; during Listening or Correcting the toggle offers to
        // stop.
        menu.push_back(MenuEntry::item(item::kDictationToggle, dictating ? "Stop dictating" : "Start dictating"));
    }
    if (!dictation.recent.empty()) {
        menu.push_back(MenuEntry::text("Recent"));
        for (const auto& entry : dictation.recent) menu.push_back(MenuEntry::text(recent_label(entry, now)));
    }
    menu.push_back(MenuEntry::item(item::kDictationSettings, "Dictation Settings…"));
    if (paused)
        menu.push_back(MenuEntry::item(item::kDictationResume, "Resume dictation"));
    else
        menu.push_back(MenuEntry::item(item::kDictationPause, "Pause for 1 hour"));
    menu.push_back(MenuEntry::divider());
}

}  // namespace

std::string_view state_name(TrayRecordingState state) {
    switch (state) {
        case TrayRecordingState::Stopped: return "Stopped";
        case TrayRecordingState::Starting: return "Starting";
        case TrayRecordingState::Recording: return "Recording";
        case TrayRecordingState::Pausing: return "Pausing";
        case TrayRecordingState::Paused: return "Paused";
        case TrayRecordingState::Resuming: return "Resuming";
        case TrayRecordingState::Stopping: return "Stopping";
    }
    // Reached only for a value outside the enum's listed members.
    return "Stopped";
}

// With paused_until 1000: now 999 gives true, now 1000 gives false; paused_until 0 gives false for
// any now.
bool dictation_paused(std::int64_t paused_until, std::int64_t now) { return paused_until != 0 && now < paused_until; }

framework::Menu build_menu_from(const MenuSnapshot& snapshot) {
    Menu menu;
    append_recording_items(menu, snapshot.recording);
    menu.push_back(MenuEntry::divider());
    const auto& dictation = snapshot.dictation;
    // An active pause keeps the block visible even with dictation disabled, so "Resume dictation"
    // stays reachable.
    if (dictation.enabled || dictation_paused(dictation.paused_until, snapshot.now))
        append_dictation_block(menu, dictation, snapshot.now);
    menu.push_back(MenuEntry::item(item::kOpenWindow, "Open Main Window"));
    menu.push_back(MenuEntry::item(item::kSettings, "Settings"));
    menu.push_back(MenuEntry::divider());
    menu.push_back(MenuEntry::item(item::kQuit, "Quit"));
    return menu;
}

// Counts characters by their lead bytes and cuts at the byte where the 43rd begins, so a
// multi-byte character is never split. Exactly 42 characters come back unchanged; 43 ASCII
// characters give the first 42 plus "…".
std::string shorten_recent_text(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters == kRecentTextLength) return std::string(text.substr(0, i)) + "…";
        ++characters;
    }
    return std::string(text);
}

}  // namespace velmaris::tray
