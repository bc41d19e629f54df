// The sentence model scorer: the tokenizer side of a batch (clause texts,
// one batch encoding, padded matrices, tensors) against the forward call,
// embed per batch of 1 to 1,000 clauses with the share spent tokenizing,
// the selector's first selection over new clauses (embedded in chunks), the
// fixed cost of loading and the first calls, and a saturation run whose
// given clauses the sentence model chooses. libtorch runs on one thread
// unless --torch_threads=N says otherwise.
//
// The supplied sentence scorer is exported into a temporary directory with
// the project's Python package and Debian's /usr/bin/python3, over the
// bert-base-uncased definition from the shared tokenizer fixtures.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <torch/script.h>

#include "parser/tptp.h"
#include "saturation/state.h"
#include "selection/cached.h"
#include "selection/sentence.h"
#include "selection/sentence_tensors.h"
#include "clause_batch.h"
#include "selection/torch_support.h"
#include "model_bench.h"

using namespace kestrimund;

namespace {

namespace fs = std::filesystem;

struct BenchSetup {
  fs::path model_dir;
  std::string model_path() const { return (model_dir / "sentence_mlp.pt").string(); }
  std::string tokenizer_path() const { return (model_dir / "sentence_mlp_tokenizer" / "tokenizer.json").string(); }
};

// Set in main before any benchmark runs, read-only afterwards.
const BenchSetup* setup = nullptr;

using bench::Batch;

std::unique_ptr<SentenceModel> load_model() {
  return SentenceModel::load(setup->model_path(), setup->tokenizer_path(), false).value();
}

void set_batch_counters(benchmark::State& state, const SentenceInputs& inputs) {
  state.counters["clauses"] = static_cast<double>(inputs.input_ids.size(0));
  state.counters["L"] = static_cast<double>(inputs.input_ids.size(1));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * inputs.input_ids.size(0));
}

// Clause texts, one batch encoding, matrices and the two tensors.
void BM_SentenceTokenize(benchmark::State& state) {
  const Batch batch(static_cast<std::size_t>(state.range(0)));
  std::unique_ptr<SentenceModel> model = load_model();
  for (auto _ : state) {
    SentenceInputs in =
        build_sentence_inputs(model->tokenizer(), batch.bank, batch.refs, kSentenceMaxLength, torch::kCPU);
    benchmark::DoNotOptimize(in.input_ids);
  }
  set_batch_counters(state,
                     build_sentence_inputs(model->tokenizer(), batch.bank, batch.refs, kSentenceMaxLength,
                                           torch::kCPU));
}

void BM_SentenceForward(benchmark::State& state) {
  const Batch batch(static_cast<std::size_t>(state.range(0)));
  std::unique_ptr<SentenceModel> model = load_model();
  const SentenceInputs prepared =
      build_sentence_inputs(model->tokenizer(), batch.bank, batch.refs, kSentenceMaxLength, torch::kCPU);
  for (auto _ : state) {
    SentenceInputs in = prepared;  // shares the tensors; sentence_forward only drops its references
    torch::Tensor out = sentence_forward(model->module().module, std::move(in));
    benchmark::DoNotOptimize(out);
  }
  set_batch_counters(state, prepared);
}

// The whole embed call, with the tokenizer side and the forward side timed
// separately in each iteration to give the tokenizing share.
void BM_SentenceEmbed(benchmark::State& state) {
  const Batch batch(static_cast<std::size_t>(state.range(0)));
  std::unique_ptr<SentenceModel> model = load_model();
  using Clock = std::chrono::steady_clock;
  Clock::duration tokenize{0}, forward{0};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    SentenceInputs in =
        build_sentence_inputs(model->tokenizer(), batch.bank, batch.refs, kSentenceMaxLength, torch::kCPU);
    const Clock::time_point tokenized = Clock::now();
    torch::Tensor out = sentence_forward(model->module().module, std::move(in)).to(torch::kFloat).contiguous();
    benchmark::DoNotOptimize(out);
    const Clock::time_point done = Clock::now();
    tokenize += tokenized - start;
    forward += done - tokenized;
  }
  const double t = std::chrono::duration<double>(tokenize).count();
  const double f = std::chrono::duration<double>(forward).count();
  const double n = static_cast<double>(state.iterations());
  state.counters["tokenize_us"] = 1e6 * t / n;
  state.counters["forward_us"] = 1e6 * f / n;
  state.counters["tokenize_share"] = t + f > 0 ? t / (t + f) : 0;
  set_batch_counters(state,
                     build_sentence_inputs(model->tokenizer(), batch.bank, batch.refs, kSentenceMaxLength,
                                           torch::kCPU));
}

// The ClauseEmbedder call the selector makes, end to end.
void BM_SentenceModelEmbed(benchmark::State& state) {
  const Batch batch(static_cast<std::size_t>(state.range(0)));
  std::unique_ptr<SentenceModel> model = load_model();
  for (auto _ : state) {
    std::vector<std::vector<float>> outputs = model->embed(batch.bank, batch.refs);
    benchmark::DoNotOptimize(outputs);
  }
  state.counters["clauses"] = static_cast<double>(batch.refs.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch.refs.size()));
}

