#pragma once

#include "fol/clause.h"

namespace kestrimund {

// Swaps the sides of every equality (either polarity) whose left side is
// smaller than its right side in the Knuth-Bendix ordering.
void orient_equalities(TermBank& bank, Clause& clause);

}  // namespace kestrimund
