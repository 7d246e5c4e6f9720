/*
 * Implements the on-device engine's commands and the model preparation behind them.
 * ensure_ready_for_language wraps ensure_model_ready in the meeting privacy scope and forwards
 * each progress record as an app event. ensure_model_ready passes the local-AI policy gate, takes
 * the spec's download lock, and runs ensure_file for the model and for each pinned tokenizer file.
 * ensure_file calls download_model_file only for a missing or wrongly sized file.
 * download_model_file streams the body through HttpClient callbacks into a temporary file, then
 * checks its size and SHA-256 before renaming it into place.
 */
#include "llm_engine_toggle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include <openssl/evp.h>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "database/repositories/user_preferences.hpp"
#include "framework/app.hpp"
#include "framework/invocation.hpp"
#include "lib/database_access.hpp"
#include "llm/llm.hpp"
#include "local_ai.hpp"
#include "net/http_client.hpp"
#include "net/http_status.hpp"
#include "records/command_results.hpp"

namespace velmaris::llm_engine_toggle {
namespace {

namespace fs = std::filesystem;
using records::ModelDownloadProgress;

// Log target for every message written here.
constexpr std::string_view kTarget = "llm_engine_toggle";
// The only engine name set_llm_engine accepts after aliasing.
constexpr std::array<std::string_view, 1> kValidEngines = {"stonewisp"};

// Reads errno at call time, so it must run before any other call that could overwrite it, as the
// fsync failure path does before closing.
std::string errno_text() { return std::strerror(errno); }

// A no-op when no sink was given; the record's last field, presumably an error, is always left
// empty here.
void send(const ProgressSink& progress, const std::string& model_id, const std::string& kind, std::uint8_t percent,
          std::uint64_t downloaded, std::uint64_t total, std::string status) {
    if (progress) progress(ModelDownloadProgress{model_id, kind, percent, downloaded, total, std::move(status), std::nullopt});
}

// Whole percent, rounded down: 50 of 200 bytes gives floor(25.0) = 25. A zero total gives 0
// instead of dividing. More bytes than announced can push the value past 100, and it is capped at
// 255 to fit the byte.
std::uint8_t percentage(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return 0;
    const double value = std::floor(100.0 * static_cast<double>(received) / static_cast<double>(total));
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

// Writes the body of one download into the open temporary file.
struct BodyWriter {
    // Stays -1 until on_headers opens the temporary file for a 2xx reply; on_body refuses chunks
    // while it is -1.
    int fd = -1;
    // The first write failure; download_model_file checks it before the transfer result, because a
    // refused chunk otherwise surfaces only as "stopped".
    std::string write_error;
    std::uint64_t received = 0;
    // Starts at 1 and is replaced once 2xx headers arrive, either by the expected size or by
    // Content-Length.
    std::uint64_t total = 1;
    // The last percent sent, used to limit progress events to one per whole percent.
    std::uint8_t last_percent = 0;

    // Loops until the whole chunk is written, because write may accept only part of it. An
    // interrupted call is retried, and a zero-byte write counts as a failure so the loop cannot
    // spin.
    bool write(std::string_view chunk) {
        while (!chunk.empty()) {
            ssize_t n = ::write(fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                write_error = n < 0 ? errno_text() : "no byte was written";
                return false;
            }
            chunk.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
};

// Comma-separated list of the valid engines, for the error text.
std::string join_engines() {
    std::string out;
    for (auto engine : kValidEngines) {
        if (!out.empty()) out += ", ";
        out += engine;
    }
    return out;
}

// Stores the engine choice under kEngineKey in the user preferences table and returns JSON null.
core::Result<core::Json> set_llm_engine(framework::Invocation& inv) {
    auto engine = VEL_TRY(inv.arg<std::string>("engine"));
    // "ollama" is accepted as an alias and stored as "stonewisp".
    if (engine == "ollama") engine = "stonewisp";
    if (std::find(kValidEngines.begin(), kValidEngines.end(), engine) == kValidEngines.end())
        return core::fail(fmt::format("Invalid LLM engine: '{}'. Must be one of: {}", engine, join_engines()),
                          core::ErrorKind::InvalidInput);
    // Fails instead of silently dropping the choice when the database pool is not open yet.
    auto pool = shell::app_pool(inv.app());
    if (!pool) return core::fail("Failed to persist LLM engine preference: the database is not open yet");
    if (auto stored = database::repositories::UserPreferencesRepository::set(*pool, kEngineKey, engine); !stored)
        return core::fail("Failed to persist LLM engine preference: " + stored.error().text());
    core::log::info(kTarget, "LLM engine set to: {}", engine);
    return core::Json(nullptr);
}

// Describes the model chosen for a language and whether its file is already on disk, without
// downloading anything.
core::Result<records::LocalModelInfo> model_info_for_language(framework::Invocation& inv) {
    const auto language = VEL_TRY(inv.arg<std::string>("language"));
    const auto& spec = llm::model_for_language(language);
    auto folder = llm::models_llm_dir(inv.app().paths());
    if (!folder) return core::fail("Could not determine data directory");
    const auto path = *folder / spec.filename;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as present; any status
    // error reports the file as absent.
    const bool exists = fs::exists(fs::symlink_status(path, ec)) && !ec;
    return records::LocalModelInfo{spec.id, path.string(), spec.filename, spec.hf_tokenizer_id, exists};
}

// Prepares the model for a language and returns the model path as a JSON string. The optional
// meetingId defaults to empty.
core::Result<core::Json> ensure_ready_for_language(framework::Invocation& inv) {
    const auto language = VEL_TRY(inv.arg<std::string>("language"));
    const auto meeting_id = VEL_TRY(inv.optional_arg<std::string>("meetingId")).value_or("");
    auto& app = inv.app();
    // Each progress record is emitted as a kProgressEvent app event; an emit failure is ignored so
    // it cannot stop the download.
    ProgressSink progress = [&app](const ModelDownloadProgress& p) {
        (void)app.events().emit(std::string(kProgressEvent), core::record::to_json(p));
    };
    const auto setup = program_setup(app.paths());
    auto prepare = [&] { return ensure_model_ready(progress, language, setup); };
    auto pool = shell::app_pool(app);
    // The privacy check needs the database. Without a pool the job runs outside any privacy scope,
    // so the policy gate decides on the cloud-route flags alone.
    auto path = pool ? local_ai::run_with_meeting_privacy(*pool, meeting_id, prepare) : prepare();
    if (!path) return core::fail(std::move(path).error());
    return core::Json(*path);
}

// Downloads one file when it is missing or has the wrong size.
core::Status ensure_file(const ProgressSink& progress, const llm::GgufSpec& spec, const std::string& url,
                         const fs::path& path, const std::string& sha256, const std::string& kind,
                         std::uint64_t size_bytes, const DownloadOptions& options, std::string_view present_log,
                         std::string_view wrong_size_log, std::string_view label) {
    // An existing file is accepted on its size alone, and its digest is not recomputed. A zero
    // size_bytes accepts any size. The log texts are runtime format strings: present_log receives
    // the spec id and path, and wrong_size_log receives the label, the size on disk and the
    // expected size. An empty present_log logs nothing.
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (!ec && fs::exists(status)) {
        const auto size = fs::file_size(path, ec);
        if (ec) return core::fail(ec.message());
        if (size_bytes == 0 || size == size_bytes) {
            if (!present_log.empty())
                core::log::info(kTarget, fmt::runtime(present_log), spec.id, path.string());
            return core::ok();
        }
        core::log::info(kTarget, fmt::runtime(wrong_size_log), label, size, size_bytes);
    }
    // A missing file and a wrongly sized one both go through the temp-file download, which
    // replaces the old file only after both checks pass.
    return download_model_file(progress, url, path, sha256, spec.id, kind, size_bytes, options);
}

}  // namespace

// Reads the file in 1 MiB blocks and feeds each block to OpenSSL's SHA-256. The final hex string
// has two digits per digest byte, 64 for SHA-256.
core::Result<std::string> hash_file_sha256(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return core::fail(fmt::format("{}: {}", file.string(), errno_text()));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    std::vector<char> buffer(1 << 20);
    // At end of file, read sets failbit but gcount still holds the last partial block, so that
    // block is hashed before the loop ends.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(in.gcount()));
    }
    // Only badbit marks a real read error; reaching the end of the file is the normal way out of
    // the loop.
    if (in.bad()) return core::fail(fmt::format("{}: read error", file.string()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    std::string hex;
    for (unsigned i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// Several steps shape what ends up on disk. The HTTP client's callbacks open and fill
// "<target>.downloading" only for a 2xx reply. The file is synced and closed, then the size and
// digest are checked, and only then is it renamed. Progress events go out as "downloading", then
// "verifying", then "complete".
core::Status download_model_file(const ProgressSink& progress, const std::string& url, const fs::path& target,
                                 const std::string& sha256, const std::string& model_id, const std::string& kind,
                                 std::uint64_t expected_size, const DownloadOptions& options) {
    if (!target.has_filename()) return core::fail(fmt::format("invalid destination path: {}", target.string()));
    if (!target.has_parent_path()) return core::fail(fmt::format("destination has no parent: {}", target.string()));
    // Nothing that cannot be checked is fetched.
    if (sha256.empty())
        return core::fail(fmt::format("No SHA-256 digest is configured for {}; refusing to download {}", model_id,
                                      target.filename().string()));
    const auto folder = target.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return core::fail(fmt::format("Failed to create directory {}: {}", folder.string(), ec.message()));
    // For example, "model.gguf" is written as "model.gguf.downloading" in the same folder, so the
    // final rename never crosses file systems.
    const auto temp = folder / (target.filename().string() + ".downloading");

    // A 0% event goes out before the request, so the listener learns of the download even if it
    // fails at once.
    send(progress, model_id, kind, 0, 0, expected_size, "downloading");
    core::log::info(kTarget, "StoneWisp LLM: downloading {} for spec '{}' ({} bytes expected, kind={})", url, model_id,
                    expected_size, kind);

    net::HttpClient client({.total_timeout = options.total_timeout});
    BodyWriter writer;
    std::string temp_error;
    // close_temp is idempotent because it resets the descriptor, so several error paths can call
    // it, directly or through remove_temp.
    auto close_temp = [&] {
        if (writer.fd >= 0) ::close(writer.fd);
        writer.fd = -1;
    };
    auto remove_temp = [&] {
        close_temp();
        std::error_code ignored;
        fs::remove(temp, ignored);
    };
    net::Request request{.url = url, .stop = options.stop};
    request.keep_broken_reply = true;
    // Runs once per exchange, before the first body chunk, or at the end for a reply without a
    // body. A non-2xx status opens nothing, so the body of an error reply never reaches the file.
    // Header names are compared in lower case, and a Content-Length header overrides the expected
    // size as the progress total.
    request.on_headers = [&](long status, const std::vector<net::Header>& headers) {
        if (status < 200 || status > 299) return;
        writer.total = expected_size == 0 ? 1 : expected_size;
        for (const auto& h : headers) {
            std::string name = h.name;
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name == "content-length") writer.total = std::strtoull(h.value.c_str(), nullptr, 10);
        }
        // O_TRUNC discards anything left from an earlier attempt, and mode 0600 keeps the partial
        // file private to the user.
        writer.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (writer.fd < 0) temp_error = errno_text();
    };
    // Returning false ends the transfer, which the client reports as stopped. On success the
    // running count is updated and progress is re-evaluated after each chunk.
    request.on_body = [&](std::string_view chunk) {
        if (writer.fd < 0) return false;
        if (!writer.write(chunk)) return false;
        writer.received += chunk.size();
        const auto percent = percentage(writer.received, writer.total);
        // An event goes out only when the percent moves past the last one sent: after 25, another
        // 25 is silent and 26 is sent. A chunk at 100% is always sent.
        if (percent == 100 || percent >= static_cast<std::uint8_t>(writer.last_percent + 1)) {
            send(progress, model_id, kind, percent, writer.received, writer.total, "downloading");
            writer.last_percent = percent;
        }
        return true;
    };

    auto response = client.send(request);
    // Temp-file and write errors are checked before the transfer result, because both make on_body
    // refuse the chunk and the client would otherwise report only "stopped".
    if (!temp_error.empty()) {
        remove_temp();
        return core::fail("Failed to create temp file: " + temp_error);
    }
    if (!writer.write_error.empty()) {
        remove_temp();
        return core::fail("Failed to write chunk: " + writer.write_error);
    }
    if (!response) {
        // A stopped or broken transfer leaves nothing behind.
        const bool started = writer.fd >= 0;
        remove_temp();
        return core::fail(response.error().prefixed(started ? "Download stream error: " : "Download request failed: "));
    }
    // Because broken replies are kept, a non-2xx reply is reported with its status even if its
    // body was cut.
    if (!response->ok()) {
        remove_temp();
        return core::fail(fmt::format("Download failed with HTTP {} for {}", net::status_text(response->status), url));
    }
    if (response->broken_off) {
        remove_temp();
        return core::fail(response->broken_off->prefixed("Download stream error: "));
    }
    if (writer.fd < 0) {
        // A 2xx reply without any body byte: the file is created empty.
        writer.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (writer.fd < 0) return core::fail("Failed to create temp file: " + errno_text());
    }
    // fsync puts the data on disk before the size check, the hash and the rename read it back.
    if (::fsync(writer.fd) != 0) {
        const auto text = errno_text();
        close_temp();
        return core::fail("Failed to flush file: " + text);
    }
    close_temp();

    // With no expected size, the digest alone decides.
    if (expected_size != 0) {
        const auto size = fs::file_size(temp, ec);
        if (ec) return core::fail("Failed to read temp file metadata: " + ec.message());
        if (size != expected_size) {
            remove_temp();
            return core::fail(fmt::format("Size mismatch for {}: expected {} bytes, got {}", url, expected_size, size));
        }
    }
    send(progress, model_id, kind, 100, writer.received, writer.total, "verifying");
    // Hashing a large file runs as a blocking task on the runtime, and this thread waits for it
    // with get().
    auto hashing = core::runtime().submit_blocking([&temp] { return hash_file_sha256(temp); });
    // Starts as a failure so that a task that yields nothing still reads as an error; an exception
    // from get() is turned into a failure as well.
    core::Result<std::string> digest = core::fail("Hash task failed: the task was dropped");
    try {
        digest = hashing.get();
    } catch (const std::exception& e) {
        return core::fail(std::string("Hash task failed: ") + e.what());
    }
    if (!digest) return core::fail("SHA256 verification failed: " + digest.error().message);
    // The comparison is textual, so the configured digest must be 64 lower-case hex digits to
    // match.
    if (*digest != sha256) {
        remove_temp();
        return core::fail(fmt::format("SHA256 mismatch for {}: expected {}, got {}", url, sha256, *digest));
    }
    // Both paths share a folder, so the rename replaces any old target with the checked file in
    // one step.
    fs::rename(temp, target, ec);
    if (ec) return core::fail("Failed to move downloaded file: " + ec.message());
    send(progress, model_id, kind, 100, writer.total, writer.total, "complete");
    core::log::info(kTarget, "StoneWisp LLM: download complete — {}", target.string());
    return core::ok();
}

// Binds the folder lookups to a copy of the paths, so the lambdas stay valid after the caller's
// object is gone. Language choice and download options keep their defaults.
ModelSetup program_setup(const core::Paths& paths) {
    ModelSetup setup;
    setup.models_dir = [paths] { return llm::models_llm_dir(paths); };
    setup.tokenizer_folder = [paths](const llm::GgufSpec& spec) { return llm::tokenizer_dir(paths, spec); };
    return setup;
}

// On success returns the model path as a string.
core::Result<std::string> ensure_model_ready(const ProgressSink& progress, std::string_view language,
                                             const ModelSetup& setup) {
    // Strict mode: an active local recording does not exempt this job from the cloud-route rule;
    // only a private meeting's scope does.
    VEL_TRY_STATUS(local_ai::ensure_local_allowed(true, "StoneWisp LLM setup"));
    const auto& spec = setup.choose(language);
    {
        // The per-spec lock makes concurrent preparations of the same model wait for each other
        // instead of writing the same temp file at once. It is released before the engine starts.
        auto lock = llm::model_download_lock(spec);
        std::lock_guard permit(*lock);
        auto folder = setup.models_dir();
        if (!folder) return core::fail("Could not determine models directory");
        const auto model_path = *folder / spec.filename;
        VEL_TRY_STATUS(ensure_file(progress, spec, spec.url, model_path, spec.sha256, "gguf", spec.size_bytes,
                                   setup.download, "StoneWisp LLM: spec '{}' gguf already on disk at {}",
                                   "StoneWisp LLM: spec '{}' gguf has wrong size ({} != expected {}); re-downloading",
                                   spec.id));
        // A spec without pinned tokenizer files downloads the model file only.
        if (spec.tokenizer_files.empty()) {
            core::log::info(kTarget,
                            "StoneWisp LLM: spec '{}' tokenizer files not yet pinned; skipping mirror download (the "
                            "engine fetches the tokenizer from the Hugging Face hub itself)",
                            spec.id);
        } else {
            auto tokenizers = setup.tokenizer_folder(spec);
            if (!tokenizers) return core::fail("Could not determine tokenizer directory");
            // Each tokenizer file is fetched from the base URL joined with its name, and is
            // checked against its own size and digest.
            for (const auto& file : spec.tokenizer_files) {
                VEL_TRY_STATUS(ensure_file(progress, spec, spec.tokenizer_base_url + file.name, *tokenizers / file.name,
                                           file.sha256, "tokenizer", file.size_bytes, setup.download, "",
                                           "StoneWisp LLM: tokenizer file {} has wrong size ({} != {}); re-downloading",
                                           file.name));
            }
        }
    }
    // The path is rebuilt after the lock is released and then passed to the engine.
    const auto model_path = (*setup.models_dir() / spec.filename).string();
    if (auto started = llm::engine_start(model_path); !started)
        return core::fail("StoneWisp engine load failed: " + started.error().message);
    return model_path;
}

// Registers the five engine commands; the first failed registration is returned and the rest are
// skipped.
core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("set_llm_engine", set_llm_engine));
    VEL_TRY_STATUS(registry.attach("get_llm_engine", [](framework::Invocation&) -> core::Result<std::string> {
        // Every stored value, a missing row and a database error alike: this edition has one engine.
        return std::string("stonewisp");
    }));
    // The status command always answers false.
    VEL_TRY_STATUS(registry.attach("stonewisp_llm_status", [](framework::Invocation&) -> core::Result<bool> { return false; }));
    VEL_TRY_STATUS(registry.attach("stonewisp_llm_model_info_for_language", model_info_for_language));
    VEL_TRY_STATUS(registry.attach("stonewisp_llm_ensure_ready_for_language", ensure_ready_for_language));
    return core::ok();
}

}  // namespace velmaris::llm_engine_toggle
