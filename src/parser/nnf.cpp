#include "parser/nnf.h"

#include <vector>

#include "fol/internal_error.h"

namespace kestrimund {
namespace {

struct FormulaTask {
  Formula formula;
  bool negated;
};
struct JoinMarker {
  Connective connective;  // And or Or
};
struct QuantifierMarker {
  Quantifier quantifier;
  NameId variable;
};
using NnfTask = std::variant<FormulaTask, JoinMarker, QuantifierMarker>;

Formula pop_result(std::vector<Formula>& results) {
  if (results.empty()) throw InternalError("negation normal form: a marker found no result");
  Formula f = std::move(results.back());
  results.pop_back();
  return f;
}

Formula take(std::unique_ptr<Formula>& p) { return std::move(*p); }

}  // namespace

Formula to_nnf(Formula formula) {
  std::vector<NnfTask> work;
  std::vector<Formula> results;
  work.push_back(FormulaTask{std::move(formula), false});

  // Pushes `outer`(x1 op1 y1, ...) style shapes: the marker first, then the
  // right operand's task, then the left one's, so the left is done first.
  auto push2 = [&](Connective join, FormulaTask left, FormulaTask right) {
    work.push_back(JoinMarker{join});
    work.push_back(std::move(right));
    work.push_back(std::move(left));
  };

  while (!work.empty()) {
    NnfTask task = std::move(work.back());
    work.pop_back();
    if (auto* join = std::get_if<JoinMarker>(&task)) {
      Formula r = pop_result(results);
      Formula l = pop_result(results);
      results.push_back(make_binary(join->connective, std::move(l), std::move(r)));
      continue;
    }
    if (auto* qm = std::get_if<QuantifierMarker>(&task)) {
      results.push_back(make_quantified(qm->quantifier, qm->variable, pop_result(results)));
      continue;
    }
    auto& [f, neg] = std::get<FormulaTask>(task);
    if (std::holds_alternative<Formula::Atom>(f.node)) {
      results.push_back(neg ? make_not(std::move(f)) : std::move(f));
      continue;
    }
    if (auto* n = std::get_if<Formula::Not>(&f.node)) {
      work.push_back(FormulaTask{take(n->operand), !neg});
      continue;
    }
    if (auto* q = std::get_if<Formula::Quantified>(&f.node)) {
      Quantifier quantifier = q->quantifier;
      if (neg) quantifier = quantifier == Quantifier::Forall ? Quantifier::Exists : Quantifier::Forall;
      work.push_back(QuantifierMarker{quantifier, q->variable});
      work.push_back(FormulaTask{take(q->body), neg});
      continue;
    }
    auto& b = std::get<Formula::Binary>(f.node);
    Formula a = take(b.left);
    Formula c = take(b.right);
    const Connective And = Connective::And, Or = Connective::Or;
    switch (b.connective) {
      case Connective::And:
        push2(neg ? Or : And, {std::move(a), neg}, {std::move(c), neg});
        break;
      case Connective::Or:
        push2(neg ? And : Or, {std::move(a), neg}, {std::move(c), neg});
        break;
      case Connective::Implies:
        if (neg) {
          push2(And, {std::move(a), false}, {std::move(c), true});
        } else {
          push2(Or, {std::move(a), true}, {std::move(c), false});
        }
        break;
      case Connective::Nand:
        if (neg) {
          push2(And, {std::move(a), false}, {std::move(c), false});
        } else {
          push2(Or, {std::move(a), true}, {std::move(c), true});
        }
        break;
      case Connective::Nor:
        if (neg) {
          push2(Or, {std::move(a), false}, {std::move(c), false});
        } else {
          push2(And, {std::move(a), true}, {std::move(c), true});
        }
        break;
      case Connective::Iff:
      case Connective::Xor: {
        // Iff: And(Or(a-, b+), Or(a+, b-)); its negation and Xor:
        // Or(And(a+, b-), And(a-, b+)). Negated Xor is Iff's form.
        bool conjunctive = (b.connective == Connective::Iff) != neg;
        Formula a2 = deep_copy(a);
        Formula c2 = deep_copy(c);
        Connective outer = conjunctive ? And : Or;
        Connective inner = conjunctive ? Or : And;
        bool first_left_negated = conjunctive;  // a- in the first part of Iff, a+ in the other shape
        work.push_back(JoinMarker{outer});
        // Right-hand part, with the copies.
        work.push_back(JoinMarker{inner});
        work.push_back(FormulaTask{std::move(c2), first_left_negated});
        work.push_back(FormulaTask{std::move(a2), !first_left_negated});
        // Left-hand part, with the originals.
        work.push_back(JoinMarker{inner});
        work.push_back(FormulaTask{std::move(c), !first_left_negated});
        work.push_back(FormulaTask{std::move(a), first_left_negated});
        break;
      }
    }
  }
  Formula result = pop_result(results);
  if (!results.empty()) throw InternalError("negation normal form: results left over");
  return result;
}

}  // namespace kestrimund
