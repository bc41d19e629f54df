// The graph model scorer: building the four input tensors against the
// forward call, embed and score per batch of 1 to 1,000 clauses, the
// caching selector's per-iteration cost over a long queue and its first
// selection over new clauses (embedded in chunks), the fixed cost of
// loading and the first calls, and a saturation run of a few thousand
// iterations chosen by the GCN. libtorch runs on one thread unless
// --torch_threads=N says otherwise.
//
// Model files are exported into a temporary directory with the supplied
// Python package and Debian's /usr/bin/python3 before the benchmarks start.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <torch/script.h>

#include "parser/tptp.h"
#include "saturation/state.h"
#include "selection/age_weight.h"
#include "selection/cached.h"
#include "selection/gcn.h"
#include "selection/gcn_tensors.h"
#include "clause_batch.h"
#include "model_bench.h"

using namespace kestrimund;

namespace {

namespace fs = std::filesystem;

struct BenchSetup {
  fs::path model_dir;
};

// Set in main before any benchmark runs, read-only afterwards.
const BenchSetup* setup = nullptr;

std::string model_path(const std::string& encoder) { return (setup->model_dir / (encoder + "_mlp.pt")).string(); }

using bench::Batch;

void set_batch_counters(benchmark::State& state, const Batch& batch) {
  std::uint64_t nodes = 0;
  GcnInputs in = build_gcn_inputs(batch.bank, batch.refs, kGcnMaxAge, torch::kCPU);
  nodes = static_cast<std::uint64_t>(in.x.size(0));
  state.counters["clauses"] = static_cast<double>(batch.refs.size());
  state.counters["nodes"] = static_cast<double>(nodes);
}

void BM_GcnBuildInputs(benchmark::State& state) {
  const Batch batch(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    GcnInputs in = build_gcn_inputs(batch.bank, batch.refs, kGcnMaxAge, torch::kCPU);
    benchmark::DoNotOptimize(in.adj);
  }
  set_batch_counters(state, batch);
}

void BM_GcnForward(benchmark::State& state, const char* encoder) {
  const Batch batch(static_cast<std::size_t>(state.range(0)));
  torch::jit::Module module = torch::jit::load(model_path(encoder), torch::kCPU);
  module.eval();
  const GcnInputs prepared = build_gcn_inputs(batch.bank, batch.refs, kGcnMaxAge, torch::kCPU);
  for (auto _ : state) {
    GcnInputs in = prepared;  // shares the tensors; gcn_forward only drops its references
    torch::Tensor out = gcn_forward(module, std::move(in));
    benchmark::DoNotOptimize(out);
  }
  set_batch_counters(state, batch);
}

void BM_GcnEmbed(benchmark::State& state) {
  const Batch batch(static_cast<std::size_t>(state.range(0)));
  std::unique_ptr<GcnModel> model = GcnModel::load(model_path("gcn"), false).value();
  for (auto _ : state) {
    std::vector<std::vector<float>> outputs = model->embed(batch.bank, batch.refs);
    benchmark::DoNotOptimize(outputs);
  }
  set_batch_counters(state, batch);
}

void BM_GcnScore(benchmark::State& state) {
  const Batch batch(static_cast<std::size_t>(state.range(0)));
  std::unique_ptr<GcnModel> model = GcnModel::load(model_path("gcn"), false).value();
  const std::vector<std::vector<float>> outputs = model->embed(batch.bank, batch.refs);
  std::vector<const std::vector<float>*> refs;
  for (const auto& o : outputs) refs.push_back(&o);
  for (auto _ : state) {
    std::vector<float> scores = model->score(refs);
    benchmark::DoNotOptimize(scores);
  }
  state.counters["clauses"] = static_cast<double>(refs.size());
}

// One selection over a queue whose clauses are all cached: the steady-state
// cost of an iteration (score every queued clause, softmax, draw, removal).
void BM_CachingSelectorCachedQueue(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const Batch batch(size);
  CachingSelector selector(GcnModel::load(model_path("gcn"), false).value());
  selector.reset();
  std::deque<std::uint64_t> queue;
  for (std::uint64_t id = 0; id < size; ++id) queue.push_back(id);
  {
    std::deque<std::uint64_t> warm = queue;
    selector.select(batch.bank, warm, batch.clauses);  // embeds everything once
  }
  for (auto _ : state) {
    std::deque<std::uint64_t> q = queue;
    benchmark::DoNotOptimize(selector.select(batch.bank, q, batch.clauses));
  }
}

// The fixed cost of a run with a model: loading the file, then the first
// embed calls of a run (batches of 1 to 12 clauses, as the first iterations
// give), whose cost includes TorchScript's warm-up. range(0): calls.
void BM_GcnLoadAndFirstCalls(benchmark::State& state) {
  const Batch batch(12);
  using Clock = std::chrono::steady_clock;
  Clock::duration load{0}, first{0}, rest{0};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::unique_ptr<GcnModel> model = GcnModel::load(model_path("gcn"), false).value();
    const Clock::time_point loaded = Clock::now();
    for (std::int64_t call = 0; call < state.range(0); ++call) {
      const std::size_t size = 1 + static_cast<std::size_t>(call) % batch.refs.size();
      std::vector<std::vector<float>> outputs = model->embed(batch.bank, std::span(batch.refs).first(size));
      benchmark::DoNotOptimize(outputs);
      if (call == 0) first += Clock::now() - loaded;
    }
    load += loaded - start;
    rest += Clock::now() - loaded;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["load_ms"] = 1e3 * std::chrono::duration<double>(load).count() / n;
  state.counters["first_call_ms"] = 1e3 * std::chrono::duration<double>(first).count() / n;
  state.counters["calls_ms"] = 1e3 * std::chrono::duration<double>(rest).count() / n;
}

// The selector's first selection over new clauses, embedded in chunks.
void BM_GcnSelectorNewQueue(benchmark::State& state) {
  bench::first_selection_over_new_clauses(state, [] { return load_gcn_selector(model_path("gcn"), false).value(); });
}

// Numbers built by three constructors and a goal that never follows: every
// given fact yields three new ones, so the run goes on to the iteration
// limit with a queue that grows by about two clauses per iteration, while
// each iteration's inferences stay cheap.
constexpr const char* kOpenNumbersProblem = R"(
cnf(zero, axiom, nat(z)).
cnf(successor, axiom, ~nat(X) | nat(s(X))).
cnf(double, axiom, ~nat(X) | nat(d(X))).
cnf(half, axiom, ~nat(X) | nat(h(X, z))).
cnf(goal, negated_conjecture, ~nat(c)).
)";

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

