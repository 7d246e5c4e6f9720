// The dictation commands, the runtime switch, the shortcut handling, the
// text delivery and the overlay placement, on the headless backend.
#include <gtest/gtest.h>

#include "dictation/runtime.hpp"
#include "dictation_fixture.hpp"
#include "framework/headless/desktop.hpp"
#include "tray/tray.hpp"

namespace velmaris::testing {
namespace {
using namespace std::chrono_literals;
using framework::InputKey;
using framework::KeyStroke;
using framework::Monitor;

// Gives tests direct access to the headless backend's fake shortcut registry and recording
// keyboard. `press` and `release` fire a registered accelerator as if the user had pressed or let
// go of it.
class DictationCommands : public DictationTest {
protected:
    framework::headless::FakeShortcuts& keys() { return *h.backend().shortcuts; }
    framework::headless::RecordingKeyboard& keyboard() { return *h.backend().keyboard; }
    void press(const std::string& accelerator) { keys().trigger(accelerator, framework::ShortcutState::Pressed); }
    void release(const std::string& accelerator) { keys().trigger(accelerator, framework::ShortcutState::Released); }
};

// With nothing stored the config reports disabled, default settings, no widget position and
// onboarding not completed. After the three writes, each value reads back in its stored form.
TEST_F(DictationCommands, ConfigWithNothingStoredAndAfterWrites) {
    EXPECT_EQ(h.invoke("dictation_get_config").value,
              core::Json::parse(R"({"enabled":false,"available":true,"settings":{"hotkey":"F9","mode":"toggle",)"
                                R"("language":"en","mic_device":null,"screen_context_enabled":false,)"
                                R"("screen_context_exclusions":["1Password","Keychain Access"]},)"
                                R"("widget_position":null,"onboarding_completed":false})"));
    ASSERT_TRUE(h.invoke("dictation_set_onboarding_completed", {{"completed", true}}).ok);
    ASSERT_TRUE(h.invoke("dictation_set_widget_position", {{"position", {{"x", 99999}, {"y", -5}}}}).ok);
    ASSERT_TRUE(h.invoke("dictation_set_settings",
                         {{"settings", {{"hotkey", "F8"}, {"mode", {{"push_to_talk", nullptr}}}}}}).ok);
    const auto config = h.invoke("dictation_get_config").value;
    EXPECT_EQ(config["onboarding_completed"], true);
    // The position is stored unclamped: 99999 stays 99999 and integers come back as floats.
    EXPECT_EQ(config["widget_position"], core::Json::parse(R"({"x":99999.0,"y":-5.0})"));
    EXPECT_EQ(config["settings"]["hotkey"], "F8");
    // The mode was written in object form but reads back as the plain string.
    EXPECT_EQ(config["settings"]["mode"], "push_to_talk");
    // Not enabled: nothing was registered.
    EXPECT_TRUE(keys().registered().empty());
}

// Each refused call must leave the stored settings alone, which the F9 check confirms afterwards.
// A whitespace-only hotkey gets its own message, while a wrongly cased mode fails argument parsing
// with the generic message. Pause minutes must be a non-negative integer.
TEST_F(DictationCommands, BadArgumentsAndShortcutsStoreNothing) {
    auto blank = h.invoke("dictation_set_settings", {{"settings", {{"hotkey", "   "}}}});
    EXPECT_FALSE(blank.ok);
    EXPECT_EQ(blank.value, "Shortcut cannot be empty");
    auto mode = h.invoke("dictation_set_settings", {{"settings", {{"mode", "Toggle"}}}});
    EXPECT_FALSE(mode.ok);
    EXPECT_TRUE(mode.value.get<std::string>().starts_with("invalid args `settings` for command `dictation_set_settings`"))
        << mode.value;
    EXPECT_FALSE(h.invoke("dictation_pause", {{"minutes", -1}}).ok);
    EXPECT_FALSE(h.invoke("dictation_pause", {{"minutes", 1.5}}).ok);
    EXPECT_FALSE(h.invoke("dictation_set_auth", {{"auth", {{"backend_url", "x"}, {"api_key", "k"}}}}).ok);
    EXPECT_EQ(h.invoke("dictation_get_config").value["settings"]["hotkey"], "F9");
    // On the headless backend the accessibility check reports granted, and opening the settings
    // returns null.
    EXPECT_EQ(h.invoke("dictation_check_accessibility_permission").value, true);
    EXPECT_TRUE(h.invoke("dictation_open_accessibility_settings").value.is_null());
}

// Enabling registers the stored hotkey and records it in the shell seams. A new hotkey while
// enabled replaces the registration, and disabling removes it and hides the widget.
TEST_F(DictationCommands, EnablingRegistersTheShortcutAndShowsTheWidget) {
    ASSERT_TRUE(h.invoke("dictation_set_settings", {{"settings", {{"hotkey", "F7"}}}}).ok);
    ASSERT_TRUE(h.invoke("dictation_set_enabled", {{"enabled", true}}).ok);
    EXPECT_EQ(keys().registered(), (std::vector<std::string>{"F7"}));
    EXPECT_EQ(shell::seams()->dictation_hotkey(), std::optional<std::string>("F7"));
    EXPECT_EQ(h.invoke("dictation_get_state").value, core::Json::parse(R"({"state":"idle","enabled":true})"));
    // Window changes are queued for the main thread, so the queue is pumped before the windows are
    // looked up or checked.
    h.backend().main_thread->pump();
    auto widget = h.app().windows().get(dictation::overlay::kWidgetLabel);
    auto pill = h.app().windows().get(dictation::overlay::kPillLabel);
    ASSERT_TRUE(widget && pill);
    EXPECT_TRUE(widget->is_visible());
    EXPECT_FALSE(pill->is_visible());

    // A new shortcut while enabled replaces the old one.
    ASSERT_TRUE(h.invoke("dictation_set_settings", {{"settings", {{"hotkey", "F6"}}}}).ok);
    EXPECT_EQ(keys().registered(), (std::vector<std::string>{"F6"}));

    ASSERT_TRUE(h.invoke("dictation_set_enabled", {{"enabled", false}}).ok);
    h.backend().main_thread->pump();
    EXPECT_TRUE(keys().registered().empty());
    EXPECT_FALSE(widget->is_visible());
    EXPECT_EQ(h.invoke("dictation_get_state").value, core::Json::parse(R"({"state":"idle","enabled":false})"));
    EXPECT_EQ(h.invoke("dictation_get_config").value["enabled"], false);
}

// A pause turns the runtime switch off and sets a positive paused-until time that the tray
// snapshot mirrors. The stored enabled setting stays true throughout. Resume clears both.
TEST_F(DictationCommands, PauseAndResume) {
    ASSERT_TRUE(h.invoke("dictation_set_enabled", {{"enabled", true}}).ok);
    ASSERT_TRUE(h.invoke("dictation_pause", {{"minutes", 60}}).ok);
    EXPECT_FALSE(dictation::session::dictation_enabled());
    EXPECT_GT(shell::seams()->dictation_paused_until(), 0);
    const auto tray_view = tray::current_snapshot(tray::TrayRecordingState::Stopped).dictation;
    EXPECT_FALSE(tray_view.enabled);
    EXPECT_GT(tray_view.paused_until, 0);
    EXPECT_EQ(h.invoke("dictation_get_config").value["enabled"], true);  // the stored wish is untouched
    ASSERT_TRUE(h.invoke("dictation_resume").ok);
    EXPECT_TRUE(dictation::session::dictation_enabled());
    EXPECT_EQ(shell::seams()->dictation_paused_until(), 0);
    // A zero-length pause comes straight back through its own task.
    ASSERT_TRUE(h.invoke("dictation_pause", {{"minutes", 0}}).ok);
    ASSERT_TRUE(core::runtime().wait_idle(2s));
    EXPECT_TRUE(dictation::session::dictation_enabled());
}

// `dictation::init` runs the stored enable as a task. Tray commands are emitted as JSON strings,
// and `on_tray_command_event` accepts the quoted form `"\"resume\""`.
TEST_F(DictationCommands, TrayCommandsArriveWithTheirQuotesStripped) {
    ASSERT_TRUE(h.invoke("dictation_set_enabled", {{"enabled", true}}).ok);
    dictation::init(h.app());
    ASSERT_TRUE(core::runtime().wait_idle(2s));  // the start-up enable has run
    tray::emit_dictation_tray_command(h.app(), "pause_1h");
    ASSERT_TRUE(core::runtime().wait_idle(2s));
    EXPECT_FALSE(dictation::session::dictation_enabled());
    dictation::on_tray_command_event(h.app(), "\"resume\"");
    ASSERT_TRUE(core::runtime().wait_idle(2s));
    EXPECT_TRUE(dictation::session::dictation_enabled());
}

// In push-to-talk a press starts listening and registers Escape, a repeated press while held
// starts nothing, and the release finalizes the utterance. Escape is unregistered once the session
// returns to idle.
TEST_F(DictationCommands, ShortcutDrivesTheSessionByMode) {
    FakeDictationService fake;
    sign_in(fake);
    ASSERT_TRUE(h.invoke("dictation_set_settings", {{"settings", {{"mode", "push_to_talk"}}}}).ok);
    ASSERT_TRUE(h.invoke("dictation_set_enabled", {{"enabled", true}}).ok);
    press("F9");
    ASSERT_TRUE(wait_phase("listening"));
    EXPECT_TRUE(keys().is_registered("Escape"));
    // Waiting past the 250 ms debounce shows the second press is dropped because the key is still
    // held, not because it came too soon.
    std::this_thread::sleep_for(300ms);
    press("F9");  // auto-repeat while held: no second session
    release("F9");
    ASSERT_TRUE(h.wait_for_event("dictation-done", 5s));
    ASSERT_TRUE(wait_phase("idle"));
    EXPECT_EQ(phases(), (std::vector<std::string>{"idle", "listening", "correcting", "done", "idle"}));
    EXPECT_FALSE(keys().is_registered("Escape"));

    // Toggle: two presses in quick succession (inside the 250 ms debounce) make
    // one start; a release does nothing.
    ASSERT_TRUE(h.invoke("dictation_set_settings", {{"settings", {{"mode", "toggle"}}}}).ok);
    // Lets the 250 ms debounce from the last push-to-talk press run out, so the first toggle press
    // counts.
    std::this_thread::sleep_for(300ms);
    press("F9");
    press("F9");
    release("F9");
    ASSERT_TRUE(wait_phase("listening"));
    // Gives a late release or second press time to act; the phase must still be listening.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(phases().back(), "listening");
    // Escape cancels even when dictation is switched off meanwhile.
    dictation::session::set_dictation_enabled(false);
    press("F9");
    press("Escape");
    ASSERT_TRUE(wait_phase("idle"));
}

// Registering the same hotkey twice succeeds. Asking for Escape while Escape is already registered
// fails, but the earlier F9 was removed first, so no hotkey remains. A refusal from the backend is
// reported with the shortcut name and the backend's reason.
TEST_F(DictationCommands, ShortcutRegistrationErrors) {
    using dictation::hotkey::register_dictation_hotkey;
    ASSERT_TRUE(register_dictation_hotkey(h.app(), "F9", records::ActivationMode::Toggle));
    ASSERT_TRUE(register_dictation_hotkey(h.app(), "F9", records::ActivationMode::Toggle));
    dictation::hotkey::register_escape(h.app());
    auto taken = register_dictation_hotkey(h.app(), "Escape", records::ActivationMode::Toggle);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message, "Shortcut 'Escape' is already in use");
    EXPECT_EQ(dictation::hotkey::current_hotkey(), std::nullopt);  // the old one was removed first
    keys().failures().fail("register", "held by another program");
    auto refused = register_dictation_hotkey(h.app(), "F2", records::ActivationMode::Toggle);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Couldn't register dictation shortcut 'F2': held by another program");
}

// The clipboard holds the text plus a trailing space while pasting. The held RightControl and
// LeftShift are released first, then Ctrl+V is sent. Once the restores finish, the earlier
// clipboard text comes back.
TEST_F(DictationCommands, DeliveryPastesReleasesModifiersAndRestoresTheClipboard) {
    using dictation::inject::spawn_injection_thread;
    auto& clipboard = *h.backend().clipboard;
    ASSERT_TRUE(clipboard.write_text("before"));
    keyboard().set_foreground(framework::ForegroundWindow{42, "Gedit", "gedit"});
    keyboard().hold({InputKey::RightControl, InputKey::LeftShift}, true);
    // The target carries no title, the process "gedit" and the window id 42 set as foreground
    // above.
    ASSERT_TRUE(spawn_injection_thread(h.app(), {std::nullopt, "gedit", 42}, "hello"));
    EXPECT_EQ(*clipboard.read_text(), "hello ");
    const std::vector<KeyStroke> expected{{InputKey::RightControl, false}, {InputKey::LeftShift, false},
                                          {InputKey::LeftControl, true},   {InputKey::V, true},
                                          {InputKey::V, false},            {InputKey::LeftControl, false}};
    EXPECT_EQ(keyboard().sent(), expected);  // the held keys were let go and are not pressed again
    dictation::inject::wait_for_restores();
    EXPECT_EQ(*clipboard.read_text(), "before");
}

// A window titled "KITTY" counts as a terminal, so the paste uses Ctrl+Shift+V. A clipboard
// changed after the paste is not overwritten by the restore. "ls\n" already ends in a newline, so
// no space is added.
TEST_F(DictationCommands, TerminalsGetShiftAndAChangedClipboardIsLeftAlone) {
    auto& clipboard = *h.backend().clipboard;
    ASSERT_TRUE(clipboard.write_text("before"));
    dictation::inject::set_delays(1ms, 200ms);
    keyboard().set_foreground(framework::ForegroundWindow{7, "KITTY", std::nullopt});
    keyboard().hold({InputKey::LeftControl});  // still held after the paste: pressed again
    ASSERT_TRUE(dictation::inject::spawn_injection_thread(h.app(), {std::nullopt, std::nullopt, 7}, "ls\n"));
    ASSERT_TRUE(clipboard.write_text("copied meanwhile"));
    dictation::inject::wait_for_restores();
    EXPECT_EQ(*clipboard.read_text(), "copied meanwhile");
    const auto sent = keyboard().sent();
    // The eight strokes are: LeftControl up, LeftControl down, LeftShift down, V down, V up,
    // LeftShift up, LeftControl up, then LeftControl down again because it is still held.
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent[1], (KeyStroke{InputKey::LeftControl, true}));
    EXPECT_EQ(sent[2], (KeyStroke{InputKey::LeftShift, true}));
    EXPECT_EQ(sent.back(), (KeyStroke{InputKey::LeftControl, true}));
    // The terminal check matches the process name as well, as "Tabby.exe" shows.
    EXPECT_TRUE(dictation::inject::is_terminal("x", "Tabby.exe"));
    EXPECT_FALSE(dictation::inject::is_terminal("gedit", "gedit"));
}

