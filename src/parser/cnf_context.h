#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fol/clause.h"
#include "fol/term.h"
#include "parser/deadline.h"

namespace kestrimund {

// Numbers the Skolem symbols "sk{n}" and definition predicates "def{n}" of a
// whole problem load. Numbering restarted for every formula would give two
// formulas the same symbol for different objects; a number whose name the
// bank already knows (a symbol of the problem, or of an earlier load into the
// same bank) is skipped for the same reason.
class FreshSymbols {
 public:
  NameId next_skolem(TermBank& bank) { return next(bank, "sk", skolem_counter_); }
  NameId next_definition(TermBank& bank) { return next(bank, "def", definition_counter_); }
  std::uint64_t skolem_counter() const { return skolem_counter_; }
  std::uint64_t definition_counter() const { return definition_counter_; }

 private:
  static NameId next(TermBank& bank, const char* prefix, std::uint64_t& counter) {
    while (true) {
      std::string candidate = prefix + std::to_string(counter++);
      if (bank.names().find(candidate) == NameTable::kUnknown) return bank.intern(candidate);
    }
  }
  std::uint64_t skolem_counter_ = 0;
  std::uint64_t definition_counter_ = 0;
};

// The state of converting one formula into clauses.
struct CnfContext {
  TermBank& bank;
  FreshSymbols& symbols;
  LoadDeadline deadline;
  ClauseRole role = ClauseRole::Axiom;
  std::vector<NameId> universals;  // universal variables in scope, outermost first
};

}  // namespace kestrimund
