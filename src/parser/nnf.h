#pragma once

#include "parser/formula.h"

namespace kestrimund {

// Negation normal form: only atoms, negated atoms, And, Or and quantifiers.
// Works on an explicit stack, so the depth of the formula costs no stack.
Formula to_nnf(Formula formula);

}  // namespace kestrimund
