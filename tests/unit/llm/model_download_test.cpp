/*
 * Exercises model downloading against a fake object store: streaming into the target, progress
 * events, size and SHA-256 checks, and cleanup after a failure or a stop. The fixture turns the
 * cloud-route flag off for each test and back on afterwards. It hashes the test content once to
 * get the expected digest. It records every progress event under a mutex because the sink is
 * called from other threads in the concurrency test. A derived fixture fills a spec and a
 * ModelSetup with callbacks that choose the spec, the models folder and the tokenizer folder, so
 * ensure_model_ready runs without the real registry or app paths.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fakes/object_store.hpp"
#include "llm_engine_toggle.hpp"
#include "local_ai.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::llm_engine_toggle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using records::ModelDownloadProgress;

// Bytes that are not all alike, so that one changed byte changes the digest.
std::string model_bytes(std::size_t size) {
    // Each byte is (i*131+7) mod 251, so i=0 gives 7 and i=1 gives 138. Because 251 is prime, the
    // pattern repeats only every 251 bytes.
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + 7) % 251);
    return out;
}

class ModelDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // Downloads are gated by the local-AI policy, so the flag is cleared here and restored in
        // TearDown. Tests that need the gate closed set it again themselves.
        local_ai::CLOUD_ROUTE_ACTIVE = false;
        testing::write_file(dir / "source.bin", content);
        // The digest comes from hashing the bytes on disk; the source file is then removed so it
        // does not linger in the temp dir.
        auto digest = hash_file_sha256(dir / "source.bin");
        ASSERT_TRUE(digest);
        sha256 = *digest;
        fs::remove(dir / "source.bin");
    }
    void TearDown() override { local_ai::CLOUD_ROUTE_ACTIVE = true; }

    core::Status fetch(const std::string& path, std::uint64_t expected, DownloadOptions options = {}) {
        // Every fetch shares the fixture's target, digest, id and kind, and the id and kind
        // reappear in each progress record.
        return download_model_file(sink(), store.url(path), target, sha256, "test-model", "gguf", expected, options);
    }
    ProgressSink sink() {
        return [this](const ModelDownloadProgress& p) {
            // The lock is needed because two preparation threads report into the same vector in
            // the concurrency test.
            std::lock_guard lock(mutex);
            events.push_back(p);
        };
    }
    std::vector<std::string> statuses() {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.status);
        return out;
    }
    std::vector<fs::path> files_in(const fs::path& folder) {
        std::vector<fs::path> out;
        // A missing folder gives an empty list instead of letting directory_iterator throw.
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
        return out;
    }

    // 500,000 bytes sent in 5,000-byte pieces makes 100 pieces, or one percent per piece.
    const std::string content = model_bytes(500 * 1000);
    std::string sha256;
    testing::TempDir dir;
    // The target's folder does not exist yet, so a successful download has to create it.
    fs::path target = dir / "models" / "llm" / "test.gguf";
    fakes::FakeObjectStore store;
    std::mutex mutex;
    std::vector<ModelDownloadProgress> events;
};

TEST_F(ModelDownload, StreamsVerifiesAndMovesIntoPlaceWithProgress) {
    store.put("/models/llm/test.gguf", {.bytes = content, .piece_size = 5000});
    testing::LogCapture logs;
    ASSERT_TRUE(fetch("/models/llm/test.gguf", content.size()));
    EXPECT_EQ(testing::read_file(target), content);
    EXPECT_EQ(files_in(target.parent_path()), std::vector<fs::path>{"test.gguf"});

    // The minimum is a start event, at least one downloading event, a verifying event and a
    // complete event.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().progress, 0);
    EXPECT_EQ(events.front().downloaded_bytes, 0u);
    EXPECT_EQ(events.front().status, "downloading");
    int last = -1;
    // The loop skips the first event and the last two, which leaves only the downloading events
    // between the start and verification.
    for (std::size_t i = 1; i + 2 < events.size(); ++i) {
        EXPECT_EQ(events[i].status, "downloading");
        EXPECT_GT(events[i].progress, last);  // at most one event per whole percent
        last = events[i].progress;
        EXPECT_EQ(events[i].total_bytes, content.size());
    }
    // With one percent per piece, the last downloading event reaches exactly 100.
    EXPECT_EQ(last, 100);
    EXPECT_EQ(events[events.size() - 2].status, "verifying");
    const auto& done = events.back();
    EXPECT_EQ(done.status, "complete");
    EXPECT_EQ(done.progress, 100);
    EXPECT_EQ(done.downloaded_bytes, content.size());
    EXPECT_EQ(done.total_bytes, content.size());
    EXPECT_FALSE(done.error);
    // The serialised record fixes the field names and their order, with error as null on success.
    EXPECT_EQ(core::record::to_text(done),
              R"({"model_id":"test-model","kind":"gguf","progress":100,"downloaded_bytes":500000,"total_bytes":500000,"status":"complete","error":null})");
    EXPECT_TRUE(logs.contains("StoneWisp LLM: download complete — " + target.string()));
}

TEST_F(ModelDownload, WithoutALengthTheExpectedSizeIsTheTotal) {
    // With no Content-Length, the caller's expected size fills total_bytes in every event,
    // including the first and the last.
    store.put("/m", {.bytes = content, .announce_length = false, .piece_size = 100000});
    ASSERT_TRUE(fetch("/m", content.size()));
    for (const auto& e : events) EXPECT_EQ(e.total_bytes, content.size()) << e.status;
}

TEST_F(ModelDownload, FailuresLeaveNothingUnderTheFinalName) {
    // An older file at the target stays until a checked download replaces it.
    testing::write_file(target, "old");
    // Flipping the low bit of one byte keeps the size the same, so only the digest check can catch
    // it.
    std::string changed = content;
    changed[1234] ^= 0x01;
    store.put("/short", {.bytes = content, .cut_short_by = 1});
    store.put("/changed", {.bytes = changed});
    store.put("/refused", {.bytes = content, .status = 503});

    auto missing = fetch("/missing", content.size());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Download failed with HTTP 404 Not Found for " + store.url("/missing"));
    // An HTTP error status ends after the initial downloading event, and no verifying event
    // follows.
    EXPECT_EQ(statuses(), std::vector<std::string>{"downloading"});

    auto refused = fetch("/refused", content.size());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Download failed with HTTP 503 Service Unavailable for " + store.url("/refused"));

    // Events are cleared so that each later check sees only its own fetch.
    events.clear();
    // The fake closes one byte early with the full length announced: that is a broken body.
    auto shorter = fetch("/short", content.size());
    ASSERT_FALSE(shorter);
    EXPECT_TRUE(shorter.error().message.starts_with("Download stream error: ")) << shorter.error().message;

    // Announced and sent one byte short: the size check catches it.
    store.put("/short-announced", {.bytes = content.substr(0, content.size() - 1)});
    events.clear();
    auto size_mismatch = fetch("/short-announced", content.size());
    ASSERT_FALSE(size_mismatch);
    EXPECT_EQ(size_mismatch.error().message,
              fmt::format("Size mismatch for {}: expected {} bytes, got {}", store.url("/short-announced"), content.size(),
                          content.size() - 1));
    // The size mismatch is caught before hashing, so no verifying event appears.
    const auto seen = statuses();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "verifying"), 0);

    events.clear();
    auto corrupted = fetch("/changed", content.size());
    ASSERT_FALSE(corrupted);
    // The changed bytes are written out only to compute the digest that the error message should
    // report.
    testing::write_file(dir / "changed.bin", changed);
    EXPECT_EQ(corrupted.error().message, fmt::format("SHA256 mismatch for {}: expected {}, got {}", store.url("/changed"),
                                                     sha256, *hash_file_sha256(dir / "changed.bin")));
    EXPECT_EQ(statuses().back(), "verifying");

    // Only the old file remains in the folder, so none of the failed attempts left a partial or
    // temporary file beside it.
    EXPECT_EQ(testing::read_file(target), "old");
    EXPECT_EQ(files_in(target.parent_path()), std::vector<fs::path>{"test.gguf"});
}

TEST_F(ModelDownload, AStoppedDownloadLeavesNoPartialFile) {
    // Pauses between 10,000-byte pieces let the stop request land mid-transfer.
    store.put("/slow", {.bytes = content, .piece_size = 10000, .pause = 50ms});
    std::stop_source stop;
    auto stopping_sink = [&](const ModelDownloadProgress& p) {
        // 30,000 bytes after three pieces is not above the limit, so the stop is requested after
        // the fourth piece at 40,000.
        if (p.downloaded_bytes > 30000) stop.request_stop();
    };
    auto stopped = download_model_file(stopping_sink, store.url("/slow"), target, sha256, "test-model", "gguf",
                                       content.size(), {.stop = stop.get_token()});
    ASSERT_FALSE(stopped);
    // A stop surfaces as a stream error, not as a message of its own.
    EXPECT_TRUE(stopped.error().message.starts_with("Download stream error: ")) << stopped.error().message;
    // The folder ends up empty: neither a partial file nor a final file survives.
    EXPECT_TRUE(files_in(target.parent_path()).empty());
}

TEST_F(ModelDownload, AModelWithoutADigestIsNotFetched) {
    store.put("/m", {.bytes = content});
    // An empty digest is refused before any request, and the store counts zero GETs.
    auto refused = download_model_file(sink(), store.url("/m"), target, "", "test-model", "gguf", content.size());
    ASSERT_FALSE(refused);
    EXPECT_EQ(store.gets("/m"), 0u);
    EXPECT_FALSE(fs::exists(target));
}

class EnginePreparation : public ModelDownload {
protected:
    void SetUp() override {
        ModelDownload::SetUp();
        spec.id = "test-model";
        spec.filename = "test.gguf";
        spec.url = store.url("/models/llm/test.gguf");
        spec.sha256 = sha256;
        spec.size_bytes = content.size();
        // Every language maps to this single spec, so both threads prepare the same file.
        setup.choose = [this](std::string_view) -> const llm::GgufSpec& { return spec; };
        setup.models_dir = [this] { return std::optional<fs::path>(target.parent_path()); };
        // This folder is never created in these tests, because preparation logs that tokenizer
        // files are not pinned.
        setup.tokenizer_folder = [this](const llm::GgufSpec&) { return std::optional<fs::path>(dir / "tok"); };
    }
    llm::GgufSpec spec;
    ModelSetup setup;
};

TEST_F(EnginePreparation, TwoPreparationsTogetherDownloadOnceThenTheEngineIsAbsent) {
    store.put("/models/llm/test.gguf", {.bytes = content, .piece_size = 20000, .pause = 5ms});
    testing::LogCapture logs;
    core::Result<std::string> first, second;
    // Two preparations of the same spec run at once. The single GET checked below shows that one
    // of them found the file already on disk.
    std::thread a([&] { first = ensure_model_ready(sink(), "en", setup); });
    std::thread b([&] { second = ensure_model_ready(sink(), "en", setup); });
    a.join();
    b.join();
    // Preparation ends by loading the engine, which fails in this build, so even a successful
    // download returns this error.
    const std::string engine_error =
        "StoneWisp engine load failed: StoneWisp LLM not available: build with --features stonewisp-llm";
    for (const auto* result : {&first, &second}) {
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error().message, engine_error);
    }
    EXPECT_EQ(store.gets("/models/llm/test.gguf"), 1u);
    EXPECT_EQ(testing::read_file(target), content);
    EXPECT_TRUE(logs.contains("StoneWisp LLM: spec 'test-model' gguf already on disk at " + target.string()));
    EXPECT_TRUE(logs.contains("StoneWisp LLM: spec 'test-model' tokenizer files not yet pinned; skipping mirror download"));
    EXPECT_FALSE(fs::exists(dir / "tok"));

    // Present with the right size: no event, no fetch.
    events.clear();
    // The file now matches the spec size, so no progress events are sent and no request is made.
    ASSERT_FALSE(ensure_model_ready(sink(), "en", setup));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(store.gets("/models/llm/test.gguf"), 1u);

    // Another size: fetched again and replaced.
    testing::write_file(target, "truncated");
    ASSERT_FALSE(ensure_model_ready(sink(), "en", setup));
    EXPECT_TRUE(logs.contains("StoneWisp LLM: spec 'test-model' gguf has wrong size (9 != expected 500000); re-downloading"));
    EXPECT_EQ(store.gets("/models/llm/test.gguf"), 2u);
    EXPECT_EQ(testing::read_file(target), content);
}

TEST_F(EnginePreparation, TheGateRefusesWhileTheCloudRouteIsActive) {
    // With the flag on and no private-meeting scope, the gate fails before any event is sent or
    // any folder is created.
    local_ai::CLOUD_ROUTE_ACTIVE = true;
    auto refused = ensure_model_ready(sink(), "en", setup);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Local AI blocked: StoneWisp LLM setup is off while the cloud route is active");
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(fs::exists(target.parent_path()));

    store.put("/models/llm/test.gguf", {.bytes = content});
    // A PrivateMeetingScope on this thread lets the same call through, so the file is downloaded
    // and only the engine load fails.
    local_ai::PrivateMeetingScope scope;
    auto in_scope = ensure_model_ready(sink(), "en", setup);
    ASSERT_FALSE(in_scope);
    EXPECT_TRUE(in_scope.error().message.starts_with("StoneWisp engine load failed: "));
    EXPECT_TRUE(fs::exists(target));

    // An empty answer from models_dir ends preparation with its own message.
    setup.models_dir = [] { return std::optional<fs::path>(); };
    EXPECT_EQ(ensure_model_ready(sink(), "en", setup).error().message, "Could not determine models directory");
}

}  // namespace
}  // namespace velmaris::llm_engine_toggle
