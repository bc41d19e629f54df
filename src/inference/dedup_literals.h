#pragma once

#include <vector>

#include "fol/clause.h"

namespace kestrimund {

// Drops repeated literals, keeping the first occurrence of each and the
// relative order. Literals are hash-consed handles, so equal literals are
// equal handles.
std::vector<Literal> dedup_literals(std::vector<Literal> literals);

}  // namespace kestrimund
