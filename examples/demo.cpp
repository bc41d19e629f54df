// Builds a few clauses, prints their text forms, weights and selected
// literals, and compares some terms in the Knuth-Bendix ordering.
#include <cstdio>
#include <string>

#include "fol/format.h"
#include "fol/ordering.h"
#include "parser/orient_equalities.h"
#include "selection/literal_selector.h"

using namespace kestrimund;

namespace {

// The trailing return "" is reached only for a value outside the four enumerators.
const char* ordering_text(TermOrdering o) {
  switch (o) {
    case TermOrdering::Greater: return ">";
    case TermOrdering::Less: return "<";
    case TermOrdering::Equal: return "=";
    case TermOrdering::Incomparable: return "?";
  }
  return "";
}

// Joins positions with a comma before every element after the first, e.g. {1,2} → "{1,2}" and an
// empty selection → "{}".
std::string positions(const SelectedLiterals& selected) {
  std::string out = "{";
  for (std::size_t i = 0; i < selected.size(); ++i) out += (i ? "," : "") + std::to_string(selected[i]);
  return out + "}";
}

}  // namespace

int main() {
  TermBank bank;
  TermId x = bank.variable("X"), y = bank.variable("Y"), e = bank.constant("e");
  TermId inv_x = bank.function("inv", {x});
  TermId mult_inv_x_x = bank.function("mult", {inv_x, x});
  TermId mult_x_y = bank.function("mult", {x, y});

  // Aggregate order is id (none), literals, age 0, role; this is the single positive equation e =
  // mult(inv(X),X).
  Clause left_inverse{std::nullopt, {{bank.equation(e, mult_inv_x_x), true}}, 0, ClauseRole::Axiom};
  Clause mixed{std::nullopt,
               {{bank.atom("p", {mult_x_y}), false}, {bank.atom("q", {x}), true}, {bank.equation(x, y), false}},
               0,
               ClauseRole::Axiom};
  // No literals: format_clause prints the empty-clause symbol and clause_weight sums nothing,
  // giving 0.
  Clause empty;

  std::printf("Clauses (text form, weight):\n");
  for (Clause* c : {&left_inverse, &mixed, &empty}) {
    std::printf("  %-40s weight %llu\n", format_clause(bank, *c).c_str(),
                static_cast<unsigned long long>(clause_weight(bank, *c)));
  }

  // orient_equalities rewrites left_inverse in place, so this line and the earlier listing show
  // the clause before and after.
  orient_equalities(bank, left_inverse);
  std::printf("\nOriented: %s\n", format_clause(bank, left_inverse).c_str());

  std::printf("\nLiteral selection on %s:\n", format_clause(bank, mixed).c_str());
  // Codes 0 to 3 each build a selector; its name and the positions it picks in mixed are printed.
  for (std::uint8_t code = 0; code < 4; ++code) {
    auto selector = make_literal_selector(code);
    std::printf("  %-6s %s\n", std::string(selector->name()).c_str(), positions(selector->select(bank, mixed)).c_str());
  }

  KnuthBendixOrdering kbo;
  std::printf("\nKnuth-Bendix ordering:\n");
  // Each pair prints s, the result of comparing s with t, then t; "?" marks incomparable terms.
  const std::pair<TermId, TermId> pairs[] = {
      {mult_inv_x_x, e}, {x, inv_x}, {mult_x_y, bank.function("mult", {y, x})}, {e, bank.constant("a")}};
  for (auto [s, t] : pairs) {
    std::printf("  %s %s %s\n", format_term(bank, s).c_str(), ordering_text(kbo.compare(bank, s, t)),
                format_term(bank, t).c_str());
  }
  return 0;
}
