#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fol/clause.h"
#include "fol/term.h"

namespace kestrimund {

// Atoms written out in preorder, one cell per node, for the exact
// subsumption tests. Matching a pattern against an instance then walks two
// arrays instead of looking up nodes in the bank, skips a ground subterm of
// the pattern by one comparison, and a pattern variable is a slot (its
// number in order of first occurrence in its clause) instead of an entry to
// search for in a list of bindings.
struct FlatCell {
  TermId term;         // the subterm starting here
  std::uint32_t size;  // cells of the subterm: its next sibling is this far on
  std::uint32_t head;  // the name, or the slot of a variable of a pattern clause
  std::uint32_t info;  // arity and kind (0 for a variable), and kGroundBit

  static constexpr std::uint32_t kGroundBit = 0x80000000u;
  bool ground() const { return (info & kGroundBit) != 0; }
  bool variable() const { return (info & ~kGroundBit) == 0; }
};

// A flattened clause: literal i is cells [starts[i], starts[i + 1]).
struct FlatClauseView {
  std::span<const FlatCell> cells;
  std::span<const std::uint32_t> starts;
  std::span<const TermId> variables;  // by slot

  std::span<const FlatCell> literal(std::size_t i) const { return cells.subspan(starts[i], starts[i + 1] - starts[i]); }
};

// Whole clauses flattened one after the other into shared pools, with their
// variables numbered, to serve as patterns and as instances.
class FlatClauses {
 public:
  struct Ref {
    std::uint64_t cells = 0;
    std::uint64_t starts = 0;
    std::uint64_t variables = 0;
    std::uint32_t literal_count = 0;
    std::uint32_t variable_count = 0;
  };

  Ref add(const TermBank& bank, std::span<const Literal> literals);
  // Valid until the next add or clear.
  FlatClauseView view(const Ref& ref) const {
    return {{cells_.data() + ref.cells, starts_[ref.starts + ref.literal_count]},
            {starts_.data() + ref.starts, ref.literal_count + std::size_t{1}},
            {variables_.data() + ref.variables, ref.variable_count}};
  }
  void clear();

 private:
  std::vector<FlatCell> cells_;
  std::vector<std::uint32_t> starts_;
  std::vector<TermId> variables_;
  std::vector<TermId> stack_;
};

// The literals of a clause tested as an instance, each flattened when a test
// first reaches it: most tests stop at the first literals.
class LazyFlatLiterals {
 public:
  void reset(const TermBank& bank, std::span<const Literal> literals);
  std::span<const FlatCell> literal(std::size_t i) {
    if (begin_[i] == kNotYet) flatten(i);
    return {cells_.data() + begin_[i], cells_.data() + end_[i]};
  }

 private:
  static constexpr std::uint32_t kNotYet = static_cast<std::uint32_t>(-1);
  void flatten(std::size_t i);

  const TermBank* bank_ = nullptr;
  std::span<const Literal> literals_;
  std::vector<std::uint32_t> begin_;
  std::vector<std::uint32_t> end_;
  std::vector<FlatCell> cells_;
  std::vector<TermId> stack_;
};

// Pattern variable slots bound by a test, with a trail to take bindings back.
struct SlotBindings {
  std::vector<TermId> value;         // by slot; invalid when unbound
  std::vector<std::uint32_t> trail;  // slots in binding order

  void reset(std::size_t slots) {
    // Unbound slots are invalid already, and the trail lists the bound ones.
    if (value.size() < slots) value.resize(slots);
    undo(0);
  }
  std::size_t mark() const { return trail.size(); }
  void undo(std::size_t mark) {
    while (trail.size() > mark) {
      value[trail.back()] = TermId{};
      trail.pop_back();
    }
  }
};

// One-way matching of a flattened pattern literal against a flattened
// literal, binding slots of the pattern's clause: the answer and bindings of
// matching the two atoms. On failure the caller undoes to its mark.
[[gnu::always_inline]] inline bool match_flat(const FlatCell* p, const FlatCell* const end, const FlatCell* q,
                                              SlotBindings& bindings) {
  while (p != end) {
    if (p->variable()) {
      TermId& bound = bindings.value[p->head];
      if (bound.valid()) {
        if (bound != q->term) return false;
      } else {
        bound = q->term;
        bindings.trail.push_back(p->head);
      }
      ++p;
      q += q->size;
    } else if (p->ground()) {
      if (p->term != q->term) return false;
      p += p->size;
      q += q->size;
    } else {
      if (p->head != q->head || ((p->info ^ q->info) & ~FlatCell::kGroundBit) != 0) return false;
      ++p;
      ++q;
    }
  }
  return true;
}

inline bool match_flat(std::span<const FlatCell> pattern, std::span<const FlatCell> literal, SlotBindings& bindings) {
  return match_flat(pattern.data(), pattern.data() + pattern.size(), literal.data(), bindings);
}

// The same for two literals whose atoms are known to have the same
// predicate and arity (their shapes' literal keys are equal): only the
// arguments are walked.
inline bool match_flat_arguments(std::span<const FlatCell> pattern, std::span<const FlatCell> literal,
                                 SlotBindings& bindings) {
  if (pattern.front().ground()) return pattern.front().term == literal.front().term;
  return match_flat(pattern.data() + 1, pattern.data() + pattern.size(), literal.data() + 1, bindings);
}

// No variable of `literal` is a variable of the pattern clause (`variables`
// by slot) bound to anything but itself: applying the bindings leaves the
// literal unchanged.
bool fixed_by(std::span<const FlatCell> literal, std::span<const TermId> variables, const SlotBindings& bindings);

}  // namespace kestrimund
