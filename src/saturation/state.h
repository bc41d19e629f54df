#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fol/clause.h"
#include "inference/demodulation.h"
#include "saturation/config.h"
#include "saturation/conversion_reserve.h"
#include "saturation/hashed_text.h"
#include "saturation/saturation_indexes.h"
#include "saturation/trace.h"
#include "selection/clause_selector.h"
#include "selection/literal_selector.h"

namespace kestrimund {

// One clause of a finished run, with how it was obtained.
struct ProofStepRecord {
  Clause clause;
  Derivation derivation;
  std::uint64_t clause_idx = 0;
};

// How a run ended.
struct SaturationResult {
  struct Proof {
    std::vector<ProofStepRecord> steps;  // the empty clause and its ancestors, ascending ids
    std::vector<Clause> clauses;
    std::uint64_t empty_clause_id;
  };
  struct Saturated {
    std::vector<ProofStepRecord> steps;  // every clause, in id order
    std::vector<Clause> clauses;
  };
  struct ResourceLimit {
    std::vector<ProofStepRecord> steps;
    std::vector<Clause> clauses;
  };
  struct Timeout {
    std::vector<ProofStepRecord> steps;
    std::vector<Clause> clauses;
  };

  std::variant<Proof, Saturated, ResourceLimit, Timeout> value;

  bool proof_found() const { return std::holds_alternative<Proof>(value); }
  // "proof", "saturated" or "resource_limit" (a timeout included).
  std::string_view status() const;
  const std::vector<ProofStepRecord>& steps() const;
  const std::vector<Clause>& clauses() const;
  std::vector<ProofStepRecord>& steps();
  std::vector<Clause>& clauses();
};

// Everything a run hands back; the profile exists only with profiling.
struct SaturationOutcome {
  std::optional<SaturationProfile> profile;
  SaturationResult result;
  SaturationTrace trace;
};

// Where a clause of the run stands in the given-clause loop.
enum class ClauseStatus : std::uint8_t {
  New,          // waits in new_clauses
  Unprocessed,  // kept, waits to be selected
  Processed,    // has been a given clause
  Dropped,      // not kept by the forward phase
  Deleted,      // kept once, removed later by backward simplification
};

// The heap bytes that the memory limit counts for one clause: 64 per literal
// slot plus, per literal, its predicate name, 56 per argument slot and the
// estimate of every argument.
std::uint64_t clause_memory_estimate(const TermBank& bank, const Clause& clause);

// Exactly one positive literal, and that an equation.
bool is_positive_unit_equality(const TermBank& bank, const Clause& clause);

// The prover state of one saturation run.
//
// The state borrows the TermBank of its owner, who keeps the bank alive and
// untouched by other threads until the run is over (docs/design.md). The
// state may be moved (e.g. into a worker thread) before the run.
//
// The sets `processed` and `demodulators` are kept as clause statuses and
// flags by id, so that every visit walks them in ascending id order and two
// runs of one problem give the same trace. Beside the fields the loop
// needs, the state keeps retrieval indexes (saturation_indexes.h) so that a
// given clause meets only the processed clauses it can interact with, and a
// new clause only the demodulators that can rewrite it. The status changes
// below report which clause sets a clause joins or leaves, and the indexes
// registered there follow.
class SaturationState {
 public:
  SaturationState(TermBank& bank, SaturationConfig config, std::vector<Clause> input,
                  std::unique_ptr<ClauseSelector> clause_selector);
  SaturationState(SaturationState&&) = default;
  SaturationState& operator=(SaturationState&&) = default;
  SaturationState(const SaturationState&) = delete;
  SaturationState& operator=(const SaturationState&) = delete;

  TermBank& bank() const { return *bank_; }

  // Admits a generated conclusion (or a backward rewrite): nothing happens
  // when it has more than max_clause_length literals; otherwise it is
  // oriented, stamped with the current iteration and the role derived,
  // stored with the next id and queued as new. Answers the new id.
  std::optional<std::uint64_t> add_derived_clause(Inference inference);
  // The same for a conclusion already oriented whose text form is known.
  std::optional<std::uint64_t> add_oriented_derived_clause(Clause oriented, const Derivation& derivation,
                                                           std::string text);
  // Appends an oriented clause as it is (its age and role kept) and queues it
  // as new; no length limit. Answers its id. Without a text, the text is
  // formatted when first asked for (text_of) or when the run ends.
  std::uint64_t append_clause(Clause oriented, const Derivation& derivation, std::string text);
  std::uint64_t append_clause(Clause oriented, const Derivation& derivation);
  // The text form of a stored clause, formatted now if it was not yet.
  std::string_view text_of(std::uint64_t id);
  // The same with its hash, computed now if it was not yet.
  HashedText hashed_text_of(std::uint64_t id);

  std::vector<ProofStepRecord> collect_proof_steps(std::span<const std::uint64_t> ids) const;
  std::vector<ProofStepRecord> collect_all_steps() const;

  // Consumes the state: runs the given-clause loop (given_clause_loop.cpp).
  SaturationOutcome saturate() &&;

