/*
 * Reorders each equation of a clause so that its left side is not smaller than its right side
 * under the Knuth-Bendix ordering.
 */
#include "parser/orient_equalities.h"

#include "fol/ordering.h"

namespace kestrimund {

void orient_equalities(TermBank& bank, Clause& clause) {
  const KnuthBendixOrdering ordering;
  for (Literal& literal : clause.literals) {
    if (!bank.is_equation(literal.atom)) continue;
    auto args = bank.args(literal.atom);
    // Only Less swaps the sides; equal or incomparable sides keep their order.
    if (ordering.compare(bank, args[0], args[1]) == TermOrdering::Less) {
      literal.atom = bank.equation(args[1], args[0]);
    }
  }
}

}  // namespace kestrimund
