#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fol/clause.h"
#include "fol/result.h"
#include "parser/cnf_context.h"
#include "parser/formula.h"

namespace kestrimund {

inline constexpr const char* kCnfTimeoutMessage = "CNF conversion timed out";

// The most literals the clause form of one load's formulas may hold. A few
// hundred bytes of nested equivalences have a clause form beyond any memory;
// the largest forms of real problems hold a few million literals (about 25
// bytes each while loading).
inline constexpr std::uint64_t kMaxConvertedLiterals = 10'000'000;

// "CNF conversion too large (over 10000000 literals)".
std::string cnf_too_large_message();

// The clauses of one formula, all with `role`: simplification, definitional
// naming, renaming apart, negation normal form, skolemisation, stripping of
// universals, distribution. Fails with cnf_too_large_message() when the
// clause form would hold more than `max_literals` literals (found before it
// is built), and with kCnfTimeoutMessage when the deadline passes after
// simplification. Skolem symbols and definition predicates come from
// `symbols`, shared by every formula of one load.
Result<std::vector<Clause>> formula_to_clauses(TermBank& bank, Formula formula, ClauseRole role,
                                               const LoadDeadline& deadline, FreshSymbols& symbols,
                                               std::uint64_t max_literals = kMaxConvertedLiterals);

// Drops the universal quantifiers of a skolemised formula.
Formula strip_universal_quantifiers(Formula formula);

// Multiplies an And/Or formula over literals out into clauses. Nothing is
// merged or removed here. Fails with kCnfTimeoutMessage once the context's
// deadline passes.
Result<std::vector<Clause>> distribute_clauses(CnfContext& context, Formula formula);

// Evaluates the truth constants left in distributed clauses: a clause with a
// true literal ($true, ~$false) is dropped, false literals ($false, ~$true)
// are removed.
std::vector<Clause> evaluate_truth_constants(const TermBank& bank, std::vector<Clause> clauses);

}  // namespace kestrimund
