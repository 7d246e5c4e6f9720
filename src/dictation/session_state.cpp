/*
 * Holds the process-wide dictation state in one Slots object made on first use and applies the
 * phase transition table. set_state computes the next phase under the phase lock, then syncs the
 * tray; force_phase writes a phase without the table or the tray. emit_error records the kind,
 * stops the microphone, moves to Error and publishes dictation-error, and get_state assembles the
 * published view from the slots.
 */
#include "dictation/session_state.hpp"

#include <chrono>
#include <mutex>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "dictation/mic_stream.hpp"
#include "dictation/session.hpp"
#include "tray/tray.hpp"

namespace velmaris::dictation::session {
namespace {
constexpr std::string_view kTarget = "app_lib::dictation::session";

// Each guarded value has its own mutex, so a phase change never waits on credentials or recent
// dictations; flags and counters are atomics read without a lock.
struct Slots {
    std::mutex phase_mutex;
    DictationPhase phase = DictationPhase::Idle;
    std::mutex error_mutex;
    DictationErrorKind error_kind = DictationErrorKind::Offline;
    std::mutex credentials_mutex;
    std::optional<AuthConfig> credentials;
    std::mutex recent_mutex;
    std::vector<RecentDictation> recent;
    std::atomic<bool> enabled{false};
    std::atomic<bool> raw_fallback{false};
    std::atomic<std::uint64_t> generation{0};
    std::atomic<std::uint64_t> paused_until{0};
};

Slots& slots() {
    // A function-local static is initialized once, on first use, even when several threads reach
    // it together.
    static Slots instance;
    return instance;
}

std::string_view kind_name(DictationErrorKind kind) {
    switch (kind) {
    case DictationErrorKind::MicPermission: return "mic_permission";
    case DictationErrorKind::Accessibility: return "accessibility";
    case DictationErrorKind::Offline: return "offline";
    case DictationErrorKind::SignedOut: return "signed_out";
    }
    // Reached only with a value outside the listed kinds, which then logs as offline.
    return "offline";
}
}  // namespace

// Refused transitions give none: Stop from Idle, Reset from Listening, Start during a session.
// Fail is accepted from every phase, Error included, and Cancel from any phase but Idle, e.g. Done
// to Idle.
std::optional<DictationPhase> next_phase(DictationPhase current, DictationTransition transition) {
    using P = DictationPhase;
    using T = DictationTransition;
    switch (transition) {
    case T::Start:
        if (current == P::Listening || current == P::Correcting) return std::nullopt;
        return P::Listening;
    case T::Stop:
        if (current == P::Listening) return P::Correcting;
        return std::nullopt;
    case T::Cancel:
        if (current == P::Idle) return std::nullopt;
        return P::Idle;
    case T::Complete:
        if (current == P::Listening || current == P::Correcting) return P::Done;
        return std::nullopt;
    case T::Fail: return P::Error;
    case T::Reset:
        if (current == P::Done || current == P::Error) return P::Idle;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<DictationPhase> set_state(framework::App& app, DictationTransition transition) {
    auto& s = slots();
    DictationPhase next;
    {
        std::lock_guard lock(s.phase_mutex);
        auto computed = next_phase(s.phase, transition);
        if (!computed) return std::nullopt;
        next = *computed;
        s.phase = next;
    }
    // The tray is synced after the lock is released, and only when the transition was accepted.
    tray::sync_dictation_state(app);
    return next;
}

DictationPhase current_phase() {
    std::lock_guard lock(slots().phase_mutex);
    return slots().phase;
}

void force_phase(DictationPhase phase) {
    std::lock_guard lock(slots().phase_mutex);
    slots().phase = phase;
}

DictationState get_state() {
    DictationState state;
    state.state = current_phase();
    // The error kind is filled in only in Error, and the raw-fallback flag only in Done.
    if (state.state == DictationPhase::Error) {
        std::lock_guard lock(slots().error_mutex);
        state.error_kind = slots().error_kind;
    }
    if (state.state == DictationPhase::Done) state.raw_fallback = slots().raw_fallback.load();
    state.enabled = slots().enabled.load();
    return state;
}

void emit_error(framework::App& app, DictationErrorKind kind, std::optional<std::string> detail) {
    core::log::warn(kTarget, "[dictation] error kind={} detail={}", kind_name(kind),
                    detail ? fmt::format("Some(\"{}\")", *detail) : std::string("None"));
    stop_mic_stream();
    {
        // The kind is stored before the Fail transition so a state read in Error sees it.
        std::lock_guard lock(slots().error_mutex);
        slots().error_kind = kind;
    }
    set_state(app, DictationTransition::Fail);
    (void)app.events().emit("dictation-error", records::DictationErrorEvent{kind, std::move(detail)});
}

void set_credentials(framework::App& app, std::optional<AuthConfig> auth) {
    {
        std::lock_guard lock(slots().credentials_mutex);
        slots().credentials = std::move(auth);
    }
    (void)app;
    // The warm connection is closed on a task so the next start connects with the new credentials.
    core::runtime().spawn([] { close_warm_socket(); });
}

std::optional<AuthConfig> credentials() {
    std::lock_guard lock(slots().credentials_mutex);
    return slots().credentials;
}

void remember_dictation(std::string text, std::optional<std::string> app_name) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::lock_guard lock(slots().recent_mutex);
    auto& recent = slots().recent;
    // Newest first; only the two latest are kept, so a third dictation drops the oldest.
    recent.insert(recent.begin(), RecentDictation{std::move(text), std::move(app_name), now < 0 ? 0 : now});
    if (recent.size() > 2) recent.resize(2);
}

std::vector<RecentDictation> recent_dictations() {
    std::lock_guard lock(slots().recent_mutex);
    return slots().recent;
}

bool dictation_enabled() { return slots().enabled.load(); }
void set_dictation_enabled(bool enabled) { slots().enabled.exchange(enabled); }
std::atomic<std::uint64_t>& paused_until() { return slots().paused_until; }
std::atomic<bool>& last_raw_fallback() { return slots().raw_fallback; }
std::atomic<std::uint64_t>& session_generation() { return slots().generation; }

void reset_for_tests() {
    auto& s = slots();
    force_phase(DictationPhase::Idle);
    {
        std::lock_guard lock(s.credentials_mutex);
        s.credentials.reset();
    }
    {
        std::lock_guard lock(s.recent_mutex);
        s.recent.clear();
    }
    // The generation counter and the error kind are left as they are.
    s.enabled = false;
    s.raw_fallback = false;
    s.paused_until = 0;
}

}  // namespace velmaris::dictation::session
