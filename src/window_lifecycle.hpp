// The main window's life and the way out of the program.
//
// Closing the window `main` never ends the program or a recording: the
// window hides and the program lives on in the tray. Without a tray to come
// back from (no tray host on the desktop, or no tray icon), it is minimised
// instead, so that it cannot be stranded. The only way out is the tray's
// "Quit"; while a recording runs or is paused it asks first and, when the
// user agrees, stops and saves the recording before the process exits.
//
// Log lines use the target "app_lib::window_lifecycle".
#pragma once

#include "framework/app.hpp"
#include "framework/window.hpp"

namespace velmaris::window_lifecycle {

inline constexpr const char* kWindowWillHide = "velmaris://window-will-hide";

inline constexpr const char* kRecordingTitle = "Recording in progress";
inline constexpr const char* kPausedTitle = "Paused recording will be lost";
inline constexpr const char* kRecordingMessage =
    "Velmaris is still recording.\n\n             Quitting will stop the recording and save what has been captured"
    "              so far. Anything not yet transcribed may be lost.";
inline constexpr const char* kPausedMessage =
    "Velmaris has a paused recording that has not been finished yet.\n\n             Quitting will stop it and save "
    "what has been captured so far.              Anything not yet transcribed may be lost.";
inline constexpr const char* kStopAndQuit = "Stop & Quit";
inline constexpr const char* kKeepRecording = "Keep Recording";

// Whether closing the window may hide it: a tray host shows icons and our
// icon exists, so the tray's "Open Main Window" can bring it back.
bool tray_can_restore(framework::App& app);

// Attaches on_close_requested() to the window `main` (called by the setup hook).
void install_close_to_tray(framework::App& app);
// Acts on a close request of the window `main`; other events pass untouched.
void on_close_requested(framework::App& app, framework::WindowEvent& event);
// The tray's "Quit": exits at once, or asks while a recording runs. Returns at once.
void request_quit(framework::App& app);
// The answer of the quit dialog: true only for "Stop & Quit".
void on_quit_confirmed(framework::App& app, bool confirmed);
// Stops the recording, then exits with code 0, also when the stop failed.
void stop_recording_and_exit(framework::App& app);

}  // namespace velmaris::window_lifecycle
