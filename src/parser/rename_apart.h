#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "fol/substitution.h"
#include "fol/term.h"
#include "parser/formula.h"

namespace kestrimund {

// The variables free in `formula`, each once, in order of first occurrence
// (left to right).
std::vector<NameId> free_variables(const TermBank& bank, const Formula& formula);

// Every variable name of the formula, bound or free, and every quantified one.
void collect_names(const TermBank& bank, const Formula& formula, std::unordered_set<NameId>& names);

// Gives every quantifier a fresh name "V{n}" that occurs nowhere in the
// formula, distinct from the other quantifiers' names, and renames the bound
// occurrences to match. Free variables keep their names.
Formula rename_apart(TermBank& bank, Formula formula);

// The same with the numbering at `counter` and with the mappings in
// `renaming` (old variable name to new variable) in force outside every
// quantifier of the formula; quantifiers inside hide them. Fresh names are
// tested against `used` only. Linear in the size of the formula, on explicit
// stacks rather than the call stack.
Formula rename_bound_variables(TermBank& bank, Formula formula, std::uint64_t& counter,
                               const VariableNameMap& renaming, const std::unordered_set<NameId>& used);

// Wraps `formula` in one Forall per name, the first name outermost.
Formula universal_closure(Formula formula, const std::vector<NameId>& names);

}  // namespace kestrimund
