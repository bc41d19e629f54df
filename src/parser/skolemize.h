#pragma once

#include <optional>

#include "parser/cnf_context.h"
#include "parser/formula.h"

namespace kestrimund {

// Replaces every existential variable of a formula in negation normal form
// (bound names all distinct) by a Skolem term over the universal variables
// in scope, outermost first. Universal quantifiers stay. One pass: the Skolem
// terms of the existentials in scope are kept by name, and each atom is
// substituted once when it is reached. Nullopt once the context's deadline
// passes.
std::optional<Formula> skolemize_before_deadline(CnfContext& context, Formula formula);
// The same, whatever the time.
Formula skolemize(CnfContext& context, Formula formula);

// The formula with every free occurrence of `variable` replaced by
// `replacement`; a quantifier binding `variable` hides its body. Nullopt once
// `deadline` passes.
std::optional<Formula> substitute_variable(TermBank& bank, Formula formula, NameId variable, TermId replacement,
                                           const LoadDeadline& deadline);

}  // namespace kestrimund
