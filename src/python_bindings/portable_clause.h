#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fol/clause.h"

namespace kestrimund::python {

// A clause written out of its TermBank: every atom as its nodes in
// pre-order. An InferenceResult carries its conclusion this way, so that it
// stays meaningful after its store is gone and can be taken into any store.
struct PortableNode {
  TermKind kind;
  std::uint32_t arity;
  std::string name;
};

struct PortableLiteral {
  bool polarity;
  std::vector<PortableNode> atom;
};

struct PortableClause {
  std::vector<PortableLiteral> literals;
  std::uint64_t age = 0;
  ClauseRole role = ClauseRole::Axiom;
};

PortableClause export_clause(const TermBank& bank, const Clause& clause);
// Interns the clause's terms into `bank`; the result has no id.
Clause import_clause(TermBank& bank, const PortableClause& clause);

}  // namespace kestrimund::python
