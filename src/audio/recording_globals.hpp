// The process-wide state of recording control: whether a recording runs, on
// which meeting, whether it is paused, the single capture claim, the live
// recording manager and its transcription worker.
//
// Publication order: a start sets the meeting id, then places the manager,
// then sets the recording flag; clearing stores false into the flags before
// it empties the id. A reader that finds the flag set finds id and manager.
//
// Thread-safety: the flags are atomics; the id, the manager slot and the
// transcription slot each have their own lock, taken one at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio/recording_flags.hpp"
#include "core/record.hpp"
#include "core/result.hpp"

namespace velmaris::audio {

class RecordingManager;

// An optional text in log lines: Some("text") or None.
std::string debug_form(const std::optional<std::string>& value);

// ---- the flags ----
std::atomic<bool>& capture_claim_flag();  // a start or a recording holds the capture
// is_recording_flag() (recording_flags.hpp): a recording is committed.
std::atomic<bool>& paused_flag();
// Milliseconds on the speech clock of the last detected speech; 0: none since the commit.
std::atomic<std::uint64_t>& speech_detected_emitted();
// Set by the page while it processes a recording locally (the policy gate's
// flag, set through `set_local_recording`).
std::atomic<bool>& local_recording_active();
// Milliseconds since the process's speech clock started (started on first use).
std::uint64_t speech_clock_ms();

// ---- the meeting id ----
std::optional<std::string> current_meeting_id();
void set_current_meeting_id(std::optional<std::string> id);
// While the id still names `id`: recording and paused flags false, id
// emptied, all under the id's lock (a newer recording keeps its globals).
bool clear_recording_owned_by(const std::string& id);

// ---- the live manager ----
struct ManagerSlot {
    std::mutex mutex;
    std::unique_ptr<RecordingManager> manager;
};
ManagerSlot& recording_manager_slot();

// ---- the transcription worker of the running recording ----
struct TranscriptionTask {
    std::string meeting_id;        // the recording the worker belongs to
    std::shared_future<void> done;  // ready once the worker ended
    std::thread thread;
};
struct TranscriptionSlot {
    std::mutex mutex;
    std::optional<TranscriptionTask> task;
};
TranscriptionSlot& transcription_task_slot();

// ---- status ----
struct RecordingStatus {
    bool is_recording = false;
    bool is_paused = false;
    std::optional<std::string> meeting_id;
};
RecordingStatus get_recording_state();

// Flags false (recording, claim, paused), then the id emptied.
void clear_recording_globals();
// The id of the running recording: "Recording state corrupted: no meeting_id
// despite active recording" without one.
core::Result<std::string> require_current_meeting_id();

// ---- the capture claim ----
// Held by one start from its claim to its commit; released when destroyed
// uncommitted (the start failed or was abandoned).
class CaptureClaimGuard {
public:
    CaptureClaimGuard(CaptureClaimGuard&& other) noexcept;
    CaptureClaimGuard& operator=(CaptureClaimGuard&&) = delete;
    ~CaptureClaimGuard();
    void commit();
    bool committed() const { return committed_; }

private:
    friend core::Result<CaptureClaimGuard> claim_capture();
    CaptureClaimGuard() = default;
    bool committed_ = false;
    bool owner_ = true;
};

// One compare-and-swap: "Recording already in progress" when the claim is held.
core::Result<CaptureClaimGuard> claim_capture();
// A claim set while nothing records and no start holds it.
bool capture_claim_is_stuck();

}  // namespace velmaris::audio

VEL_DESCRIBE_RECORD(velmaris::audio::RecordingStatus, "RecordingStatus", required("is_recording", &S::is_recording),
                    required("is_paused", &S::is_paused), optional("meeting_id", &S::meeting_id));
