/*
 * Reads facts about the stored clauses for the Python side: lookup by id with a range check, a
 * search for the empty clause, a per-clause summary and store-wide counts. Every function only
 * reads the store. Clause ids are indices into store.clauses, so valid ids run from 0 to size
 * minus one.
 */
#include "python_bindings/clause_queries.h"

#include "fol/format.h"
#include "fol/term_queries.h"
#include "python_bindings/python_error.h"

namespace kestrimund::python {

const Clause& checked_clause(const ProofStore& store, std::uint64_t id) {
  if (id >= store.clauses.size()) raise_value_error("Invalid clause ID: " + std::to_string(id));
  return store.clauses[id];
}

// A clause with no literals denotes falsehood; one anywhere in the store makes this true.
bool contains_empty_clause(const ProofStore& store) {
  for (const Clause& clause : store.clauses) {
    if (clause.literals.empty()) return true;
  }
  return false;
}

ClauseInfoValue clause_info(const ProofStore& store, std::uint64_t id) {
  const Clause& clause = checked_clause(store, id);
  const TermBank& bank = *store.bank;
  ClauseInfoValue info;
  info.clause_id = id;
  info.clause_string = format_clause(bank, clause);
  info.num_literals = clause.literals.size();
  info.literal_strings = literal_texts(bank, clause);
  info.is_unit = clause.literals.size() == 1;
  std::size_t positive = 0;
  std::vector<TermId> atoms;
  atoms.reserve(clause.literals.size());
  for (const Literal& literal : clause.literals) {
    positive += literal.polarity ? 1 : 0;
    // Any literal whose predicate is the binary "=", whatever its arguments.
    const TermNode& atom = bank.node(literal.atom);
    if (atom.name == bank.equality_name() && atom.arity == 2) info.is_equality = true;
    atoms.push_back(literal.atom);
  }
  // Horn means at most one positive literal, so the empty clause and all-negative clauses count as
  // Horn.
  info.is_horn = positive <= 1;
  info.weight = clause_weight(bank, clause);
  const std::vector<NameId> variables = distinct_variable_names(bank, atoms);
  info.variables.reserve(variables.size());
  for (NameId name : variables) info.variables.emplace_back(bank.names().text(name));
  info.age = clause.age;
  info.role = std::string(role_name(clause.role));
  // Only clauses with the NegatedConjecture role are reported as goals.
  info.is_goal = clause.role == ClauseRole::NegatedConjecture;
  return info;
}

std::vector<std::pair<std::string, std::uint64_t>> store_statistics(const ProofStore& store) {
  std::uint64_t empty = 0;
  std::uint64_t unit = 0;
  // One pass counts both empty and unit clauses; the other entries come straight from container
  // sizes.
  for (const Clause& clause : store.clauses) {
    empty += clause.literals.empty() ? 1 : 0;
    unit += clause.literals.size() == 1 ? 1 : 0;
  }
  return {{"total", store.clauses.size()},
          {"processed", store.processed.size()},
          {"unprocessed", store.unprocessed.size()},
          {"empty_clauses", empty},
          {"unit_clauses", unit}};
}

}  // namespace kestrimund::python
