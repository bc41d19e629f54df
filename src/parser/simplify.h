#pragma once

#include "fol/term.h"
#include "parser/formula.h"

namespace kestrimund {

// Folds "$true" and "$false" through every connective and quantifier and
// decides equalities between two distinct objects. The result is a truth
// constant or free of them, except Not($false) from an equivalence of two
// false operands and Not($true) from an exclusive or of two true ones.
Formula simplify_formula(TermBank& bank, Formula formula);

}  // namespace kestrimund
