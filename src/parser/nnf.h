#pragma once

#include <optional>

#include "parser/deadline.h"
#include "parser/formula.h"

namespace kestrimund {

// Negation normal form: only atoms, negated atoms, And, Or and quantifiers.
// Works on an explicit stack, so the depth of the formula costs no stack.
// Nullopt once `deadline` passes.
std::optional<Formula> to_nnf(Formula formula, const LoadDeadline& deadline);
Formula to_nnf(Formula formula);

}  // namespace kestrimund
