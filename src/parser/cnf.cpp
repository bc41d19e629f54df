// The clause productions of TptpGrammar (cnf statements) and the evaluation
// of truth constants and distinct objects in a read clause.
#include "parser/tptp_grammar.h"

namespace kestrimund {

// Tries a parenthesized clause first and falls back to cnf_disjunction on the untouched input if
// the brackets do not close around a full clause. The nested attempt runs only when enter()
// succeeds, and leave() follows it whatever it returned.
std::optional<Clause> TptpGrammar::cnf_clause(std::string_view& in) {
  std::string_view rest = in;
  if (character(rest, '(')) {
    if (enter(rest)) {
      whitespace(rest);
      auto inner = cnf_clause(rest);
      leave();
      if (inner) {
        whitespace(rest);
        if (character(rest, ')')) {
          in = rest;
          return inner;
        }
      }
    }
  }
  return cnf_disjunction(in);
}

// At least one literal is required. Each further literal is taken only together with its leading
// '|', and rest advances only after that literal parses, so a dangling '|' is left unread.
std::optional<Clause> TptpGrammar::cnf_disjunction(std::string_view& in) {
  std::string_view rest = in;
  auto first = cnf_literal(rest);
  if (!first) return std::nullopt;
  std::vector<Literal> literals{*first};
  while (true) {
    std::string_view next = rest;
    whitespace(next);
    if (!character(next, '|')) break;
    whitespace(next);
    auto literal = cnf_literal(next);
    if (!literal) break;
    literals.push_back(*literal);
    rest = next;
  }
  in = rest;
  return evaluate_cnf_literals(std::move(literals));
}

// A literal that is true as written makes the clause the single literal
// $true; literals false as written are dropped. The negative truth constants
// count like the positive ones: ~$false is true, ~$true is false.
Clause TptpGrammar::evaluate_cnf_literals(std::vector<Literal> literals) {
  Clause clause;
  // The first true literal ends the loop, and no literals are dropped then, since the whole clause
  // reduces to $true.
  for (const Literal& literal : literals) {
    NameId name = bank_.name(literal.atom);
    bool is_true = (literal.polarity && name == true_name_) || (!literal.polarity && name == false_name_) ||
                   distinct_object_truth(bank_, literal) == true;
    if (is_true) {
      clause.literals = {Literal{true_atom_, true}};
      return clause;
    }
  }
  clause.literals = drop_false_literals(bank_, std::move(literals));
  return clause;
}

// Order matters: the truth constants are tried before a general atom, and the three negated forms
// each restart from the same point after the whitespace. `return in = rest, l` commits the
// consumed input before returning.
std::optional<Literal> TptpGrammar::cnf_literal(std::string_view& in) {
  std::string_view start = in;
  whitespace(start);
  std::string_view rest = start;
  if (auto l = true_literal(rest)) return in = rest, l;
  if (auto l = false_literal(rest)) return in = rest, l;
  for (int alternative = 0; alternative < 3; ++alternative) {
    rest = start;
    if (!character(rest, '~')) continue;
    whitespace(rest);
    if (alternative == 0) {
      if (auto l = true_literal(rest)) return in = rest, Literal{l->atom, false};
    } else if (alternative == 1) {
      if (auto l = false_literal(rest)) return in = rest, Literal{l->atom, false};
    } else if (auto a = atom(rest)) {
      return in = rest, Literal{*a, false};
    }
  }
  rest = start;
  if (auto eq = disequation(rest)) {
    in = rest;
    // A disequation is parsed as a negated equality formula, so its atom is taken out and given
    // negative polarity.
    const auto& negation = std::get<Formula::Not>(eq->node);
    return Literal{std::get<Formula::Atom>(negation.operand->node).atom, false};
  }
  rest = start;
  if (auto a = atom(rest)) return in = rest, Literal{*a, true};
  return std::nullopt;
}

// Decides only a binary '=' between two constants whose names begin with a double quote; any other
// literal gives nullopt. Distinct objects with different names are unequal. So a positive literal
// equating "a" and "b" is false and its negation is true, while equal names give true.
std::optional<bool> distinct_object_truth(const TermBank& bank, const Literal& literal) {
  AtomId atom = literal.atom;
  if (bank.name_text(atom) != "=" || bank.arity(atom) != 2) return std::nullopt;
  auto args = bank.args(atom);
  for (TermId arg : args) {
    if (bank.kind(arg) != TermKind::Constant) return std::nullopt;
    std::string_view name = bank.name_text(arg);
    if (name.empty() || name.front() != '"') return std::nullopt;
  }
  bool equal = bank.name(args[0]) == bank.name(args[1]);
  return literal.polarity ? equal : !equal;
}

// Tests the names' text rather than interned ids. If every literal is false, the result is empty,
// which is an empty clause.
std::vector<Literal> drop_false_literals(const TermBank& bank, std::vector<Literal> literals) {
  std::vector<Literal> kept;
  kept.reserve(literals.size());
  for (const Literal& literal : literals) {
    std::string_view name = bank.name_text(literal.atom);
    bool is_false = (literal.polarity && name == "$false") || (!literal.polarity && name == "$true") ||
                    distinct_object_truth(bank, literal) == false;
    if (!is_false) kept.push_back(literal);
  }
  return kept;
}

// Both "negated_conjecture" and "conjecture" map to NegatedConjecture, and any word not listed
// yields Axiom.
ClauseRole role_from_name(std::string_view word) {
  if (word == "negated_conjecture" || word == "conjecture") return ClauseRole::NegatedConjecture;
  if (word == "hypothesis") return ClauseRole::Hypothesis;
  if (word == "definition") return ClauseRole::Definition;
  return ClauseRole::Axiom;
}

}  // namespace kestrimund
