// The chunk search (hybrid keyword and vector ranking) for one question about
// one meeting, in a library of 1,000 meetings with 12 chunks of about 900
// bytes and 384-value embeddings each; the question embedding comes from a
// fixed source, since this edition computes none.
// Run by hand: build/bench/velmaris_bench --benchmark_filter=ChunkSearch
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <stdexcept>

#include <fmt/format.h>

#include "core/log.hpp"
#include "rag/search.hpp"
#include "scratch_database.hpp"

namespace {

namespace rag = velmaris::rag;
using velmaris::database::repositories::MeetingChunk;
using velmaris::database::repositories::MeetingChunksRepository;

// With 12 chunks each, the library holds 12,000 chunk rows, but every search is limited to one
// meeting's 12.
constexpr int kMeetings = 1000;
constexpr int kChunksPerMeeting = 12;
// Both the stored chunk embeddings and the question vector come from random_unit_vector, so their
// lengths always agree at this many floats.
constexpr std::size_t kDimensions = 384;

// Chunk text is built from these words, and "travel" and "budget" are among them, so the
// question's keywords occur in the stored text that the keyword side of the ranking reads.
constexpr std::array<std::string_view, 16> kWords{"budget", "roadmap", "customer", "release", "hiring", "design",
                                                  "review", "quarter", "metrics",  "launch",  "backlog", "travel",
                                                  "office", "vendor",  "contract", "support"};

// Draws kDimensions standard-normal values, then divides each by the Euclidean norm of the whole
// vector, giving a vector of length 1 whose direction is uniform over the sphere.
std::vector<float> random_unit_vector(std::mt19937& random) {
    std::normal_distribution<float> normal;
    std::vector<float> v(kDimensions);
    float length = 0;
    for (float& x : v) {
        x = normal(random);
        length += x * x;
    }
    for (float& x : v) x /= std::sqrt(length);
    return v;
}

// Returns the same stored vector whatever the question text is, so every search sees one fixed
// query embedding.
class FixedQuestion final : public rag::EmbeddingSource {
public:
    explicit FixedQuestion(std::vector<float> v) : vector_(std::move(v)) {}
    rag::EmbeddingResult<std::vector<float>> embed_query(std::string_view) const override { return vector_; }

private:
    std::vector<float> vector_;
};

// The lambda runs only on the first call (function-local static initialisation), so the library is
// built once per process; the pointer is never deleted, so the database stays open until exit, and
// the embedding source is installed only here, so this must run before any search.
const velmaris::bench::ScratchDatabase& library() {
    static const auto* db = [] {
        auto* scratch = new velmaris::bench::ScratchDatabase();
        // A fixed seed makes the chunk text and embeddings the same on every run.
        std::mt19937 random(7);
        std::uniform_int_distribution<std::size_t> pick(0, kWords.size() - 1);
        for (int m = 0; m < kMeetings; ++m) {
            const std::string id = fmt::format("meeting-{:04}", m);
            // The parent meeting row goes in before its chunks; any failed insert throws and
            // abandons the build.
            if (!scratch->pool().execute("INSERT INTO meetings (id, title, created_at, updated_at) VALUES (?, ?, "
                                         "'2026-06-01T09:00:00+00:00', '2026-06-01T09:00:00+00:00')",
                                         id, id))
                throw std::runtime_error("meeting insert failed");
            std::vector<MeetingChunk> chunks;
            for (int c = 0; c < kChunksPerMeeting; ++c) {
                // Each sentence is 23 bytes plus two words of 4 to 8 letters (31 to 39 bytes), so
                // appending until at least 880 bytes ends between 880 and 918.
                std::string text;
                while (text.size() < 880) text += fmt::format("The {} and the {} came up. ", kWords[pick(random)], kWords[pick(random)]);
                // The chunk id is "<meeting id>-<index>", e.g. "meeting-0042-3", and the embedding
                // is stored as bytes with its dimension count beside it.
                chunks.push_back({fmt::format("{}-{}", id, c), id, c, text, rag::embedding_to_bytes(random_unit_vector(random)),
                                  "bench", static_cast<std::int64_t>(kDimensions), std::nullopt, "2026-06-01T09:00:00+00:00"});
            }
            if (!MeetingChunksRepository::save_chunks(scratch->pool(), id, chunks)) throw std::runtime_error("save failed");
        }
        // A second seed keeps the question vector independent of the chunk vectors.
        std::mt19937 question_random(11);
        rag::set_embedding_source(std::make_shared<FixedQuestion>(random_unit_vector(question_random)));
        return scratch;
    }();
    return *db;
}

void ChunkSearch(benchmark::State& state) {
    // Raising the log threshold keeps info and debug output out of the timed loop.
    velmaris::core::log::set_max_level(velmaris::core::log::Level::Warn);
    const auto& db = library();
    // Arg 1 runs the hybrid keyword and vector ranking, arg 0 vector similarity alone; top_k 10
    // asks for 10 of the meeting's 12 chunks.
    const rag::SearchConfig config{.top_k = 10, .similarity_threshold = 0.0F, .use_hybrid = state.range(0) != 0};
    // The meeting index steps by 37 modulo 1000; since 37 and 1000 share no factor, it visits all
    // 1000 meetings (0, 37, 74, …) before repeating.
    int meeting = 0;
    for (auto _ : state) {
        auto hits = rag::search_meeting_chunks(db.pool(), fmt::format("meeting-{:04}", meeting), "What did we decide about the travel budget?",
                                               config);
        // An error or an empty result marks the run as failed rather than timing a search that
        // found nothing.
        if (!hits || hits->empty()) state.SkipWithError("search failed");
        benchmark::DoNotOptimize(hits);
        meeting = (meeting + 37) % kMeetings;
    }
    state.SetLabel(state.range(0) ? "hybrid" : "vector only");
}
BENCHMARK(ChunkSearch)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