// range(0): iteration limit; range(1): 1 for the GCN selector, 0 for the
// age-weight selector as the baseline of the same run length.
void BM_Saturation(benchmark::State& state) {
  const auto iterations = static_cast<std::uint64_t>(state.range(0));
  const bool with_gcn = state.range(1) != 0;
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
    std::unique_ptr<ClauseSelector> selector;
    if (with_gcn) {
      selector = load_gcn_selector(model_path("gcn"), false).value();
    } else {
      selector = std::make_unique<AgeWeightSelector>(0.5);
    }
    SaturationState run(bank, config, std::move(input).value(), std::move(selector));
    SaturationOutcome outcome = std::move(run).saturate();
    const SaturationProfile& profile = *outcome.profile;
    const double total = seconds(profile.total_time);
    const double embed = seconds(profile.selector_embed_time);
    const double score = seconds(profile.selector_score_time);
    const double per_iteration = 1.0 / static_cast<double>(std::max<std::uint64_t>(profile.iterations, 1));
    const double lookups = static_cast<double>(profile.selector_cache_hits + profile.selector_cache_misses);
    state.counters["iterations"] = static_cast<double>(profile.iterations);
    state.counters["clauses"] = static_cast<double>(outcome.result.clauses().size());
    state.counters["embed_us_per_it"] = 1e6 * embed * per_iteration;
    state.counters["score_us_per_it"] = 1e6 * score * per_iteration;
    state.counters["select_us_per_it"] = 1e6 * seconds(profile.select_given_time) * per_iteration;
    state.counters["total_us_per_it"] = 1e6 * total * per_iteration;
    state.counters["cache_misses"] = static_cast<double>(profile.selector_cache_misses);
    state.counters["cache_hit_rate"] = lookups > 0 ? static_cast<double>(profile.selector_cache_hits) / lookups : 0;
    state.counters["outside_model_share"] = total > 0 ? (total - embed - score) / total : 0;
    state.counters["max_unprocessed"] = static_cast<double>(profile.max_unprocessed_size);
  }
}

BENCHMARK(BM_GcnBuildInputs)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GcnForward, gcn, "gcn")->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GcnForward, gat, "gat")->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GcnForward, graphsage, "graphsage")->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GcnEmbed)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GcnSelectorNewQueue)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GcnLoadAndFirstCalls)->Arg(20)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GcnScore)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachingSelectorCachedQueue)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Saturation)
    ->Args({60, 0})
    ->Args({60, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::take_torch_threads(argc, argv);
  BenchSetup owned;
  owned.model_dir = fs::temp_directory_path() / ("kestrimund_bench_gcn_" + std::to_string(::getpid()));
  const std::string command = "PYTHONPATH=" + std::string(KESTRIMUND_PYTHON_DIR) +
                              " /usr/bin/python3 -m kestrimund_models " + owned.model_dir.string() + " > /dev/null";
  if (std::system(command.c_str()) != 0) {
    std::cerr << "bench_gcn: exporting the models with /usr/bin/python3 failed (is python3-torch installed?)\n";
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
