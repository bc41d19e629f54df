#pragma once

#include <cstdint>
#include <vector>

#include "parser/cnf_context.h"
#include "parser/formula.h"

namespace kestrimund {

// How an occurrence is used: negated an odd number of times, or inside an
// operand of an equivalence or exclusive or (Both).
enum class Polarity : std::uint8_t { Positive = 0, Negative = 1, Both = 2 };

Polarity flip(Polarity p);

// Replaces every equivalence and exclusive or whose operands contain a
// quantifier by a fresh definition atom over the operands' free variables,
// appending the defining formulas to `definitions` in creation order.
Formula name_equivalences(CnfContext& context, Formula formula, Polarity polarity,
                          std::vector<Formula>& definitions);

// The definition atom for left <=> right, with its defining formulas.
Formula define_equivalence(CnfContext& context, Formula left, Formula right, Polarity polarity,
                           std::vector<Formula>& definitions);

bool contains_quantifier(const Formula& formula);

}  // namespace kestrimund
