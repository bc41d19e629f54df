#include "fol/term_queries.h"

#include "fol/small_stack.h"

#include <algorithm>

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
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  });
}

void VariableCounts::add(TermId variable, std::uint64_t count) {
  if (size_ <= kInline) {
    for (std::size_t i = 0; i < size_; ++i) {
      if (inline_[i].first == variable) {
        inline_[i].second += count;
        return;
      }
    }
    if (size_ < kInline) {
      inline_[size_++] = {variable, count};
      return;
    }
    overflow_.assign(inline_.begin(), inline_.end());
  } else {
    for (Entry& entry : overflow_) {
      if (entry.first == variable) {
        entry.second += count;
        return;
      }
    }
  }
  overflow_.emplace_back(variable, count);
  ++size_;
}

std::uint64_t VariableCounts::count(TermId variable) const {
  for (const Entry& entry : entries()) {
    if (entry.first == variable) return entry.second;
  }
  return 0;
}

bool VariableCounts::covered_by(const VariableCounts& other) const {
  for (const auto& [variable, count] : entries()) {
    if (other.count(variable) < count) return false;
  }
  return true;
}

void count_variables(const TermBank& bank, TermId t, VariableCounts& counts) {
  for_each_variable(bank, t, [&](TermId v) { counts.add(v); });
}

void VariableBalance::add(TermId variable, std::int64_t delta) {
  const std::uint32_t index = variable.index;
  if (size_ <= kInline) {
    for (std::size_t i = 0; i < size_; ++i) {
      if (inline_[i].variable == index) {
        inline_[i].delta += delta;
        return;
      }
    }
    if (size_ < kInline) {
      inline_[size_++] = Entry{index, delta};
      return;
    }
    overflow_.assign(inline_, inline_ + kInline);
  } else {
    for (Entry& entry : overflow_) {
      if (entry.variable == index) {
        entry.delta += delta;
        return;
      }
    }
  }
  overflow_.push_back(Entry{index, delta});
  ++size_;
}

bool VariableBalance::none_negative() const {
  for (const Entry& entry : entries()) {
    if (entry.delta < 0) return false;
  }
  return true;
}

bool VariableBalance::none_positive() const {
  for (const Entry& entry : entries()) {
    if (entry.delta > 0) return false;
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
    if (u == variable) found = true;
    for (std::uint32_t i = 0; i < n.arity; ++i) stack.push_back(n.args[i]);
  }
  return found;
}

}  // namespace kestrimund
