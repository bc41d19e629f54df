/*
 * Flattens atoms into preorder cell arrays for the subsumption tests. FlatClauses packs whole
 * clauses into shared pools and numbers their variables by first occurrence. LazyFlatLiterals
 * flattens an instance's literals one at a time when first asked for, and fixed_by checks a
 * flattened literal against a pattern's slot bindings. Every count is checked to fit in 32 bits.
 */
#include "saturation/flat_clause.h"

#include <algorithm>
#include <limits>
#include <string>

#include "fol/internal_error.h"

namespace kestrimund {

namespace {

// The arity is shifted left by two in info and must stay clear of kGroundBit.
constexpr std::uint32_t kArityLimit = 1u << 28;

[[noreturn, gnu::noinline]] void too_many(std::uint64_t value) {
  throw InternalError("flat clause: " + std::to_string(value) + " cells are too many");
}

inline std::uint32_t checked_count(std::uint64_t value) {
  // The all-ones value is rejected too, which keeps it free for kNotYet.
  if (value >= std::numeric_limits<std::uint32_t>::max()) [[unlikely]] too_many(value);
  return static_cast<std::uint32_t>(value);
}

// Appends the cells of `atom` in preorder; `slot_of` numbers a variable.
template <typename SlotOf>
void append_cells(const TermBank& bank, TermId atom, std::vector<FlatCell>& cells, std::vector<TermId>& stack,
                  SlotOf&& slot_of) {
  stack.assign(1, atom);
  while (!stack.empty()) {
    const TermId t = stack.back();
    stack.pop_back();
    const TermNode& n = bank.node(t);
    // size is the subterm's symbol count, which lets matching skip a whole subterm with q +=
    // q->size.
    FlatCell cell{t, checked_count(n.symbol_count), n.name, 0};
    if (n.kind == TermKind::Variable) {
      // A variable's info stays 0, which is what variable() tests.
      cell.head = slot_of(t);
    } else {
      if (n.arity >= kArityLimit) throw InternalError("flat clause: arity " + std::to_string(n.arity) + " too large");
      cell.info = (n.arity << 2) | static_cast<std::uint32_t>(n.kind);
      if (n.ground) cell.info |= FlatCell::kGroundBit;
      for (std::uint32_t i = n.arity; i-- > 0;) stack.push_back(n.args[i]);
    }
    cells.push_back(cell);
  }
}

}  // namespace

FlatClauses::Ref FlatClauses::add(const TermBank& bank, std::span<const Literal> literals) {
  Ref ref{cells_.size(), starts_.size(), variables_.size(), checked_count(literals.size()), 0};
  // Searches only this clause's variables, so a slot is the index of the variable's first
  // occurrence: P(x, y, x) gives slots 0, 1 and 0.
  const auto slot_of = [&](TermId v) {
    const auto first = variables_.begin() + static_cast<std::ptrdiff_t>(ref.variables);
    const auto at = std::find(first, variables_.end(), v);
    const auto slot = static_cast<std::uint32_t>(at - first);
    if (at == variables_.end()) variables_.push_back(v);
    return slot;
  };
  for (const Literal& literal : literals) {
    // Offsets are relative to the clause's first cell, and the final entry closes the last
    // literal, so literal_count + 1 entries follow, as view reads them.
    starts_.push_back(checked_count(cells_.size() - ref.cells));
    append_cells(bank, literal.atom, cells_, stack_, slot_of);
  }
  starts_.push_back(checked_count(cells_.size() - ref.cells));
  ref.variable_count = checked_count(variables_.size() - ref.variables);
  return ref;
}

void FlatClauses::clear() {
  cells_.clear();
  starts_.clear();
  variables_.clear();
}

void LazyFlatLiterals::reset(const TermBank& bank, std::span<const Literal> literals) {
  bank_ = &bank;
  literals_ = literals;
  // Each literal starts out unflattened, and cells of the previous clause are dropped.
  begin_.assign(literals.size(), kNotYet);
  end_.assign(literals.size(), kNotYet);
  cells_.clear();
}

void LazyFlatLiterals::flatten(std::size_t i) {
  begin_[i] = checked_count(cells_.size());
  // An instance's variables are never bound: they need no slot.
  append_cells(*bank_, literals_[i].atom, cells_, stack_, [](TermId) { return 0u; });
  end_[i] = checked_count(cells_.size());
}

// Ground subterms are skipped whole. A variable cell that is not a pattern variable is left alone.
// For a pattern variable found in slot 1, a binding to itself keeps the literal fixed, while a
// binding to a makes the answer false.
bool fixed_by(std::span<const FlatCell> literal, std::span<const TermId> variables, const SlotBindings& bindings) {
  const FlatCell* const end = literal.data() + literal.size();
  for (const FlatCell* cell = literal.data(); cell != end;) {
    if (cell->ground()) {
      cell += cell->size;
      continue;
    }
    if (cell->variable()) {
      for (std::size_t slot = 0; slot < variables.size(); ++slot) {
        if (variables[slot] != cell->term) continue;
        const TermId bound = bindings.value[slot];
        if (bound.valid() && bound != cell->term) return false;
        break;
      }
    }
    ++cell;
  }
  return true;
}

}  // namespace kestrimund
