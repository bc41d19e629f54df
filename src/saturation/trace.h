#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fol/clause.h"

namespace kestrimund {

// Forward outcomes: the clause taken from the new-clause queue was not kept.
struct ForwardTautology {
  friend bool operator==(const ForwardTautology&, const ForwardTautology&) = default;
};
struct ForwardDemodulation {
  std::uint64_t demodulator = 0;
  std::uint64_t result = 0;
  friend bool operator==(const ForwardDemodulation&, const ForwardDemodulation&) = default;
};
struct ForwardSubsumption {
  std::uint64_t subsumer = 0;
  friend bool operator==(const ForwardSubsumption&, const ForwardSubsumption&) = default;
};
using ForwardOutcome = std::variant<ForwardTautology, ForwardDemodulation, ForwardSubsumption>;

// Backward effects of a kept clause on older clauses.
struct BackwardSubsumptionEffect {
  std::uint64_t deleted_clause = 0;
  friend bool operator==(const BackwardSubsumptionEffect&, const BackwardSubsumptionEffect&) = default;
};
struct BackwardDemodulationEffect {
  std::uint64_t old_clause = 0;
  std::uint64_t result = 0;
  friend bool operator==(const BackwardDemodulationEffect&, const BackwardDemodulationEffect&) = default;
};
using BackwardEffect = std::variant<BackwardSubsumptionEffect, BackwardDemodulationEffect>;

struct BackwardSimplification {
  std::vector<BackwardEffect> effects;
  friend bool operator==(const BackwardSimplification&, const BackwardSimplification&) = default;
};

using SimplificationOutcome = std::variant<ForwardOutcome, BackwardSimplification>;

// What the forward phase did with one clause; no outcome for the empty clause.
struct SimplificationStep {
  std::uint64_t clause_idx = 0;
  std::optional<SimplificationOutcome> outcome;
  friend bool operator==(const SimplificationStep&, const SimplificationStep&) = default;
};

// An admitted conclusion of a generating rule. The record's kind is the
// rule of `derivation`, its parents the derivation's premises.
struct InferenceRecord {
  std::uint64_t clause_idx = 0;
  Derivation derivation;
  friend bool operator==(const InferenceRecord&, const InferenceRecord&) = default;
};

// Throws InternalError for Input and Demodulation, which no generating rule
// produces.
InferenceRecord make_inference_record(std::uint64_t clause_idx, const Derivation& derivation);

struct TraceIteration {
  std::vector<SimplificationStep> simplifications;
  std::optional<std::uint64_t> given_clause;
  std::vector<InferenceRecord> generating_inferences;
  friend bool operator==(const TraceIteration&, const TraceIteration&) = default;
};

// Moves the pending records into a record without given clause.
void close_trace_step(std::vector<TraceIteration>& trace_iterations,
                      std::vector<SimplificationStep>& pending_simplifications,
                      std::vector<InferenceRecord>& pending_inferences);

struct SaturationTrace {
  std::vector<std::string> clauses;  // text form of every clause, in id order
  std::uint64_t initial_clause_count = 0;
  std::vector<TraceIteration> iterations;

  std::string serialize() const;
};

// A run's timings and counters; only runs with profiling have one.
struct SaturationProfile {
  using Duration = std::chrono::nanoseconds;

  Duration total_time{0};
  Duration forward_simplify_time{0};
  Duration select_given_time{0};
  Duration generate_inferences_time{0};
  Duration add_inferences_time{0};
  Duration forward_demod_time{0};
  Duration forward_subsumption_time{0};
  Duration backward_subsumption_time{0};
  Duration backward_demod_time{0};
  std::uint64_t resolution_count = 0;
  std::uint64_t superposition_count = 0;
  std::uint64_t factoring_count = 0;
  std::uint64_t equality_resolution_count = 0;
  std::uint64_t equality_factoring_count = 0;
  std::uint64_t demodulation_count = 0;
  Duration resolution_time{0};
  Duration superposition_time{0};
  Duration factoring_time{0};
  Duration equality_resolution_time{0};
  Duration equality_factoring_time{0};
  std::uint64_t iterations = 0;
  std::uint64_t clauses_generated = 0;
  std::uint64_t clauses_added = 0;
  std::uint64_t clauses_subsumed_forward = 0;
  std::uint64_t clauses_subsumed_backward = 0;
  std::uint64_t clauses_demodulated_forward = 0;
  std::uint64_t clauses_demodulated_backward = 0;
  std::uint64_t tautologies_deleted = 0;
  std::uint64_t max_unprocessed_size = 0;
  std::uint64_t max_processed_size = 0;
  std::string selector_name;
  std::uint64_t selector_cache_hits = 0;
  std::uint64_t selector_cache_misses = 0;
  Duration selector_embed_time{0};
  Duration selector_score_time{0};

  std::string serialize() const;
};

// Whole seconds plus the nanoseconds divided as a double.
double duration_seconds(std::chrono::nanoseconds duration);

}  // namespace kestrimund
