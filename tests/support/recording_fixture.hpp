// The whole application for recording tests: the headless app on a
// migrated database with AppState placed, the fake meeting saver writing
// under the app's temporary root, and a clean slate of the recording
// globals before and after (any recording left running is stopped).
// The test installs the audio backend (fake or a private sound daemon).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_meeting_saver.hpp"
#include "support/headless_app.hpp"
#include "support/migrated_database.hpp"
#include "support/sql_probe.hpp"

namespace velmaris::testing {

class RecordingFixture : public SqlProbe {
public:
    RecordingFixture();
    ~RecordingFixture() override;
    const database::sql::Pool& pool() const override { return db_.pool(); }
    HeadlessApp& headless() { return app_; }
    framework::App& app() { return app_.app(); }
    FakeSaverScript& saver() { return saver_.script(); }
    std::filesystem::path recordings() const { return root_.path() / "recordings"; }

    core::Json ok(const std::string& name, core::Json args = core::Json::object());
    std::string error(const std::string& name, core::Json args = core::Json::object());
    // The `stage` of every `recording-shutdown-progress` without `detailed`, in order.
    std::vector<std::string> progress_stages() const;
    // Waits until queued runtime work is done (orphan clean-up, analytics, resets).
    static void settle();
    // Globals to idle, the manager slot and the transcription slot emptied.
    static void reset_recording_globals();

private:
    TempDir root_{"velmaris-recording"};
    MigratedDatabase db_;
    HeadlessApp app_;
    ScopedFakeSaver saver_{root_.path() / "recordings"};
};

}  // namespace velmaris::testing
