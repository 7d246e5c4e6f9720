// Dictation end to end on the real desktop backend: a window of another
// "application" holds the focus, the shortcut is pressed and released with
// XTest, speech from a private PulseAudio daemon reaches the fake service,
// and its corrected text is typed into that window. The overlays appear
// without taking the focus and stay on the monitor.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "audio/pulse_daemon.hpp"
#include "core/files.hpp"
#include "core/runtime.hpp"
#include "dictation/connection.hpp"
#include "dictation/inject.hpp"
#include "dictation/overlay.hpp"
#include "dictation/runtime.hpp"
#include "dictation/session.hpp"
#include "fakes/dictation_service.hpp"
#include "harness.hpp"
#include "lib/seams.hpp"
#include "x11_probe.hpp"

namespace velmaris::testing {
namespace {
using namespace std::chrono_literals;

// Samples of 16-bit little-endian PCM that are clearly not silence.
std::size_t loud_samples(const std::string& pcm) {
    std::size_t loud = 0;
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[i]) |
                                                      (static_cast<unsigned char>(pcm[i + 1]) << 8));
        if (std::abs(sample) > 1000) ++loud;
    }
    return loud;
}

TEST(Dictation, SpokenWordsAreTypedIntoTheFocusedWindow) {
    use_private_x_server();
    VELMARIS_START_PULSE(pulse);
    ASSERT_TRUE(pulse->load_module("module-null-sink", {"sink_name=mic_feed", "rate=22050", "channels=1",
                                                        "sink_properties=device.description=MicFeed"}));
    ASSERT_TRUE(pulse->load_module("module-remap-source", {"master=mic_feed.monitor", "source_name=test_mic",
                                                           "source_properties=device.description=TestMic"}));
    ASSERT_TRUE(pulse->pactl({"set-default-source", "test_mic"}));
    const auto speech = pulse->dir() / "speech.wav";
    auto espeak = core::Child::start({"espeak-ng", "-w", speech.string(), "hello from the dictation test"});
    ASSERT_TRUE(espeak);
    ASSERT_TRUE(espeak->wait(20s));

    FakeDictationService fake({DictationScript::standard("Hello from dictation.")});
    GtkAppHarness harness;
    auto& app = harness.app();
    std::vector<std::string> states;
    app.events().listen("dictation-state", [&](const framework::Event& e) {
        states.push_back(e.payload["state"].get<std::string>());
    });

    // The other application's window, with a text field that has the focus.
    GtkWidget* editor = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* field = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(editor), field);
    gtk_window_set_default_size(GTK_WINDOW(editor), 400, 80);
    gtk_window_move(GTK_WINDOW(editor), 100, 100);
    gtk_widget_show_all(editor);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(editor); }));
    gdk_window_focus(gtk_widget_get_window(editor), GDK_CURRENT_TIME);
    gtk_widget_grab_focus(field);
    ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(editor)); }, 5s));

    dictation::session::set_credentials(app, records::AuthConfig{fake.base_url(), "key", "tok"});
    dictation::enable_runtime(app);  // no database: the default settings, F9 toggles
    ASSERT_TRUE(pump_until([&] { return shown_window(app, dictation::overlay::kWidgetLabel).has_value(); }));
    EXPECT_EQ(shell::seams()->dictation_hotkey(), std::optional<std::string>("F9"));

    press_key("F9", true);
    press_key("F9", false);
    ASSERT_TRUE(pump_until([&] { return !states.empty() && states.back() == "listening"; }, 10s));
    ASSERT_TRUE(pump_until([&] { return shown_window(app, dictation::overlay::kPillLabel).has_value(); }));
    EXPECT_FALSE(shown_window(app, dictation::overlay::kWidgetLabel));
    const auto pill = *shown_window(app, dictation::overlay::kPillLabel);
    EXPECT_EQ(pill.width, 500);
    EXPECT_EQ(pill.height, 88);
    auto pill_window = app.windows().get(dictation::overlay::kPillLabel);
    const auto at = pill_window->outer_position();
    ASSERT_TRUE(at);
    EXPECT_GE(at->x, 0);
    EXPECT_GE(at->y, 0);
    EXPECT_LE(at->x + 500, 1280);
    EXPECT_LE(at->y + 88, 1024);
    // The overlays took nothing from the focused window.
    EXPECT_TRUE(gtk_window_is_active(GTK_WINDOW(editor)));
    EXPECT_TRUE(gtk_widget_has_focus(field));
    EXPECT_EQ(shell::seams()->dictation_state().state, records::DictationPhase::Listening);

    // espeak-ng writes 16-bit mono WAV at 22050 Hz; its samples go in through pacat.
    auto wav = core::read_whole_file(speech);
    ASSERT_TRUE(wav);
    ASSERT_GT(wav->size(), 44u);
    std::vector<float> words;
    for (std::size_t i = 44; i + 1 < wav->size(); i += 2)
        words.push_back(static_cast<std::int16_t>(static_cast<unsigned char>((*wav)[i]) |
                                                  (static_cast<unsigned char>((*wav)[i + 1]) << 8)) /
                        32768.0f);
    ASSERT_TRUE(pump_until(
        [&] {
            const auto c = fake.connections();
            return !c.empty() && c[0].frame_sizes.size() >= 15;
        },
        20s));
    // Wait until the words have reached the service, then a little longer for their end.
    // A player now and then starts without reaching the daemon; another one follows after a while.
    bool heard = false;
    for (int attempt = 0; attempt < 4 && !heard; ++attempt) {
        auto player = pulse->play("mic_feed", words, 22050);
        ASSERT_TRUE(player);
        heard = pump_until([&] { return loud_samples(fake.connections()[0].audio) > 100; }, 5s);
    }
    ASSERT_TRUE(heard);
    pump_for(1500ms);
    pump_for(300ms);

    press_key("F9", true);
    press_key("F9", false);
    ASSERT_TRUE(pump_until([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(field))) == "Hello from dictation. "; },
                           15s))
        << gtk_entry_get_text(GTK_ENTRY(field));

    const auto record = fake.connections()[0];
    for (auto size : record.frame_sizes) EXPECT_EQ(size, 3200u);
    // Speech is not silence: some samples are far from zero.
    EXPECT_GT(loud_samples(record.audio), 100u);
    EXPECT_EQ(record.texts.back(), R"({"type":"finalize"})");
    ASSERT_TRUE(pump_until([&] { return !states.empty() && states.back() == "idle"; }, 10s));
    EXPECT_EQ(std::vector<std::string>(states.end() - 3, states.end()),
              (std::vector<std::string>{"correcting", "done", "idle"}));
    ASSERT_TRUE(pump_until([&] { return shown_window(app, dictation::overlay::kWidgetLabel).has_value(); }));
    EXPECT_FALSE(shown_window(app, dictation::overlay::kPillLabel));

    dictation::disable_runtime(app);
    dictation::session::set_credentials(app, std::nullopt);
    dictation::session::wait_for_socket_tasks();
    pump_for(700ms);  // the clipboard restore needs the main loop
    dictation::inject::wait_for_restores();
    core::runtime().wait_idle(5s);
    gtk_widget_destroy(editor);
}

}  // namespace
}  // namespace velmaris::testing
