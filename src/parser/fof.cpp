// The formula productions of TptpGrammar (fof statements).
#include "parser/tptp_grammar.h"

namespace kestrimund {

namespace {

struct ConnectiveText {
  std::string_view text;
  Connective connective;
  bool swapped;  // "<=" implies from right to left
};

// Tried in this order: longer texts before their prefixes.
constexpr ConnectiveText kConnectives[] = {
    {"<=>", Connective::Iff, false},  {"<~>", Connective::Xor, false}, {"=>", Connective::Implies, false},
    {"<=", Connective::Implies, true}, {"~|", Connective::Nor, false},  {"~&", Connective::Nand, false},
    {"|", Connective::Or, false},      {"&", Connective::And, false},
};

}  // namespace

// A chain u1 c1 u2 c2 ... un nests to the right. It is read in a loop rather
// than by recursion, so a long flat chain costs no stack.
std::optional<Formula> TptpGrammar::binary_formula(std::string_view& in) {
  // Parsing works on a copy, so `in` moves only when the whole chain has been read.
  std::string_view rest = in;
  std::vector<Formula> operands;
  std::vector<const ConnectiveText*> connectives;
  while (true) {
    auto operand = unary_formula(rest);
    // A missing operand fails the whole chain, even after a connective: for "p &" the result is
    // nullopt and `in` is left unchanged.
    if (!operand) return std::nullopt;
    operands.push_back(std::move(*operand));
    whitespace(rest);
    const ConnectiveText* found = nullptr;
    for (const ConnectiveText& c : kConnectives) {
      // After a fatal failure no connective matches, so the chain ends at the last operand read.
      if (!fatal() && rest.starts_with(c.text)) {
        found = &c;
        break;
      }
    }
    if (found == nullptr) break;
    rest.remove_prefix(found->text.size());
    whitespace(rest);
    connectives.push_back(found);
  }
  Formula result = std::move(operands.back());
  // Folds from the right, with every connective nesting to the right: a => b <= c gives operands
  // a, b, c; "<=" swaps to make Implies(c, b), then "=>" makes Implies(a, Implies(c, b)). Likewise
  // a | b & c becomes Or(a, And(b, c)).
  for (std::size_t i = connectives.size(); i-- > 0;) {
    const ConnectiveText& c = *connectives[i];
    result = c.swapped ? make_binary(c.connective, std::move(result), std::move(operands[i]))
                       : make_binary(c.connective, std::move(operands[i]), std::move(result));
  }
  in = rest;
  return result;
}

std::optional<Formula> TptpGrammar::unary_formula(std::string_view& in) {
  // Once enter succeeds, leave runs exactly once, whether or not any alternative matched.
  if (!enter(in)) return std::nullopt;
  std::optional<Formula> result;
  // If no operand follows the '~', `in` is left unchanged and the remaining alternatives are tried
  // from the '~'.
  if (!fatal() && !in.empty() && in.front() == '~') {
    std::string_view rest = in.substr(1);
    whitespace(rest);
    if (auto operand = unary_formula(rest)) {
      in = rest;
      result = make_not(std::move(*operand));
    }
  }
  if (!result) result = unary_alternatives(in);
  leave();
  return result;
}

std::optional<Formula> TptpGrammar::unary_alternatives(std::string_view& in) {
  // The truth constants are tried before the generic atom, so they map to the grammar's own true
  // and false atoms; a disequation is tried before atom_formula because both can start by reading
  // a term.
  if (auto f = true_formula(in)) return f;
  if (auto f = false_formula(in)) return f;
  if (auto f = disequation(in)) return f;
  if (auto f = quantified_formula(in)) return f;
  if (auto f = parenthesized_formula(in)) return f;
  return atom_formula(in);
}

std::optional<Formula> TptpGrammar::true_formula(std::string_view& in) {
  if (!tag(in, "$true")) return std::nullopt;
  return make_atom(true_atom_);
}

std::optional<Formula> TptpGrammar::false_formula(std::string_view& in) {
  if (!tag(in, "$false")) return std::nullopt;
  return make_atom(false_atom_);
}

std::optional<Literal> TptpGrammar::true_literal(std::string_view& in) {
  if (!tag(in, "$true")) return std::nullopt;
  return Literal{true_atom_, true};
}

std::optional<Literal> TptpGrammar::false_literal(std::string_view& in) {
  if (!tag(in, "$false")) return std::nullopt;
  return Literal{false_atom_, true};
}

std::optional<Formula> TptpGrammar::disequation(std::string_view& in) {
  std::string_view rest = in;
  auto left = term(rest);
  if (!left) return std::nullopt;
  whitespace(rest);
  if (!tag(rest, "!=")) return std::nullopt;
  whitespace(rest);
  auto right = term(rest);
  if (!right) return std::nullopt;
  in = rest;
  // a != b is kept as the negation of the equation atom.
  return make_not(make_atom(bank_.equation(*left, *right)));
}

std::optional<Quantifier> TptpGrammar::quantifier(std::string_view& in) {
  if (!fatal() && !in.empty()) {
    if (in.front() == '!') {
      in.remove_prefix(1);
      return Quantifier::Forall;
    }
    if (in.front() == '?') {
      in.remove_prefix(1);
      return Quantifier::Exists;
    }
  }
  // The comma expression records a Char failure at `in` and then returns nullopt.
  return fail(in, FailureCode::Char), std::nullopt;
}

std::optional<Formula> TptpGrammar::quantified_formula(std::string_view& in) {
  std::string_view rest = in;
  auto q = quantifier(rest);
  if (!q) return std::nullopt;
  whitespace(rest);
  if (!character(rest, '[')) return std::nullopt;
  std::vector<NameId> variables;
  auto first = variable_name(rest);
  if (!first) return std::nullopt;
  variables.push_back(bank_.intern(*first));
  while (true) {
    // The list is extended on a copy: a comma with no variable after it leaves `rest` before the
    // comma, and the check for ']' then fails.
    std::string_view next = rest;
    if (!separator(next, ',')) break;
    auto v = variable_name(next);
    if (!v) break;
    variables.push_back(bank_.intern(*v));
    rest = next;
  }
  if (!character(rest, ']')) return std::nullopt;
  whitespace(rest);
  if (!character(rest, ':')) return std::nullopt;
  whitespace(rest);
  // The body is a unary formula, so a binary body has to be parenthesised.
  auto body = unary_formula(rest);
  if (!body) return std::nullopt;
  Formula result = std::move(*body);
  // Wrapped from the last variable outwards: ! [X, Y] : p becomes Forall X (Forall Y p).
  for (std::size_t i = variables.size(); i-- > 0;) result = make_quantified(*q, variables[i], std::move(result));
  in = rest;
  return result;
}

std::optional<Formula> TptpGrammar::parenthesized_formula(std::string_view& in) {
  std::string_view rest = in;
  if (!character(rest, '(')) return std::nullopt;
  whitespace(rest);
  auto inner = binary_formula(rest);
  if (!inner) return std::nullopt;
  whitespace(rest);
  if (!character(rest, ')')) return std::nullopt;
  in = rest;
  return inner;
}

std::optional<Formula> TptpGrammar::atom_formula(std::string_view& in) {
  auto a = atom(in);
  if (!a) return std::nullopt;
  return make_atom(*a);
}

}  // namespace kestrimund