  std::size_t processed_count() const { return processed_count_; }
  // The unprocessed clauses, ascending ids in order of admission; the
  // clause selector takes the given clause from here.
  ClauseQueue& unprocessed() { return indexes_.get<UnprocessedQueue>().queue(); }
  const ClauseQueue& unprocessed() const { return indexes_.get<UnprocessedQueue>().queue(); }
  // Every stored clause's literals, and subsumption tests over them.
  const SubsumptionChecker& subsumption_checker() const { return indexes_.get<ForwardSubsumptionIndex>().checker(); }
  // (true, subsumer) when an admitted clause makes `clause`, whose text is
  // `text`, redundant.
  std::pair<bool, std::uint64_t> forward_subsumer(const Clause& clause, HashedText text) const {
    return indexes_.get<ForwardSubsumptionIndex>().retrieve(bank(), clause, text);
  }
  std::pair<bool, std::uint64_t> forward_subsumer(const Clause& clause, std::string_view text) const {
    return forward_subsumer(clause, HashedText(text));
  }

  SaturationConfig config;
  std::vector<Clause> clauses;
  std::vector<Derivation> derivations;
  // Text form by id, computed once; a deque keeps views valid. Empty while
  // not computed yet (no clause formats as empty): most stored clauses are
  // intermediate steps of forward rewriting, whose text only the finished
  // trace needs, so they carry none while the run goes on.
  std::deque<std::string> clause_texts;
  std::vector<std::size_t> text_hashes;  // by id: of clause_texts[id], 0 when not computed yet
  std::vector<ClauseStatus> status;       // by id
  std::vector<std::uint8_t> demodulator_flags;  // by id
  std::deque<std::uint64_t> new_clauses;
  std::vector<TraceIteration> trace_iterations;
  std::vector<SimplificationStep> pending_simplifications;
  std::vector<InferenceRecord> pending_inferences;
  std::unique_ptr<ClauseSelector> clause_selector;
  std::unique_ptr<LiteralSelector> literal_selector;
  std::uint64_t memory_estimate = 0;
  // What converting the run's outcome will have to write (conversion_reserve.h).
  OutcomeTexts outcome_texts;
  std::uint64_t iteration = 0;
  std::uint64_t initial_clause_count = 0;

  // --- used by the loop ---------------------------------------------------
  // Status changes that keep the counters and indexes in step.
  void mark_admitted(std::uint64_t id) {  // passed the forward checks: subsumes from now on
    indexes_.clause_joined<ClauseSet::Admitted>(IndexedClause{bank(), id, clauses[id], hashed_text_of(id)});
  }
  void mark_kept(std::uint64_t id);       // joins unprocessed (back of the queue)
  void mark_processed(std::uint64_t id);  // the given clause joins processed
  // The same with the literal selector's choice in the clause, made already.
  void mark_processed(std::uint64_t id, SelectedLiterals selection);
  void delete_kept(std::span<const std::uint64_t> ids);  // backward deletion
  void add_demodulator(std::uint64_t id);
  // The oriented sides of a demodulator added above; none when its sides
  // are not ordered (it then rewrites nothing).
  std::optional<OrientedEquation> demodulator_equation(std::uint64_t id) const;

  // The least demodulator that rewrites some subterm of `clause` (an
  // instance of its greater side that stays greater than the matching
  // instance of the smaller side), found by retrieving the demodulators
  // whose greater side may match each subterm; `demodulate` with it
  // changes the clause, and with no smaller one does.
  std::optional<std::uint64_t> least_rewriting_demodulator(const Clause& clause) {
    return indexes_.get<DemodulatorIndex>().retrieve(bank(), clause);
  }
  // Terms found to hold nothing an active demodulator rewrites.
  KnownIrreducible known_irreducible() const { return indexes_.get<DemodulatorIndex>().known_irreducible(); }
  // The kept clauses (but `subsumer`) that hold an instance of every
  // literal of `subsumer` and are no shorter: processed ones first, then
  // unprocessed ones, each in ascending id order, as the loop visits them.
  std::vector<std::uint64_t> backward_subsumption_candidates(std::uint64_t subsumer);
  // `unit` must have been added as a demodulator; targets hold an
  // instance of its greater side (processed first, then unprocessed, each
  // ascending). The view lasts until the next call.
  std::span<const std::uint64_t> backward_demodulation_targets(std::uint64_t unit);

  // Processed partners of a given clause, with what each may take part in,
  // ascending by id. `given_selected`: the literal selector's choice in the
  // given clause.
  using Partner = GeneratingPartner;
  std::vector<Partner> generating_partners(const Clause& given, const SelectedLiterals& given_selected) const {
    return indexes_.get<GeneratingPartnerIndex>().retrieve(bank(), given, given_selected);
  }
  // The literals the selector chose in a clause when it joined processed
  // (a clause never changes, so neither does the choice).
  const SelectedLiterals& processed_selection(std::uint64_t id) const;

 private:
  std::uint64_t store_clause(Clause oriented, const Derivation& derivation, std::string text);
  IndexedClause indexed(std::uint64_t id) const { return IndexedClause{bank(), id, clauses[id]}; }

  TermBank* bank_;
  std::size_t processed_count_ = 0;
  SaturationIndexes indexes_;
  // Scratch of backward_subsumption_candidates and backward_demodulation_targets.
  std::vector<std::uint64_t> instance_holders_;
  std::vector<std::uint64_t> demodulation_targets_;
  std::vector<std::uint64_t> demodulation_targets_waiting_;
  // By id: 0, or 1 + the position of the clause's selection in
  // processed_selections_ once it has joined processed.
  std::vector<std::uint32_t> processed_selection_slot_;
  std::vector<SelectedLiterals> processed_selections_;
};

}  // namespace kestrimund
