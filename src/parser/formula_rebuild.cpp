/*
 * Puts a node back together from the shape that records its kind, moving the rebuilt children out
 * of the span: one child for a negation or a quantifier, two for a binary connective.
 */
#include "parser/formula_rebuild.h"

namespace kestrimund {

Formula assemble(const FormulaShape& shape, std::span<Formula> children) {
  switch (shape.kind) {
    case FormulaShape::Kind::Not: return make_not(std::move(children[0]));
    case FormulaShape::Kind::Binary:
      return make_binary(shape.connective, std::move(children[0]), std::move(children[1]));
    case FormulaShape::Kind::Quantified:
      return make_quantified(shape.quantifier, shape.variable, std::move(children[0]));
  }
  throw InternalError("formula rebuild: unknown shape");
}

}  // namespace kestrimund
