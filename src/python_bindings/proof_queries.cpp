/*
 * Answers questions about the proof held in a ProofStore by walking back from the first clause
 * with no literals, through the parent ids of recorded steps. proof_root finds that clause,
 * step_index maps each clause id to its first step, and walk_proof makes one depth-first pass that
 * calls a visitor once per reached id. Labels, trace, proof ids, training examples and statistics
 * all come from that walk, each call starting afresh from the store. find_step and clause_parents
 * instead scan the steps directly.
 */
#include "python_bindings/proof_queries.h"

#include <algorithm>
#include <unordered_map>

#include "fol/format.h"
#include "fol/internal_error.h"

namespace kestrimund::python {

namespace {

// Returns the position of the first empty clause, used as its id; nullopt when no clause is empty,
// which compute_proof_labels and proof_trace turn into an empty result.
std::optional<std::uint64_t> proof_root(const ProofStore& store) {
  for (std::size_t i = 0; i < store.clauses.size(); ++i) {
    if (store.clauses[i].literals.empty()) return i;
  }
  return std::nullopt;
}

// The first step of every id, so that a walk over a long proof looks each
// clause up once instead of searching the steps again.
std::unordered_map<std::uint64_t, const ProofStepValue*> step_index(const ProofStore& store) {
  std::unordered_map<std::uint64_t, const ProofStepValue*> index;
  index.reserve(store.proof_steps.size());
  // emplace leaves an existing entry alone, so when an id has several steps the earliest one wins,
  // as in find_step.
  for (const ProofStepValue& step : store.proof_steps) index.emplace(step.clause_id, &step);
  return index;
}

// Depth-first from the root, the last parent taken next; `visit` sees each
// id once, at its first visit, with its step or null.
template <typename Visit>
void walk_proof(const ProofStore& store, std::uint64_t root, Visit visit) {
  const auto steps = step_index(store);
  ClauseIdSet visited;
  std::vector<std::uint64_t> stack{root};
  while (!stack.empty()) {
    const std::uint64_t id = stack.back();
    stack.pop_back();
    // A clause reached through several children is visited, and its parents queued, only the first
    // time; this also ends the walk if parent ids form a cycle.
    if (!visited.insert(id).second) continue;
    const auto found = steps.find(id);
    const ProofStepValue* step = found == steps.end() ? nullptr : found->second;
    visit(id, step);
    // Parents are pushed in order, so the last parent is popped and explored first; clauses with
    // no step are leaves.
    if (step != nullptr) stack.insert(stack.end(), step->parent_ids.begin(), step->parent_ids.end());
  }
}

}  // namespace

const ProofStepValue* find_step(const ProofStore& store, std::uint64_t id) {
  for (const ProofStepValue& step : store.proof_steps) {
    if (step.clause_id == id) return &step;
  }
  return nullptr;
}

std::vector<std::pair<std::uint64_t, bool>> compute_proof_labels(const ProofStore& store) {
  const auto root = proof_root(store);
  if (!root) return {};
  std::vector<bool> in_proof(store.clauses.size(), false);
  walk_proof(store, *root, [&](std::uint64_t id, const ProofStepValue*) {
    // Ids past the stored clauses are still walked through but get no label.
    if (id < in_proof.size()) in_proof[id] = true;
  });
  std::vector<std::pair<std::uint64_t, bool>> labels;
  labels.reserve(in_proof.size());
  for (std::size_t i = 0; i < in_proof.size(); ++i) labels.emplace_back(i, in_proof[i]);
  return labels;
}

std::vector<ProofStepValue> proof_trace(const ProofStore& store) {
  const auto root = proof_root(store);
  if (!root) return {};
  std::vector<ProofStepValue> out;
  walk_proof(store, *root, [&](std::uint64_t id, const ProofStepValue* step) {
    if (step != nullptr) {
      out.push_back(*step);
      return;
    }
    if (id >= store.clauses.size()) {
      throw InternalError("proof trace reached clause " + std::to_string(id) + " beyond the " +
                          std::to_string(store.clauses.size()) + " stored clauses");
    }
    // A clause reached without a recorded step enters the trace as an input step with its
    // formatted text and no parents.
    out.push_back(ProofStepValue{id, format_clause(*store.bank, store.clauses[id]), {}, "input"});
  });
  // Reversed so that the root, visited first, ends the trace.
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<std::uint64_t> proof_clause_ids(const ProofStore& store) {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, in_proof] : compute_proof_labels(store)) {
    if (in_proof) ids.push_back(id);
  }
  return ids;
}

std::vector<TrainingExampleValue> training_examples(const ProofStore& store) {
  std::vector<TrainingExampleValue> examples;
  const auto labels = compute_proof_labels(store);
  examples.reserve(labels.size());
  for (const auto& [id, in_proof] : labels) examples.push_back({id, static_cast<std::uint8_t>(in_proof ? 1 : 0)});
  return examples;
}

std::vector<std::pair<std::string, std::uint64_t>> proof_statistics(const ProofStore& store) {
  const auto labels = compute_proof_labels(store);
  const std::uint64_t total = labels.size();
  std::uint64_t in_proof = 0;
  for (const auto& label : labels) in_proof += label.second ? 1 : 0;
  std::vector<std::pair<std::string, std::uint64_t>> stats{
      {"total_clauses", total}, {"proof_clauses", in_proof}, {"non_proof_clauses", total - in_proof}};
  // Integer percentage, truncated: 3 proof clauses out of 8 give 37. Left out when there are no
  // labels, which includes the case of no empty clause, where all three counts are zero.
  if (total != 0) stats.emplace_back("proof_percentage", in_proof * 100 / total);
  return stats;
}

std::pair<std::vector<std::uint64_t>, std::string> clause_parents(const ProofStore& store, std::uint64_t id) {
  if (const ProofStepValue* step = find_step(store, id)) return {step->parent_ids, step->rule_name};
  return {{}, "input"};
}

}  // namespace kestrimund::python
