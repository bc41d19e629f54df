#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fol/term.h"

namespace kestrimund {

// 1 for a variable or constant, 1 plus the counts of the arguments for a
// function (f(X,g(a)) counts 4).
inline std::uint64_t symbol_count(const TermBank& bank, TermId t) { return bank.node(t).symbol_count; }
// The sum of symbol_count over a list of terms (0 for none): a literal's
// weight is 1 plus this over its atom's arguments.
std::uint64_t symbols_in_terms(const TermBank& bank, std::span<const TermId> terms);

// The memory estimate of a term: name bytes, 56 bytes per argument slot,
// recursively. A fixed model, not the bank's real footprint.
inline std::uint64_t heap_size(const TermBank& bank, TermId t) { return bank.node(t).heap_bytes; }

// Every variable occurrence, left to right in pre-order, with repeats.
std::vector<TermId> term_variables(const TermBank& bank, TermId t);

// Adds the variables of `t` not yet in `names`, in order of first occurrence.
void collect_variable_names(const TermBank& bank, TermId t, std::vector<NameId>& names);

// The names of the variables of `terms`, each once, in order of first
// occurrence; linear in the symbols, however many distinct variables.
std::vector<NameId> distinct_variable_names(const TermBank& bank, std::span<const TermId> terms);

// Per-variable counters, small and flat: terms rarely have more than a
// handful of variables, so the first few live inline (written before they
// are read, never initialised in bulk) and counting allocates nothing.
template <typename Count>
class VariableTally {
 public:
  struct Entry {
    std::uint32_t variable;  // TermId index
    Count count;
  };

  void add(TermId variable, Count delta) {
    const std::uint32_t index = variable.index;
    if (size_ <= kInline) {
      for (std::size_t i = 0; i < size_; ++i) {
        if (inline_[i].variable == index) {
          inline_[i].count += delta;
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
          entry.count += delta;
          return;
        }
      }
    }
    overflow_.push_back(Entry{index, delta});
    ++size_;
  }
  Count count(TermId variable) const {
    for (const Entry& entry : entries()) {
      if (entry.variable == variable.index) return entry.count;
    }
    return 0;
  }
  std::span<const Entry> entries() const {
    return size_ <= kInline ? std::span<const Entry>(inline_, size_) : std::span<const Entry>(overflow_);
  }
  bool empty() const { return size_ == 0; }
  void clear() {
    size_ = 0;
    overflow_.clear();
  }

 private:
  static constexpr std::size_t kInline = 16;
  Entry inline_[kInline];
  std::vector<Entry> overflow_;  // all entries, once there are more than kInline
  std::size_t size_ = 0;
};

// Occurrence counts of variables.
class VariableCounts {
 public:
  void add(TermId variable, std::uint64_t count = 1) { tally_.add(variable, count); }
  std::uint64_t count(TermId variable) const { return tally_.count(variable); }
  // Every variable counted here occurs in `other` at least as often.
  bool covered_by(const VariableCounts& other) const;
  bool empty() const { return tally_.empty(); }
  void clear() { tally_.clear(); }

 private:
  VariableTally<std::uint64_t> tally_;
};

// Adds one to the count of each variable occurrence of `t` (arguments only,
// when `t` is an atom).
void count_variables(const TermBank& bank, TermId t, VariableCounts& counts);

// Signed occurrence counts of variables: one walk per term decides whether
// each variable occurs in one term at least as often as in another.
class VariableBalance {
 public:
  void add(TermId variable, std::int64_t delta) { tally_.add(variable, delta); }
  bool none_negative() const;
  bool none_positive() const;

 private:
  VariableTally<std::int64_t> tally_;
};

// Adds `delta` to the balance of each variable occurrence of `t`.
void balance_variables(const TermBank& bank, TermId t, std::int64_t delta, VariableBalance& balance);

// True when a variable named `variable` occurs anywhere in `t`.
bool occurs_in(const TermBank& bank, TermId variable, TermId t);

}  // namespace kestrimund
