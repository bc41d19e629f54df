// Encoding throughput on clause texts: a WordPiece (bert-base-uncased) and a
// byte-level BPE (roberta-base) definition, on one thread and with the batch
// split across worker threads. Items per second are texts per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ml/tokenizer/tokenizer.h"

namespace {

using kestrimund::tokenizer::BatchOptions;
using kestrimund::tokenizer::Tokenizer;

// Every timed iteration encodes all 100,000 texts as one batch.
constexpr std::size_t kTextCount = 100'000;

// Deterministic clause texts in the shape the prover prints them.
std::vector<std::string> make_clause_texts(std::size_t count) {
  // A 64-bit linear congruential generator with a fixed seed, so every run draws the same texts;
  // next keeps the high bits (state >> 33) and reduces them modulo bound.
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state](uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  const char* predicates[] = {"p", "q", "r", "member", "subclass_of", "less"};
  const char* functions[] = {"f", "g", "h", "sk0", "inverse", "mult"};
  const char* constants[] = {"a", "b", "c", "e", "identity", "zero"};
  const char* variables[] = {"X", "Y", "Z", "X1", "Y2", "W"};
  // The lambda receives itself as self because a lambda cannot name itself. At depth 0 and 1 the
  // choice is drawn from 4 values, so a function symbol is picked half the time. Deeper down it is
  // drawn from 2, so only a variable or a constant is picked. Function symbols therefore nest at
  // most two levels.
  auto term = [&](auto& self, int depth) -> std::string {
    const uint64_t choice = next(depth > 1 ? 2 : 4);
    if (choice == 0) return variables[next(6)];
    if (choice == 1) return constants[next(6)];
    std::string text = std::string(functions[next(6)]) + "(" + self(self, depth + 1);
    if (next(2) == 0) text += "," + self(self, depth + 1);
    return text + ")";
  };
  std::vector<std::string> texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string clause;
    // Each clause has 1 to 3 literals, joined by " ∨ ".
    const uint64_t literals = 1 + next(3);
    for (uint64_t l = 0; l < literals; ++l) {
      if (l > 0) clause += " ∨ ";
      const bool negative = next(2) == 0;
      // One literal in three is an equation, written with " != " or " = " by polarity. The rest
      // are two-argument predicate applications, prefixed "~" when negative.
      if (next(3) == 0) {
        clause += term(term, 0) + (negative ? " != " : " = ") + term(term, 0);
      } else {
        clause += std::string(negative ? "~" : "") + predicates[next(6)] + "(" + term(term, 0) + "," + term(term, 0) + ")";
      }
    }
    texts.push_back(std::move(clause));
  }
  return texts;
}

// The function-local static builds the texts once, on first use, and all four benchmarks share
// them, so generation stays outside the timed loops.
const std::vector<std::string>& clause_texts() {
  static const std::vector<std::string> texts = make_clause_texts(kTextCount);
  return texts;
}

// Yields nullopt when tokenizer.json is missing under the shared tokenizers directory for name, or
// when it fails to load; encode_clauses turns that into a skipped benchmark.
std::optional<Tokenizer> load_fixture(const char* name) {
  const std::filesystem::path path = std::filesystem::path(KESTRIMUND_SHARED_DIR) / "tokenizers" / name / "tokenizer.json";
  if (!std::filesystem::exists(path)) return std::nullopt;
  auto loaded = kestrimund::tokenizer::load_tokenizer(path);
  if (!loaded.ok()) return std::nullopt;
  return std::move(loaded).value();
}

// threads and the 256-text minimum go to encode_batch through BatchOptions; an encoding failure
// also ends the benchmark as skipped.
void encode_clauses(benchmark::State& state, const std::optional<Tokenizer>& tokenizer, std::size_t threads) {
  if (!tokenizer) {
    state.SkipWithError("tokenizer definition not found under the shared tokenizers directory");
    return;
  }
  const std::vector<std::string>& texts = clause_texts();
  const BatchOptions options{.max_threads = threads, .min_texts_per_thread = 256};
  std::size_t tokens = 0;
  for (auto _ : state) {
    auto encoded = tokenizer->encode_batch(texts, true, options);
    if (!encoded.ok()) {
      state.SkipWithError(encoded.error().c_str());
      return;
    }
    // The count is reset every iteration, so tokens_per_text reflects one pass over the batch, not
    // the sum over iterations.
    tokens = 0;
    for (const auto& encoding : encoded.value()) tokens += encoding.ids.size();
    benchmark::DoNotOptimize(encoded);
  }
  // Items are iterations times texts, e.g. 3 × 100,000 = 300,000 texts; with UseRealTime the rate
  // is per wall-clock second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
  state.counters["tokens_per_text"] = static_cast<double>(tokens) / static_cast<double>(texts.size());
  state.counters["threads"] = static_cast<double>(threads);
}

// The tokenizer loads once per process, and a missing fixture is cached as nullopt for every later
// call.
const std::optional<Tokenizer>& word_piece() {
  static const std::optional<Tokenizer> tokenizer = load_fixture("bert-base-uncased");
  return tokenizer;
}

const std::optional<Tokenizer>& byte_level_bpe() {
  static const std::optional<Tokenizer> tokenizer = load_fixture("roberta-base");
  return tokenizer;
}

void BM_WordPieceSingleThread(benchmark::State& state) { encode_clauses(state, word_piece(), 1); }
void BM_WordPiecePool(benchmark::State& state) {
  encode_clauses(state, word_piece(), BatchOptions::default_thread_count());
}
void BM_ByteLevelBpeSingleThread(benchmark::State& state) { encode_clauses(state, byte_level_bpe(), 1); }
void BM_ByteLevelBpePool(benchmark::State& state) {
  encode_clauses(state, byte_level_bpe(), BatchOptions::default_thread_count());
}

// Fixed three iterations on wall-clock time, since CPU time of the calling thread would miss the
// work done by pool threads.
BENCHMARK(BM_WordPieceSingleThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WordPiecePool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ByteLevelBpeSingleThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ByteLevelBpePool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// Supplies main, which parses the Google Benchmark flags and runs the four registered benchmarks.
BENCHMARK_MAIN();
