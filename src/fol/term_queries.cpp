/*
 * Reads terms held in a TermBank: symbol totals, variable occurrences, distinct variable names,
 * per-variable counts and signed balances, and whether one term id appears inside another. The
 * variable queries share one walk that never enters a subterm marked ground; count_variables and
 * balance_variables fill caller-owned tallies that VariableCounts and VariableBalance then read.
 */
#include "fol/term_queries.h"

#include "fol/small_stack.h"

#include <algorithm>
#include <unordered_set>

namespace kestrimund {

std::uint64_t symbols_in_terms(const TermBank& bank, std::span<const TermId> terms) {
  std::uint64_t total = 0;
  for (TermId t : terms) total += symbol_count(bank, t);
  return total;
}

namespace {

// Pre-order walk with an explicit stack, so deep terms cannot exhaust the
// thread's stack; the stack starts inline, so shallow terms allocate nothing.
template <typename Visit>
void for_each_variable(const TermBank& bank, TermId root, Visit&& visit) {
  if (bank.is_ground(root)) return;
  SmallStack<TermId, 64> stack;
  stack.push(root);
  while (!stack.empty()) {
    const TermId t = stack.pop();
    const TermNode& n = bank.node(t);
    if (n.ground) continue;
    if (n.kind == TermKind::Variable) {
      visit(t);
      continue;
    }
    // Pushing arguments last to first pops the first one next, so f(X,g(a),Y) visits X, skips the
    // ground g(a), then visits Y.
    for (std::uint32_t i = n.arity; i-- > 0;) stack.push(n.args[i]);
  }
}

}  // namespace

std::vector<TermId> term_variables(const TermBank& bank, TermId t) {
  std::vector<TermId> result;
  for_each_variable(bank, t, [&](TermId v) { result.push_back(v); });
  return result;
}

void collect_variable_names(const TermBank& bank, TermId t, std::vector<NameId>& names) {
  for_each_variable(bank, t, [&](TermId v) {
    NameId name = bank.name(v);
    // A linear scan over names, so names the caller passed in are never added again and the cost
    // grows with the names already held.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  });
}

std::vector<NameId> distinct_variable_names(const TermBank& bank, std::span<const TermId> terms) {
  // A few names are checked by a scan; past that a set keeps every further
  // check constant.
  constexpr std::size_t kScanned = 16;
  std::vector<NameId> names;
  std::unordered_set<NameId> seen;
  for (const TermId t : terms) {
    for_each_variable(bank, t, [&](TermId v) {
      const NameId name = bank.name(v);
      if (names.size() >= kScanned) {
        if (seen.insert(name).second) names.push_back(name);
        return;
      }
      if (std::find(names.begin(), names.end(), name) != names.end()) return;
      names.push_back(name);
      // The sixteenth distinct name seeds the set with all sixteen; from the seventeenth check on,
      // only the set is consulted.
      if (names.size() == kScanned) seen.insert(names.begin(), names.end());
    });
  }
  return names;
}

bool VariableCounts::covered_by(const VariableCounts& other) const {
  for (const auto& entry : tally_.entries()) {
    // A variable absent from other counts 0 there and fails; an empty tally is covered by
    // anything.
    if (other.count(TermId{entry.variable}) < entry.count) return false;
  }
  return true;
}

void count_variables(const TermBank& bank, TermId t, VariableCounts& counts) {
  for_each_variable(bank, t, [&](TermId v) { counts.add(v); });
}

// With +1 for one term and -1 for another, X twice in the first and once in the second leaves 1;
// an empty balance passes both tests.
bool VariableBalance::none_negative() const {
  for (const auto& entry : tally_.entries()) {
    if (entry.count < 0) return false;
  }
  return true;
}

bool VariableBalance::none_positive() const {
  for (const auto& entry : tally_.entries()) {
    if (entry.count > 0) return false;
  }
  return true;
}

void balance_variables(const TermBank& bank, TermId t, std::int64_t delta, VariableBalance& balance) {
  for_each_variable(bank, t, [&](TermId v) { balance.add(v, delta); });
}

bool occurs_in(const TermBank& bank, TermId variable, TermId t) {
  bool found = false;
  if (bank.is_ground(t)) return false;
  std::vector<TermId> stack{t};
  while (!stack.empty() && !found) {
    TermId u = stack.back();
    stack.pop_back();
    const TermNode& n = bank.node(u);
    if (n.ground) continue;
    // Any subterm, not only a variable node, ends the search when its id equals variable; ground
    // subterms were skipped just before.
    if (u == variable) found = true;
    for (std::uint32_t i = 0; i < n.arity; ++i) stack.push_back(n.args[i]);
  }
  return found;
}

}  // namespace kestrimund
