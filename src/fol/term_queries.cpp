#include "fol/term_queries.h"

#include <algorithm>

namespace kestrimund {

std::uint64_t symbols_in_terms(const TermBank& bank, std::span<const TermId> terms) {
  std::uint64_t total = 0;
  for (TermId t : terms) total += symbol_count(bank, t);
  return total;
}

namespace {

// Pre-order walk with an explicit stack, so deep terms cannot exhaust the
// thread's stack.
template <typename Visit>
void for_each_variable(const TermBank& bank, TermId root, Visit&& visit) {
  if (bank.is_ground(root)) return;
  std::vector<TermId> stack{root};
  while (!stack.empty()) {
    TermId t = stack.back();
    stack.pop_back();
    const TermNode& n = bank.node(t);
    if (n.ground) continue;
    if (n.kind == TermKind::Variable) {
      visit(t);
      continue;
    }
    for (std::uint32_t i = n.arity; i-- > 0;) stack.push_back(n.args[i]);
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
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  });
}

void VariableCounts::add(TermId variable, std::uint64_t count) {
  for (auto& entry : counts_) {
    if (entry.first == variable) {
      entry.second += count;
      return;
    }
  }
  counts_.emplace_back(variable, count);
}

std::uint64_t VariableCounts::count(TermId variable) const {
  for (const auto& entry : counts_) {
    if (entry.first == variable) return entry.second;
  }
  return 0;
}

bool VariableCounts::covered_by(const VariableCounts& other) const {
  for (const auto& [variable, count] : counts_) {
    if (other.count(variable) < count) return false;
  }
  return true;
}

void count_variables(const TermBank& bank, TermId t, VariableCounts& counts) {
  for_each_variable(bank, t, [&](TermId v) { counts.add(v); });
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
    if (u == variable) found = true;
    for (std::uint32_t i = 0; i < n.arity; ++i) stack.push_back(n.args[i]);
  }
  return found;
}

}  // namespace kestrimund
