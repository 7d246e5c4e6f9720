/*
 * Holds the recording's process-wide state. Atomic flags track the capture claim, pause and speech
 * events, the current meeting id sits behind a shared mutex, and the manager and transcription
 * slots are allocated on the heap. A start claims capture through claim_capture, whose guard
 * releases the claim on destruction unless it was committed. A counter of starts holding a claim
 * lets capture_claim_is_stuck tell a leftover claim from one still in use.
 */
#include "audio/recording_globals.hpp"

#include <chrono>
#include <shared_mutex>

#include "audio/recording_manager.hpp"
#include "core/log.hpp"
#include "local_ai.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_commands";

struct MeetingIdSlot {
    std::shared_mutex mutex;
    std::optional<std::string> id;
};

MeetingIdSlot& meeting_id_slot() {
    static MeetingIdSlot slot;
    return slot;
}

// Set while a start holds an uncommitted claim, so a second start does not
// mistake the claim for one left behind.
std::atomic<int>& starts_holding_claim() {
    static std::atomic<int> count{0};
    return count;
}

}  // namespace

std::string debug_form(const std::optional<std::string>& value) {
    // Renders as Some("x") or None, for log lines.
    return value ? fmt::format("Some(\"{}\")", *value) : std::string("None");
}

std::atomic<bool>& capture_claim_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<bool>& paused_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<std::uint64_t>& speech_detected_emitted() {
    static std::atomic<std::uint64_t> value{0};
    return value;
}

std::atomic<bool>& local_recording_active() { return local_ai::LOCAL_RECORDING_ACTIVE; }

// Milliseconds since the first call in the process, on the steady clock, so changes to the wall
// clock do not move it; the first call returns about 0.
std::uint64_t speech_clock_ms() {
    static const auto origin = std::chrono::steady_clock::now();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count());
}

std::optional<std::string> current_meeting_id() {
    auto& slot = meeting_id_slot();
    std::shared_lock lock(slot.mutex);
    return slot.id;
}

void set_current_meeting_id(std::optional<std::string> id) {
    auto& slot = meeting_id_slot();
    std::unique_lock lock(slot.mutex);
    slot.id = std::move(id);
}

// Clears state only while the given meeting still owns the slot, so a late cleanup of an old
// meeting cannot clear the flags of a newer recording; the check and the clear happen under the
// same lock.
bool clear_recording_owned_by(const std::string& id) {
    auto& slot = meeting_id_slot();
    std::unique_lock lock(slot.mutex);
    if (slot.id != id) return false;
    is_recording_flag().store(false);
    paused_flag().store(false);
    slot.id.reset();
    return true;
}

// Never destroyed: a recording still running when the process exits must
// not be torn down (or its worker thread destroyed joinable) by static
// destruction after the runtime has gone.
ManagerSlot& recording_manager_slot() {
    static auto* slot = new ManagerSlot;
    return *slot;
}

TranscriptionSlot& transcription_task_slot() {
    static auto* slot = new TranscriptionSlot;
    return *slot;
}

RecordingStatus get_recording_state() {
    RecordingStatus status;
    status.is_recording = is_recording_flag().load();
    status.is_paused = paused_flag().load();
    status.meeting_id = current_meeting_id();
    return status;
}

// Unlike clear_recording_owned_by, this clears without checking ownership and also drops the
// capture claim.
void clear_recording_globals() {
    is_recording_flag().store(false);
    capture_claim_flag().store(false);
    paused_flag().store(false);
    set_current_meeting_id(std::nullopt);
}

core::Result<std::string> require_current_meeting_id() {
    if (auto id = current_meeting_id()) return std::move(*id);
    core::log::error(kTarget, "🚨 INVARIANT VIOLATION: IS_RECORDING=true but CURRENT_MEETING_ID=None");
    return core::fail("Recording state corrupted: no meeting_id despite active recording");
}

// The moved-from guard gives up ownership, so only one of the two guards decrements the counter
// and may release the claim.
CaptureClaimGuard::CaptureClaimGuard(CaptureClaimGuard&& other) noexcept
    : committed_(other.committed_), owner_(std::exchange(other.owner_, false)) {}

CaptureClaimGuard::~CaptureClaimGuard() {
    // Each owning guard decrements the counter once; a committed guard keeps the claim and the
    // local-recording flag.
    if (!owner_) return;
    starts_holding_claim().fetch_sub(1);
    if (committed_) return;
    core::log::info(kTarget, "🧹 Releasing IS_AUDIO_CAPTURE_ACTIVE claim after failed start");
    // A failed start clears the local-recording flag as well as the capture claim.
    local_recording_active().store(false, std::memory_order_relaxed);
    capture_claim_flag().store(false);
}

void CaptureClaimGuard::commit() { committed_ = true; }

core::Result<CaptureClaimGuard> claim_capture() {
    // Counted before the swap, so a concurrent self-heal never sees the
    // claim without its holder.
    starts_holding_claim().fetch_add(1);
    bool expected = false;
    // compare_exchange_strong lets exactly one of several concurrent starts change false to true;
    // the others undo their count and are rejected.
    if (!capture_claim_flag().compare_exchange_strong(expected, true)) {
        starts_holding_claim().fetch_sub(1);
        core::log::info(kTarget, "🔍 IS_AUDIO_CAPTURE_ACTIVE already claimed - rejecting concurrent start");
        return core::fail("Recording already in progress");
    }
    core::log::info(kTarget, "🔍 IS_AUDIO_CAPTURE_ACTIVE claimed atomically");
    return CaptureClaimGuard();
}

bool capture_claim_is_stuck() {
    // Stuck means claimed, with no recording running and no start holding a claim. Example: claim
    // true, recording false and a count of 1 means a start is still in progress, so the claim is
    // not stuck.
    return capture_claim_flag().load() && !is_recording_flag().load() && starts_holding_claim().load() == 0;
}

}  // namespace velmaris::audio
