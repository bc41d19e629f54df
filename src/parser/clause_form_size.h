#pragma once

#include <cstdint>

#include "parser/formula.h"

namespace kestrimund {

// How many clauses, and literals in all of them, distribution builds from a
// formula; counts past 2^64 - 1 stay there.
struct ClauseFormSize {
  std::uint64_t clauses = 0;
  std::uint64_t literals = 0;
};

// The size of the clause form of `formula` (negation normal form, Skolem
// terms and distribution, before truth constants are evaluated), computed
// in one pass over the formula as it stands: an equivalence that would
// double its operands in negation normal form is counted, not built, so
// the answer comes in linear time however large the clause form.
ClauseFormSize clause_form_size(const Formula& formula);

}  // namespace kestrimund
