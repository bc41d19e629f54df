#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <unordered_set>
#include <vector>

#include "fol/clause.h"
#include "fol/keys.h"
#include "selection/literal_selector.h"
#include "python_bindings/values.h"

namespace kestrimund::python {

// Hashing of clause ids with a key drawn for each set, so that nothing
// comes to depend on one iteration order of the processed set.
class KeyedIdHash {
 public:
  KeyedIdHash() : key_(std::random_device()() * kGoldenRatio64 ^ std::random_device()()) {}
  std::size_t operator()(std::uint64_t id) const noexcept { return static_cast<std::size_t>(hash_mix(id ^ key_)); }

 private:
  std::uint64_t key_;
};

using ClauseIdSet = std::unordered_set<std::uint64_t, KeyedIdHash>;

// The content of a ProofState: the clause list (a clause's id is its
// position), the queue of unprocessed ids, the processed set, the proof
// steps and the literal selector of manual stepping. The store owns the
// bank its clauses live in; a saturation run borrows it.
struct ProofStore {
  ProofStore() : bank(std::make_unique<TermBank>()), literal_selector(std::make_unique<SelectAll>()) {}

  std::unique_ptr<TermBank> bank;
  std::vector<Clause> clauses;
  std::deque<std::uint64_t> unprocessed;
  std::vector<ProofStepValue> proof_steps;
  ClauseIdSet processed;
  std::unique_ptr<LiteralSelector> literal_selector;
};

// Appends input clauses: ids continue from the current length, each id is
// queued at the back. All or nothing: running out of memory (bad_alloc)
// leaves the store as it was.
void append_input_clauses(ProofStore& store, std::vector<Clause> clauses);

}  // namespace kestrimund::python