// The fixed cost of a run with the sentence model: reading the module and
// the tokenizer definition (timed apart), then the first embed calls of a
// run (batches of 1 to 12 clauses), whose cost includes TorchScript's
// warm-up. range(0): calls.
void BM_SentenceLoadAndFirstCalls(benchmark::State& state) {
  const Batch batch(12);
  using Clock = std::chrono::steady_clock;
  Clock::duration module{0}, definition{0}, first{0}, calls{0};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::unique_ptr<TorchModule> loaded_module = load_torch_module(setup->model_path(), false).value();
    const Clock::time_point module_read = Clock::now();
    tokenizer::Tokenizer loaded_tokenizer = tokenizer::load_tokenizer(setup->tokenizer_path()).value();
    const Clock::time_point definition_read = Clock::now();
    SentenceModel model(std::move(loaded_module), std::move(loaded_tokenizer));
    for (std::int64_t call = 0; call < state.range(0); ++call) {
      const std::size_t size = 1 + static_cast<std::size_t>(call) % batch.refs.size();
      std::vector<std::vector<float>> outputs = model.embed(batch.bank, std::span(batch.refs).first(size));
      benchmark::DoNotOptimize(outputs);
      if (call == 0) first += Clock::now() - definition_read;
    }
    module += module_read - start;
    definition += definition_read - module_read;
    calls += Clock::now() - definition_read;
  }
  const auto ms = [&](Clock::duration d) { return 1e3 * std::chrono::duration<double>(d).count() / state.iterations(); };
  state.counters["module_ms"] = ms(module);
  state.counters["tokenizer_ms"] = ms(definition);
  state.counters["first_call_ms"] = ms(first);
  state.counters["calls_ms"] = ms(calls);
}

// The selector's first selection over new clauses, embedded in chunks.
void BM_SentenceSelectorNewQueue(benchmark::State& state) {
  bench::first_selection_over_new_clauses(
      state, [] { return load_sentence_selector(setup->model_path(), setup->tokenizer_path(), false).value(); });
}

// Numbers built by three constructors and a goal that never follows: the
// queue grows by about two clauses per iteration while inferences stay cheap.
constexpr const char* kOpenNumbersProblem = R"(
cnf(zero, axiom, nat(z)).
cnf(successor, axiom, ~nat(X) | nat(s(X))).
cnf(double, axiom, ~nat(X) | nat(d(X))).
cnf(half, axiom, ~nat(X) | nat(h(X, z))).
cnf(goal, negated_conjecture, ~nat(c)).
)";

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

void BM_SentenceSaturation(benchmark::State& state) {
  const auto iterations = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    TermBank bank;
    Result<std::vector<Clause>> input = load_problem(bank, kOpenNumbersProblem, {}, std::nullopt);
    if (!input) {
      state.SkipWithError(input.error().c_str());
      return;
    }
    SaturationConfig config;
    config.timeout = {600, 0};
    config.max_iterations = iterations;
    config.enable_profiling = true;
    std::unique_ptr<ClauseSelector> selector =
        load_sentence_selector(setup->model_path(), setup->tokenizer_path(), false).value();
    SaturationState run(bank, config, std::move(input).value(), std::move(selector));
    SaturationOutcome outcome = std::move(run).saturate();
    const SaturationProfile& profile = *outcome.profile;
    const double total = seconds(profile.total_time);
    const double embed = seconds(profile.selector_embed_time);
    const double score = seconds(profile.selector_score_time);
    const double per_iteration = 1.0 / static_cast<double>(std::max<std::uint64_t>(profile.iterations, 1));
    state.counters["iterations"] = static_cast<double>(profile.iterations);
    state.counters["cache_misses"] = static_cast<double>(profile.selector_cache_misses);
    state.counters["embed_us_per_it"] = 1e6 * embed * per_iteration;
    state.counters["score_us_per_it"] = 1e6 * score * per_iteration;
    state.counters["total_us_per_it"] = 1e6 * total * per_iteration;
    state.counters["embed_share"] = total > 0 ? embed / total : 0;
  }
}

BENCHMARK(BM_SentenceTokenize)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SentenceForward)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SentenceEmbed)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SentenceModelEmbed)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SentenceSelectorNewQueue)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SentenceLoadAndFirstCalls)->Arg(20)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SentenceSaturation)->Arg(30)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::take_torch_threads(argc, argv);
  const fs::path definition = fs::path(KESTRIMUND_SHARED_DIR) / "tokenizers" / "bert-base-uncased" / "tokenizer.json";
  if (!fs::exists(definition)) {
    std::cerr << "bench_sentence: " << definition << " not found\n";
    return 1;
  }
  BenchSetup owned;
  owned.model_dir = fs::temp_directory_path() / ("kestrimund_bench_sentence_" + std::to_string(::getpid()));
  const std::string command = "PYTHONPATH=" + std::string(KESTRIMUND_PYTHON_DIR) +
                              " /usr/bin/python3 -W ignore -c 'import sys; from kestrimund_models import "
                              "export_sentence; export_sentence(sys.argv[1], sys.argv[2])' " +
                              owned.model_dir.string() + " " + definition.string() + " > /dev/null";
  if (std::system(command.c_str()) != 0) {
    std::cerr << "bench_sentence: exporting the model with /usr/bin/python3 failed (is python3-torch installed?)\n";
    return 1;
  }
  setup = &owned;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(owned.model_dir, ignored);
  return 0;
}
