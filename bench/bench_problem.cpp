// Saturates one TPTP problem in this process, without Python, and prints
// where the time went: for profiling the prover on real problems.
// Usage: bench_problem PROBLEM [seconds] [literal selection 0-3] [--iterations=N]
// With --iterations the run stops after N given clauses, so that two builds
// can be compared on the same work (instructions, phase times); a hash of
// the trace then shows that both did the same.
// Includes are resolved against the problem's directory and its parent.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "parser/tptp.h"
#include "saturation/given_clause_loop.h"
#include "saturation/state.h"
#include "selection/age_weight.h"

int main(int argc, char** argv) {
  using namespace kestrimund;
  std::vector<std::string> positional;
  std::uint64_t iterations = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--iterations=", 0) == 0) {
      iterations = std::strtoull(argument.c_str() + 13, nullptr, 10);
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.empty()) {
    std::fprintf(stderr, "usage: bench_problem PROBLEM [seconds] [literal selection 0-3] [--iterations=N]\n");
    return 2;
  }
  const std::filesystem::path path = positional[0];
  const double seconds = positional.size() > 1 ? std::atof(positional[1].c_str()) : 10.0;
  const int selection = positional.size() > 2 ? std::atoi(positional[2].c_str()) : 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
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
  config.max_iterations = iterations;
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
  std::uint64_t kept = 0;
  for (const TraceIteration& iteration : outcome.trace.iterations) {
    for (const SimplificationStep& step : iteration.simplifications) {
      kept += step.outcome && std::holds_alternative<BackwardSimplification>(*step.outcome) ? 1 : 0;
    }
  }
  std::printf("  kept %llu, backward subsumption %.1f us per kept clause\n", static_cast<unsigned long long>(kept),
              kept == 0 ? 0.0 : 1e6 * s(p.backward_subsumption_time) / double(kept));
  // Memory per literal of every clause the run stored (the peak resident
  // size of the whole process, term bank and indexes included).
  std::uint64_t stored_literals = 0;
  for (const Clause& clause : outcome.result.clauses()) stored_literals += clause.literals.size();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peak_bytes = 1024.0 * static_cast<double>(usage.ru_maxrss);
  std::printf("  stored literals %llu, peak resident %.1f MB, %.0f bytes per stored literal\n",
              static_cast<unsigned long long>(stored_literals), peak_bytes / 1e6,
              stored_literals == 0 ? 0.0 : peak_bytes / static_cast<double>(stored_literals));
  if (iterations != 0) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : outcome.trace.serialize()) hash = (hash ^ c) * 0x100000001b3ULL;
    std::printf("  trace hash %016llx\n", static_cast<unsigned long long>(hash));
  }
  return 0;
}
