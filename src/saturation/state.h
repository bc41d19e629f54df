#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "fol/clause.h"
#include "fol/ordering.h"
#include "fol/substitution.h"
#include "inference/demodulation.h"
#include "saturation/config.h"
#include "saturation/discrimination_tree.h"
#include "saturation/kept_literal_index.h"
#include "saturation/retrieval_index.h"
#include "saturation/subsumption.h"
#include "saturation/subterm_instance_index.h"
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
// needs, the state keeps retrieval indexes so that a given clause meets only
// the processed clauses it can interact with, and a new clause only the
// demodulators that can rewrite it.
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

  std::vector<ProofStepRecord> collect_proof_steps(std::span<const std::uint64_t> ids) const;
  std::vector<ProofStepRecord> collect_all_steps() const;

  // Consumes the state: runs the given-clause loop (given_clause_loop.cpp).
  SaturationOutcome saturate() &&;

  std::size_t processed_count() const { return processed_count_; }

  SaturationConfig config;
  std::vector<Clause> clauses;
  std::vector<Derivation> derivations;
  // Text form by id, computed once; a deque keeps views valid. Empty while
  // not computed yet (no clause formats as empty): most stored clauses are
  // intermediate steps of forward rewriting, whose text only the finished
  // trace needs, so they carry none while the run goes on.
  std::deque<std::string> clause_texts;
  std::vector<ClauseStatus> status;       // by id
  std::vector<std::uint8_t> demodulator_flags;  // by id
  ClauseQueue unprocessed;  // ascending ids, in order of admission
  std::deque<std::uint64_t> new_clauses;
  SubsumptionChecker subsumption_checker;
  std::vector<TraceIteration> trace_iterations;
  std::vector<SimplificationStep> pending_simplifications;
  std::vector<InferenceRecord> pending_inferences;
  std::unique_ptr<ClauseSelector> clause_selector;
  std::unique_ptr<LiteralSelector> literal_selector;
  std::uint64_t memory_estimate = 0;
  std::uint64_t iteration = 0;
  std::uint64_t initial_clause_count = 0;

  // --- used by the loop ---------------------------------------------------
  // Status changes that keep the counters and indexes in step.
  void mark_kept(std::uint64_t id);       // joins unprocessed (back of the queue)
  void mark_processed(std::uint64_t id);  // the given clause joins processed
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
  std::optional<std::uint64_t> least_rewriting_demodulator(const Clause& clause);
  // Terms found to hold nothing an active demodulator rewrites.
  KnownIrreducible known_irreducible() const { return {irreducible_epoch_, demodulator_epoch_}; }
  // The kept clauses (but `subsumer`) that hold an instance of every
  // literal of `subsumer` and are no shorter: processed ones first, then
  // unprocessed ones, each in ascending id order, as the loop visits them.
  std::vector<std::uint64_t> backward_subsumption_candidates(std::uint64_t subsumer);
  // `unit` must have been added as a demodulator; targets hold an
  // instance of its greater side (processed first, then unprocessed, each
  // ascending). The view lasts until the next call.
  std::span<const std::uint64_t> backward_demodulation_targets(std::uint64_t unit);

  // Processed partners of a given clause, with what each may take part in.
  struct Partner {
    std::uint64_t id;
    bool resolution;  // both directions
    bool superposition_from_given;
    bool superposition_into_given;
  };
  // `given_selected`: the literal selector's choice in the given clause.
  std::vector<Partner> generating_partners(const Clause& given, const SelectedLiterals& given_selected) const;
  // The literals the selector chose in a clause when it joined processed
  // (a clause never changes, so neither does the choice).
  const SelectedLiterals& processed_selection(std::uint64_t id) const;

 private:
  std::uint64_t store_clause(Clause oriented, const Derivation& derivation, std::string text);

  TermBank* bank_;
  KnuthBendixOrdering ordering_;
  std::size_t processed_count_ = 0;

  // Kept clauses (unprocessed or processed): by their distinct literals for
  // backward subsumption, by their distinct subterms for backward
  // demodulation.
  KeptLiteralIndex kept_literals_;
  std::vector<std::uint64_t> instance_holders_;  // scratch of backward_subsumption_candidates
  SubtermInstanceIndex kept_subterms_;
  bool kept_subterms_built_ = false;  // the index is built by the first backward demodulation
  // Scratch of backward_demodulation_targets.
  std::vector<std::uint64_t> demodulation_targets_;
  std::vector<std::uint64_t> demodulation_targets_waiting_;
  // Both sides of each demodulator, and the demodulators filed by their
  // greater side for matching retrieval.
  std::vector<OrientedEquation> demodulator_sides_;  // by id; invalid sides when not orientable
  DiscriminationTree demodulators_by_greater_side_;
  // Terms (by index) known to hold no subterm that an active demodulator
  // rewrites, with the epoch at which that was found (0: nothing known).
  // Demodulators only ever leave the active set until the next one joins
  // the tree, which opens a new epoch; so the knowledge holds while its
  // epoch is the current one, and a rewritten clause is then looked up only
  // where it changed.
  std::vector<std::uint32_t> irreducible_epoch_;
  std::uint32_t demodulator_epoch_ = 1;
  // Scratch of least_rewriting_demodulator.
  struct RewriteCandidate {
    std::uint64_t demodulator;
    TermId subterm;
    std::uint32_t position;  // in flat_query_
  };
  FlatTerm flat_query_;
  Substitution rewrite_sigma_;
  std::vector<RewriteCandidate> rewrite_candidates_;
  std::vector<std::uint64_t> found_demodulators_;
  std::vector<std::uint32_t> untested_at_;  // by position: candidates not yet refuted
  // By id: 0, or 1 + the position of the clause's selection in
  // processed_selections_ once it has joined processed.
  std::vector<std::uint32_t> processed_selection_slot_;
  std::vector<SelectedLiterals> processed_selections_;
  // Processed clauses, by what their selected literals offer.
  PostingIndex processed_by_selected_predicate_;   // (predicate, polarity) of a selected literal
  PostingIndex processed_by_selected_subterm_;     // symbols of selected literals' subterms
  std::vector<std::uint64_t> processed_with_selected_subterm_;
  PostingIndex processed_by_equation_side_;        // top symbols of selected positive equations' sides
  std::vector<std::uint64_t> processed_with_variable_equation_side_;
};

}  // namespace kestrimund
