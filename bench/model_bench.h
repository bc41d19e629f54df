#pragma once

// What the model benchmarks (bench_gcn, bench_sentence) share: libtorch's
// thread count from the command line, and the caching selector's first
// selection over a queue of new clauses, which embeds them in chunks.

#include <benchmark/benchmark.h>

#include <ATen/Parallel.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "random_clauses.h"
#include "selection/cached.h"

namespace kestrimund::bench {

// --torch_threads=N sets libtorch's intra-op threads (default 1, so that
// figures are per core and stable on a shared machine); 0 keeps libtorch's
// own choice. It is taken out of argv before Google Benchmark reads it.
inline void take_torch_threads(int& argc, char** argv) {
  const std::string flag = "--torch_threads=";
  int threads = 1;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(flag, 0) == 0) {
      threads = std::stoi(arg.substr(flag.size()));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (threads > 0) at::set_num_threads(threads);
  benchmark::AddCustomContext("torch_threads", std::to_string(at::get_num_threads()));
}

// One selection by a fresh selector over range(0) new clauses: the clauses
// go to the model in calls of kEmbedChunkSize, as in a run.
inline void first_selection_over_new_clauses(benchmark::State& state,
                                             const std::function<std::unique_ptr<CachingSelector>()>& load) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const Batch batch(size);
  std::deque<std::uint64_t> queue;
  for (std::uint64_t id = 0; id < size; ++id) queue.push_back(id);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CachingSelector> selector = load();
    selector->reset();
    std::deque<std::uint64_t> q = queue;
    state.ResumeTiming();
    benchmark::DoNotOptimize(selector->select(batch.bank, q, batch.clauses));
  }
  state.counters["clauses"] = static_cast<double>(size);
  state.counters["us_per_clause"] =
      benchmark::Counter(static_cast<double>(size), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

}  // namespace kestrimund::bench
