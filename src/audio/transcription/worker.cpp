/*
 * Supplies the local worker for a build that transcribes in the cloud: it logs once, then discards
 * every segment it receives until the channel closes.
 */
#include "audio/transcription/worker.hpp"

#include "core/log.hpp"

namespace velmaris::audio::transcription {

void local_transcription_worker_stub(const std::string& meeting_id, const ChunkReceiver& segments) {
    core::log::info("app_lib::audio::transcription",
                    "☁️ Cloud build: local transcription worker disabled for meeting_id={} (using cloud streaming)",
                    meeting_id);
    while (segments->receive()) {
    }
}

}  // namespace velmaris::audio::transcription
