// The process-wide state of dictation: the session's phase machine, the kind
// of the last error, the runtime's enabled flag and pause, the credentials,
// the two most recent dictations. Every accepted phase change is published
// as `dictation-state` (and refreshes the tray).
//
// Thread-safety: every function may be called from any thread; each slot
// has its own lock and none is held while another is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "lib/seams.hpp"
#include "records/command_args.hpp"
#include "records/event_payloads.hpp"

namespace velmaris::dictation::session {

using records::AuthConfig;
using records::DictationErrorKind;
using records::DictationPhase;
using records::DictationState;
using RecentDictation = shell::RecentDictation;

enum class DictationTransition { Start, Stop, Cancel, Complete, Fail, Reset };

// The application in front when a session started.
struct TargetApp {
    std::optional<std::string> bundle_id;  // always none on this platform
    std::optional<std::string> app_name;
    std::uint32_t pid = 0;
};

// The phase after `transition` from `current`, none when refused.
std::optional<DictationPhase> next_phase(DictationPhase current, DictationTransition transition);

// Applies the transition; emits `dictation-state` and refreshes the tray when accepted.
std::optional<DictationPhase> set_state(framework::App& app, DictationTransition transition);
DictationPhase current_phase();
// Writes the phase without a rule or an event (the runtime's disable).
void force_phase(DictationPhase phase);
DictationState get_state();

// Stops the microphone, moves to error, emits `dictation-error`.
void emit_error(framework::App& app, DictationErrorKind kind, std::optional<std::string> detail);

// Replaces the credentials (none clears them) and closes the warm connection in the background.
void set_credentials(framework::App& app, std::optional<AuthConfig> auth);
std::optional<AuthConfig> credentials();

void remember_dictation(std::string text, std::optional<std::string> app_name);
std::vector<RecentDictation> recent_dictations();

// Runtime flags.
bool dictation_enabled();
void set_dictation_enabled(bool enabled);  // answers nothing; swaps
std::atomic<std::uint64_t>& paused_until();
std::atomic<bool>& last_raw_fallback();
std::atomic<std::uint64_t>& session_generation();

// Back to the state of a fresh process (tests).
void reset_for_tests();

}  // namespace velmaris::dictation::session
