#include "parser/skolemize.h"

#include <vector>

#include "fol/internal_error.h"
#include "fol/substitution.h"
#include "parser/formula_rebuild.h"

namespace kestrimund {
namespace {

struct SubstitutionRules : FormulaRules {
  TermBank& bank;
  NameId variable;
  Substitution sigma;

  void expand(Formula& f, RebuildSteps<SubstitutionRules>& steps) {
    if (auto* a = std::get_if<Formula::Atom>(&f.node)) {
      steps.finish(make_atom(apply_substitution(bank, a->atom, sigma)));
    } else if (auto* q = std::get_if<Formula::Quantified>(&f.node); q && q->variable == variable) {
      steps.finish(std::move(f));
    } else {
      descend_keeping_shape(f, steps);
    }
  }
};

struct SkolemRules : FormulaRules {
  CnfContext& context;
  LoadDeadline deadline;

  void expand(Formula& f, RebuildSteps<SkolemRules>& steps) {
    TermBank& bank = context.bank;
    if (std::holds_alternative<Formula::Atom>(f.node) || std::holds_alternative<Formula::Not>(f.node)) {
      steps.finish(std::move(f));
    } else if (auto* b = std::get_if<Formula::Binary>(&f.node)) {
      if (b->connective != Connective::And && b->connective != Connective::Or) {
        throw InternalError("Complex connectives should be eliminated by NNF conversion");
      }
      descend_keeping_shape(f, steps);
    } else {
      auto& q = std::get<Formula::Quantified>(f.node);
      if (q.quantifier == Quantifier::Forall) {
        context.universals.push_back(q.variable);
        descend_keeping_shape(f, steps);
        return;
      }
      NameId symbol = context.symbols.next_skolem(bank);
      TermId skolem_term;
      if (context.universals.empty()) {
        skolem_term = bank.constant(symbol);
      } else {
        std::vector<TermId> args;
        args.reserve(context.universals.size());
        for (NameId v : context.universals) args.push_back(bank.variable(v));
        skolem_term = bank.function(symbol, args);
      }
      auto body = substitute_variable(bank, take(q.body), q.variable, skolem_term, deadline);
      if (!body) return steps.give_up();
      steps.replace(std::move(*body));
    }
  }

  // Only universal quantifiers are rebuilt: each closes its variable's scope.
  Formula join(const FormulaShape& shape, std::span<Formula> children) {
    if (shape.kind == FormulaShape::Kind::Quantified) {
      if (context.universals.empty()) throw InternalError("skolemisation: no universal to close");
      context.universals.pop_back();
    }
    return assemble(shape, children);
  }
};

}  // namespace

std::optional<Formula> substitute_variable(TermBank& bank, Formula formula, NameId variable, TermId replacement,
                                           const LoadDeadline& deadline) {
  SubstitutionRules rules{{}, bank, variable, {}};
  rules.sigma.bind(bank.variable(variable), replacement);
  return rebuild_post_order(std::move(formula), rules, deadline);
}

std::optional<Formula> skolemize_before_deadline(CnfContext& context, Formula formula) {
  SkolemRules rules{{}, context, context.deadline};
  return rebuild_post_order(std::move(formula), rules, context.deadline);
}

Formula skolemize(CnfContext& context, Formula formula) {
  SkolemRules rules{{}, context, std::nullopt};
  return *rebuild_post_order(std::move(formula), rules);
}

}  // namespace kestrimund
