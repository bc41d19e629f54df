#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "fol/clause.h"
#include "fol/result.h"
#include "parser/cnf_context.h"
#include "parser/formula.h"

namespace kestrimund {

inline constexpr const char* kCnfTimeoutMessage = "CNF conversion timed out";

// The clauses of one formula, all with `role`: simplification, definitional
// naming, renaming apart, negation normal form, skolemisation, stripping of
// universals, distribution. Fails (with kCnfTimeoutMessage) only when the
// deadline passes during distribution. Skolem symbols and definition
// predicates come from `symbols`, shared by every formula of one load.
Result<std::vector<Clause>> formula_to_clauses(TermBank& bank, Formula formula, ClauseRole role,
                                               std::optional<std::chrono::steady_clock::time_point> deadline,
                                               FreshSymbols& symbols);

// Drops the universal quantifiers of a skolemised formula.
Formula strip_universal_quantifiers(Formula formula);

// Multiplies an And/Or formula over literals out into clauses. Nothing is
// merged or removed here.
Result<std::vector<Clause>> distribute_clauses(CnfContext& context, Formula formula);

// Evaluates the truth constants left in distributed clauses: a clause with a
// true literal ($true, ~$false) is dropped, false literals ($false, ~$true)
// are removed.
std::vector<Clause> evaluate_truth_constants(const TermBank& bank, std::vector<Clause> clauses);

}  // namespace kestrimund
