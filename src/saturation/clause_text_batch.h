#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fol/clause.h"

namespace kestrimund {

// Formats every clause whose text is still empty, each exactly as
// format_clause would. Clauses of one run share most of their large
// subterms (a chain of rewrites changes one position at a time), so the
// text of each large subterm, once written, is copied from where it was
// written instead of being walked again.
void format_missing_texts(const TermBank& bank, const std::vector<Clause>& clauses, std::deque<std::string>& texts);

}  // namespace kestrimund
