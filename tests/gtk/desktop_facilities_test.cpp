// Global shortcuts, message dialogs and notifications of the GTK backend.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <future>
#include <thread>

#include "framework/gtk/accelerator.hpp"
#include "harness.hpp"
#include "x11_probe.hpp"

namespace velmaris::testing {
namespace {

using framework::ShortcutState;
using framework::gtk::Accelerator;
using framework::gtk::parse_accelerator;
namespace mod = framework::gtk;

TEST(Accelerators, PageFormsReadIntoModifiersAndKeys) {
    struct Case {
        const char* text;
        Accelerator expected;
    };
    // "CommandOrControl" and "CmdOrCtrl" both give Control, case does not matter, "Enter" becomes
    // "Return", and in "CmdOrCtrl++" the last "+" is the key itself, read as "plus".
    const Case cases[] = {
        {"CommandOrControl+Shift+Space", {mod::kControl | mod::kShift, "space"}},
        {"F9", {0, "F9"}},
        {"alt+d", {mod::kAlt, "d"}},
        {"Ctrl+Alt+Super+Enter", {mod::kControl | mod::kAlt | mod::kSuper, "Return"}},
        {"CmdOrCtrl++", {mod::kControl, "plus"}},
        {"Shift+F24", {mod::kShift, "F24"}},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_accelerator(c.text);
        // ASSERT stops at the first failing case and shows the parser's error message.
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
    // Rejects a missing key, modifiers alone, an unknown modifier, a function key past F24 and an
    // unknown key name.
    for (const char* bad : {"", "Ctrl+", "Ctrl+Shift", "Hyper+K", "F25", "Ctrl+Banana"}) {
        const auto parsed = parse_accelerator(bad);
        ASSERT_FALSE(parsed) << bad;
        // Each failure message must start with the input quoted in backticks.
        EXPECT_TRUE(parsed.error().message.starts_with(fmt::format("Invalid shortcut `{}`", bad))) << bad;
    }
}

TEST(GlobalShortcuts, PressAndReleaseAreReportedOnceEach) {
    GtkAppHarness harness;
    auto& shortcuts = harness.app().shortcuts();
    std::vector<ShortcutState> seen;
    ASSERT_TRUE(shortcuts.register_shortcut("CommandOrControl+Shift+F9", [&](ShortcutState s) { seen.push_back(s); }));
    EXPECT_TRUE(shortcuts.is_registered("CommandOrControl+Shift+F9"));
    // Lookup uses the parsed form, so another spelling of the same chord is found.
    EXPECT_TRUE(shortcuts.is_registered("ctrl+shift+f9"));
    // A second registration of a chord already registered is refused.
    EXPECT_FALSE(shortcuts.register_shortcut("CommandOrControl+Shift+F9", [](ShortcutState) {}));

    press_key("Control_L", true);
    press_key("Shift_L", true);
    press_key("F9", true);
    // The repeated press must not produce a second Pressed.
    press_key("F9", true);  // held: the keyboard repeats the press
    ASSERT_TRUE(pump_until([&] { return !seen.empty(); }, std::chrono::seconds(3)));
    // Push-to-talk lets the modifiers go first; the release still counts.
    press_key("Shift_L", false);
    press_key("Control_L", false);
    press_key("F9", false);
    ASSERT_TRUE(pump_until([&] { return seen.size() >= 2; }, std::chrono::seconds(3)));
    // The extra pump gives any late duplicate event time to arrive before the exact comparison.
    pump_for(std::chrono::milliseconds(100));
    EXPECT_EQ(seen, (std::vector<ShortcutState>{ShortcutState::Pressed, ShortcutState::Released}));

    // Without the modifiers the key is not ours.
    press_key("F9", true);
    press_key("F9", false);
    // Waits long enough for a stray event to arrive, and the count must stay at two.
    pump_for(std::chrono::milliseconds(150));
    EXPECT_EQ(seen.size(), 2u);

    // After unregistering, the full chord must produce no callback.
    ASSERT_TRUE(shortcuts.unregister_shortcut("CommandOrControl+Shift+F9"));
    EXPECT_FALSE(shortcuts.is_registered("CommandOrControl+Shift+F9"));
    press_key("Control_L", true);
    press_key("Shift_L", true);
    press_key("F9", true);
    press_key("F9", false);
    press_key("Shift_L", false);
    press_key("Control_L", false);
    pump_for(std::chrono::milliseconds(150));
    EXPECT_EQ(seen.size(), 2u);
}

// Returns the last visible message dialog among the toplevels, or null. Hidden ones are skipped,
// so a dialog already answered is not found again.
GtkWidget* find_message_dialog() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = windows; item; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_WIDGET(item->data);
    g_list_free(windows);
    return found;
}

std::string button_label(GtkWidget* dialog, gint response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    // An empty label stands for no button with that response.
    return button ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

TEST(MessageDialogs, ShowTheTextsAndAnswerOnlyOkAsConfirmed) {
    GtkAppHarness harness;
    const std::string message = "Velmaris is still recording.\n\n             Quitting will stop the recording.";
    struct Case {
        gint response;
        bool confirmed;
    };
    // Only OK counts as confirmed; Cancel and closing the window, the delete event, both answer
    // false.
    for (const Case c :
         {Case{GTK_RESPONSE_OK, true}, Case{GTK_RESPONSE_CANCEL, false}, Case{GTK_RESPONSE_DELETE_EVENT, false}}) {
        std::optional<bool> answer;
        harness.app().dialogs().show_message(
            {framework::MessageKind::Warning, "Recording in progress", message, "Stop & Quit", "Keep Recording"},
            [&](bool confirmed) { answer = confirmed; });
        GtkWidget* dialog = nullptr;
        // The assignment inside the predicate keeps the dialog that was found.
        ASSERT_TRUE(pump_until([&] { return (dialog = find_message_dialog()) != nullptr; }, std::chrono::seconds(3)));
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Recording in progress");
        gchar* text = nullptr;
        GtkMessageType type{};
        g_object_get(dialog, "text", &text, "message-type", &type, nullptr);
        EXPECT_EQ(std::string(text), message);
        g_free(text);
        EXPECT_EQ(type, GTK_MESSAGE_WARNING);
        EXPECT_EQ(button_label(dialog, GTK_RESPONSE_OK), "Stop & Quit");
        EXPECT_EQ(button_label(dialog, GTK_RESPONSE_CANCEL), "Keep Recording");
        EXPECT_FALSE(answer);  // the dialog never blocks: no answer until the user gives one
        // Answers the dialog as a user click would.
        gtk_dialog_response(GTK_DIALOG(dialog), c.response);
        ASSERT_TRUE(pump_until([&] { return answer.has_value(); }, std::chrono::seconds(3)));
        EXPECT_EQ(*answer, c.confirmed) << c.response;
        // Waits until the dialog is gone so the next case finds only its own.
        ASSERT_TRUE(pump_until([] { return find_message_dialog() == nullptr; }, std::chrono::seconds(3)));
    }
}

TEST(FileDialogs, PickFileWaitsForTheUsersChoiceAwayFromTheMainThread) {
    GtkAppHarness harness;
    const auto database = write_file(harness.root() / "home" / "old meetings.db", "SQLite format 3");
    // The outer optional says whether pick_file has returned; the inner one holds the chosen path
    // or nothing.
    std::optional<std::optional<std::filesystem::path>> picked;
    // pick_file blocks on its own thread while the main thread pumps GTK events and drives the
    // chooser.
    std::thread asker([&] {
        picked = harness.app().dialogs().pick_file({"Select Database", {{"Database Files", {"db"}}}});
    });
    GtkWidget* chooser = nullptr;
    const bool shown = pump_until(
        [&] {
            GList* windows = gtk_window_list_toplevels();
            for (GList* item = windows; item; item = item->next)
                if (GTK_IS_FILE_CHOOSER_DIALOG(item->data)) chooser = GTK_WIDGET(item->data);
            g_list_free(windows);
            return chooser != nullptr;
        },
        std::chrono::seconds(5));
    // The chooser is answered only when it appeared, and the asker is joined before any ASSERT, so
    // no assertion can return while the thread still uses these locals.
    if (shown) {
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Select Database");
        GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
        ASSERT_NE(filter, nullptr);
        EXPECT_STREQ(gtk_file_filter_get_name(filter), "Database Files");
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), database.c_str());
        // The pump lets the chooser take the new selection before it is accepted.
        pump_for(std::chrono::milliseconds(100));
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    }
    pump_until([&] { return picked.has_value(); }, std::chrono::seconds(5));
    asker.join();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(picked && *picked);
    EXPECT_EQ(**picked, database);
}

TEST(FileDialogs, AnOpenChooserNeverHoldsTheExit) {
    GtkAppHarness harness;
    // Runs the blocking pick_folder off the main thread so this thread can pump events.
    auto asker = std::async(std::launch::async, [&] { return harness.app().dialogs().pick_folder("Choose a folder"); });
    GtkWidget* chooser = nullptr;
    ASSERT_TRUE(pump_until(
        [&] {
            GList* windows = gtk_window_list_toplevels();
            for (GList* item = windows; item; item = item->next)
                if (GTK_IS_FILE_CHOOSER_DIALOG(item->data)) chooser = GTK_WIDGET(item->data);
            g_list_free(windows);
            return chooser != nullptr;
        },
        std::chrono::seconds(5)));
    // The user quits from the tray while the chooser is still open.
    harness.app().run_loop().request_exit(0);
    // run returns the code that request_exit gave, here 0, even with the chooser still open.
    EXPECT_EQ(harness.app().run_loop().run([](framework::RunEvent&) {}), 0);
    ASSERT_EQ(asker.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the chooser's caller kept waiting";
    // A chooser closed by the exit yields no folder.
    EXPECT_EQ(asker.get(), std::nullopt);
    // The chooser is still a toplevel after run returns, so it is destroyed here.
    gtk_widget_destroy(chooser);
}

TEST(Notifications, WithoutANotificationServerShowingFailsWithAReadableError) {
    GtkAppHarness harness;
    auto shown = harness.app().notifier().show("Recording started", "Velmaris is recording");
    // When a notification server answers, the failure path cannot be seen, so the case is skipped.
    if (shown) GTEST_SKIP() << "a notification server runs on this session bus";
    EXPECT_TRUE(shown.error().message.starts_with("Failed to show notification: ")) << shown.error().message;
    // Permission still reads as granted even though showing failed.
    EXPECT_TRUE(harness.app().notifier().permission_granted());
}

}  // namespace
}  // namespace velmaris::testing
