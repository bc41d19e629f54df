// Saturates one TPTP problem in this process, without Python, and prints
// where the time went: for profiling the prover on real problems.
// Usage: bench_problem PROBLEM [seconds] [literal selection 0-3] [--iterations=N] [--trace-hash]
// --iterations=N stops the run after N iterations (the time limit still
// holds), so that instruction counts compare the same work; --trace-hash
// prints a hash of the trace and the result's steps, so that two builds can
// be shown to make the same run.
// Includes are resolved against the problem's directory and its parent.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fol/format.h"
#include "parser/tptp.h"
#include "saturation/given_clause_loop.h"
#include "saturation/state.h"
#include "selection/age_weight.h"

int main(int argc, char** argv) {
  using namespace kestrimund;
  std::uint64_t fixed_iterations = 0;
  bool trace_hash = false;
  while (argc > 1 && std::string(argv[argc - 1]).rfind("--", 0) == 0) {
    const std::string option = argv[--argc];
    if (option.rfind("--iterations=", 0) == 0) {
      fixed_iterations = std::strtoull(option.c_str() + 13, nullptr, 10);
    } else if (option == "--trace-hash") {
      trace_hash = true;
    } else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: bench_problem PROBLEM [seconds] [literal selection 0-3] [--iterations=N] [--trace-hash]\n");
    return 2;
  }
  const std::filesystem::path path = argv[1];
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  const int selection = argc > 3 ? std::atoi(argv[3]) : 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();

  TermBank bank;
  const auto directory = path.parent_path();
  auto loaded = load_problem(bank, text.str(), {directory.string(), directory.parent_path().string()}, std::nullopt);
  if (!loaded.ok()) {
    std::fprintf(stderr, "load failed: %s\n", loaded.error().c_str());
    return 1;
  }
  SaturationConfig config;
  config.timeout = RunTimeout{static_cast<std::uint64_t>(seconds),
                              static_cast<std::uint32_t>((seconds - static_cast<std::uint64_t>(seconds)) * 1e9)};
  config.max_clause_length = 100;
  config.literal_selection = literal_selection_from_code(static_cast<std::uint8_t>(selection));
  config.enable_profiling = true;
  config.max_iterations = fixed_iterations;
  SaturationState state(bank, config, std::move(loaded.value()), std::make_unique<AgeWeightSelector>(0.5));
  const SaturationOutcome outcome = run_saturation_loop(state);
  const SaturationProfile& p = *outcome.profile;
  const auto s = [](std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); };
  std::printf("%s: %s after %llu iterations, %zu clauses, %.2f s\n", path.filename().c_str(),
              std::string(outcome.result.status()).c_str(), static_cast<unsigned long long>(p.iterations),
              outcome.result.clauses().size(), s(p.total_time));
  std::printf("  generated %llu (%.0f/s), added %llu, subsumed forward %llu, backward %llu, rewritten forward %llu\n",
              static_cast<unsigned long long>(p.clauses_generated), double(p.clauses_generated) / s(p.total_time),
              static_cast<unsigned long long>(p.clauses_added),
              static_cast<unsigned long long>(p.clauses_subsumed_forward),
              static_cast<unsigned long long>(p.clauses_subsumed_backward),
              static_cast<unsigned long long>(p.clauses_demodulated_forward));
  std::printf("  phases (s): forward %.2f [demod %.2f, subsumption %.2f, backward subsumption %.2f, backward demod %.2f],"
              " select %.2f, generate %.2f, admit %.2f\n",
              s(p.forward_simplify_time), s(p.forward_demod_time), s(p.forward_subsumption_time),
              s(p.backward_subsumption_time), s(p.backward_demod_time), s(p.select_given_time),
              s(p.generate_inferences_time), s(p.add_inferences_time));
  if (trace_hash) {
    // FNV-1a over the status, the trace and the steps' texts.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    const auto mix = [&h](std::string_view bytes) {
      for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
    };
    mix(outcome.result.status());
    mix(outcome.trace.serialize());
    for (const ProofStepRecord& step : outcome.result.steps()) {
      mix(std::to_string(step.clause_idx));
      mix(format_clause(bank, step.clause));
    }
    std::printf("  trace hash 0x%016llx\n", static_cast<unsigned long long>(h));
  }
  return 0;
}
