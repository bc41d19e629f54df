/*
 * Renders atoms, formulas, literals and clauses as short strings for test expectations.
 * `formula_text` recurses over the formula's variant, `clause_text` builds on `literal_text`,
 * which builds on `atom_text`, and `clauses_text` joins clauses with spaces.
 */
#pragma once

// A compact rendering of formulas for test expectations:
//   And(p, Or(~q(X), a = b)), !X. p(X), ?Y. q(Y)
// Atoms without arguments print bare; Not prints as "~".

#include <string>

#include "fol/format.h"
#include "parser/formula.h"

namespace kestrimund::testing {

inline std::string atom_text(const TermBank& bank, AtomId atom) {
  // Equations print as "l = r", with no surrounding predicate name or parentheses.
  if (bank.is_equation(atom)) {
    auto args = bank.args(atom);
    return format_term(bank, args[0]) + " = " + format_term(bank, args[1]);
  }
  std::string out(bank.name_text(atom));
  auto args = bank.args(atom);
  if (!args.empty()) {
    out.push_back('(');
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i > 0) out.push_back(',');
      out += format_term(bank, args[i]);
    }
    out.push_back(')');
  }
  return out;
}

inline std::string formula_text(const TermBank& bank, const Formula& f) {
  // Any node that is not an atom, a negation or a binary is read as quantified through `std::get`.
  if (const auto* a = std::get_if<Formula::Atom>(&f.node)) return atom_text(bank, a->atom);
  if (const auto* n = std::get_if<Formula::Not>(&f.node)) return "~" + formula_text(bank, *n->operand);
  if (const auto* b = std::get_if<Formula::Binary>(&f.node)) {
    // The connective's name comes first, then both operands in parentheses, as in And(p, q).
    return std::string(connective_name(b->connective)) + "(" + formula_text(bank, *b->left) + ", " +
           formula_text(bank, *b->right) + ")";
  }
  const auto& q = std::get<Formula::Quantified>(f.node);
  // "!" stands for Forall and "?" for the other quantifier, followed by the bound variable's name
  // and ". ".
  return std::string(q.quantifier == Quantifier::Forall ? "!" : "?") + std::string(bank.names().text(q.variable)) +
         ". " + formula_text(bank, *q.body);
}

inline std::string literal_text(const TermBank& bank, const Literal& l) {
  // A false polarity adds the "~" prefix.
  return (l.polarity ? "" : "~") + atom_text(bank, l.atom);
}

// "[p(X), ~q]"
inline std::string clause_text(const TermBank& bank, const Clause& c) {
  std::string out = "[";
  for (std::size_t i = 0; i < c.literals.size(); ++i) {
    if (i > 0) out += ", ";
    out += literal_text(bank, c.literals[i]);
  }
  return out + "]";
}

// Clauses are separated by single spaces; an empty vector yields an empty string.
inline std::string clauses_text(const TermBank& bank, const std::vector<Clause>& clauses) {
  std::string out;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (i > 0) out += " ";
    out += clause_text(bank, clauses[i]);
  }
  return out;
}

}  // namespace kestrimund::testing
