/*
 * Runs a given-clause proof search one step at a time on a ProofStore. select_given_clause removes
 * an id from the unprocessed queue, generate_inferences applies the generating rules to that
 * clause alone and with each processed clause, add_inference stores a chosen conclusion with its
 * proof step and appends it to the queue, and process_clause moves an id into the processed set so
 * later given clauses are paired with it. set_literal_selection replaces the selector that every
 * rule call reads from the store.
 */
#include "python_bindings/manual_stepping.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "fol/format.h"
#include "fol/internal_error.h"
#include "inference/equality_factoring.h"
#include "inference/equality_resolution.h"
#include "inference/factoring.h"
#include "inference/resolution.h"
#include "inference/superposition.h"
#include "python_bindings/clause_queries.h"
#include "python_bindings/python_error.h"
#include "selection/literal_selection.h"

namespace kestrimund::python {

namespace {

// Lower-cases ASCII letters only, byte by byte, independent of locale; rule names are reported in
// this form.
std::string lower_case_rule_name(const Derivation& derivation) {
  std::string name(rule_name(derivation));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// Each conclusion is kept both as formatted text and in exported form, with its premise ids taken
// from its derivation.
void append_results(const TermBank& bank, std::vector<Inference> inferences, std::vector<InferenceResultValue>& out) {
  for (Inference& inference : inferences) {
    out.push_back(InferenceResultValue{format_clause(bank, inference.conclusion),
                                       derivation_premises(inference.derivation),
                                       lower_case_rule_name(inference.derivation),
                                       export_clause(bank, inference.conclusion)});
  }
}

}  // namespace

// The strict < keeps the earliest of equal sizes: for literal counts [3, 1, 1] the second entry is
// taken. Any other strategy name, or none, takes the front.
std::optional<std::uint64_t> select_given_clause(ProofStore& store, std::optional<std::string_view> strategy) {
  if (store.unprocessed.empty()) return std::nullopt;
  auto chosen = store.unprocessed.begin();
  if (strategy && (*strategy == "smallest" || *strategy == "size")) {
    for (auto it = store.unprocessed.begin(); it != store.unprocessed.end(); ++it) {
      // at() throws for a queued id that is not stored.
      if (store.clauses.at(*it).literals.size() < store.clauses.at(*chosen).literals.size()) chosen = it;
    }
  }
  const std::uint64_t id = *chosen;
  store.unprocessed.erase(chosen);
  return id;
}

std::vector<InferenceResultValue> generate_inferences(ProofStore& store, std::uint64_t given_id) {
  // Only validates given_id; the returned clause is not used.
  checked_clause(store, given_id);
  // Check the processed set before running any rule: an id beyond the list
  // is a broken invariant and nothing should be computed then.
  std::vector<std::uint64_t> partners(store.processed.begin(), store.processed.end());
  for (std::uint64_t p : partners) {
    if (p >= store.clauses.size()) {
      throw InternalError("processed clause " + std::to_string(p) + " is beyond the " +
                          std::to_string(store.clauses.size()) + " stored clauses");
    }
  }
  // Manual steps nest terms deeper with every step, on the caller's thread
  // and stack: the rules and the export walk them without recursing past a
  // few hundred levels.
  TermBank& bank = *store.bank;
  const LiteralSelector& selector = *store.literal_selector;
  // The rules intern new terms into the bank, which never moves stored
  // clauses; copies keep the rule inputs independent of the list anyway.
  const Clause given = store.clauses[given_id];
  std::vector<InferenceResultValue> out;
  // Results come in a fixed order: the three single-clause rules, then for each partner resolution
  // and superposition with the given clause first and then second, as each rule receives its two
  // premises in distinct positions.
  append_results(bank, factoring(bank, given, given_id, selector), out);
  append_results(bank, equality_resolution(bank, given, given_id, selector), out);
  append_results(bank, equality_factoring(bank, given, given_id, selector), out);
  for (std::uint64_t p : partners) {
    const Clause& partner = store.clauses[p];
    append_results(bank, resolution(bank, given, partner, given_id, p, selector), out);
    append_results(bank, resolution(bank, partner, given, p, given_id, selector), out);
    append_results(bank, superposition(bank, given, partner, given_id, p, selector), out);
    append_results(bank, superposition(bank, partner, given, p, given_id, selector), out);
  }
  return out;
}

std::optional<std::uint64_t> add_inference(ProofStore& store, const InferenceResultValue& inference) {
  Clause conclusion = import_clause(*store.bank, inference.conclusion);
  if (is_tautology(*store.bank, conclusion)) return std::nullopt;
  // Hash-consing makes structural equality of literal lists handle equality.
  for (const Clause& stored : store.clauses) {
    if (stored.literals == conclusion.literals) return std::nullopt;
  }
  // The new id is the clause's index in clauses, keeping clauses[id].id equal to id.
  const std::uint64_t id = store.clauses.size();
  conclusion.id = id;
  store.clauses.push_back(std::move(conclusion));
  store.unprocessed.push_back(id);
  // The proof step reuses the inference's own text, parent ids and rule name rather than
  // formatting the imported clause again.
  store.proof_steps.push_back(ProofStepValue{id, inference.clause_string, inference.parent_ids, inference.rule_name});
  return id;
}

// An id absent from the queue is still added to the processed set, and no bounds check is made
// here; generate_inferences later rejects processed ids past the end of the store.
void process_clause(ProofStore& store, std::uint64_t clause_id) {
  const auto found = std::find(store.unprocessed.begin(), store.unprocessed.end(), clause_id);
  if (found != store.unprocessed.end()) store.unprocessed.erase(found);
  store.processed.insert(clause_id);
}

void set_literal_selection(ProofStore& store, std::string_view strategy) {
  const std::optional<LiteralSelection> selection = parse_literal_selection(strategy);
  if (!selection) {
    raise_value_error("Unknown literal selection: " + std::string(strategy) +
                      ". Use 0/20/21/22 or all/maximal/unique/neg_max_weight");
  }
  // Assigned only after parsing succeeds; later generate_inferences calls read the new selector.
  store.literal_selector = make_literal_selector(*selection);
}

}  // namespace kestrimund::python