// A space is added only when the text does not already end in whitespace. A trailing space, a
// newline or the three-byte ideographic space all count as whitespace, a final "é" does not, and
// empty text stays empty.
TEST(DictationText, TrailingSpace) {
    using dictation::inject::with_trailing_space;
    EXPECT_EQ(with_trailing_space("word"), "word ");
    EXPECT_EQ(with_trailing_space("word "), "word ");
    EXPECT_EQ(with_trailing_space("line\n"), "line\n");
    EXPECT_EQ(with_trailing_space("\xE3\x80\x80"), "\xE3\x80\x80");  // ideographic space
    EXPECT_EQ(with_trailing_space("caf\xC3\xA9"), "caf\xC3\xA9 ");
    EXPECT_EQ(with_trailing_space(""), "");
}

// The widget is centred horizontally 60 px above the primary monitor's bottom edge. For 1920×1080
// and 48×48 that is x=(1920−48)/2=936 and y=1080−48−60=972. For a 500×88 window it gives 710 and
// 932. With no monitors the position is (100, 100).
TEST(DictationOverlay, PlacementOnMonitors) {
    using namespace dictation::overlay;
    const std::vector<Monitor> one{{{0, 0}, {1920, 1080}, true}};
    EXPECT_EQ(initial_position(one, 48, 48), (std::pair<double, double>{936, 972}));
    EXPECT_EQ(initial_position(one, 500, 88), (std::pair<double, double>{710, 932}));
    EXPECT_EQ(initial_position({{{0, 0}, {1280, 720}, true}}, 48, 48), (std::pair<double, double>{616, 612}));
    EXPECT_EQ(initial_position({}, 48, 48), (std::pair<double, double>{100, 100}));
    // A pill that would fall off the top-left corner is clamped to (0, 0).
    EXPECT_EQ(pill_position(one, {10, 10}), (std::pair<double, double>{0, 0}));
    const std::vector<Monitor> two{{{0, 0}, {1920, 1080}, true}, {{1920, 0}, {1920, 1080}, false}};
    // The pill belongs to the monitor holding its own corner, not the widget's.
    EXPECT_EQ(pill_position(two, {1920 + 900, 500}), (std::pair<double, double>{1920 + 674, 460}));
    // A widget at x=2020 would put the pill's corner at 1794, which lies on the first monitor. The
    // pill is then clamped to that monitor's right edge, 1920−500=1420.
    EXPECT_EQ(pill_position(two, {1920 + 100, 500}), (std::pair<double, double>{1420, 460}));
    // An x beyond every monitor is clamped to the first one: 1920−48=1872. With no monitors the
    // point is returned unchanged.
    EXPECT_EQ(clamp_to_monitor(two, 99999, 10, 48, 48), (std::pair<double, double>{1872, 10}));
    EXPECT_EQ(clamp_to_monitor({}, -5, -5, 48, 48), (std::pair<double, double>{-5, -5}));
}

}  // namespace
}  // namespace velmaris::testing
