#include "parser/skolemize.h"

#include <utility>
#include <vector>

#include "fol/internal_error.h"
#include "fol/substitution.h"
#include "parser/formula_rebuild.h"
#include "parser/scoped_variable_map.h"

namespace kestrimund {
namespace {

struct SubstitutionRules : FormulaRules {
  TermBank& bank;
  ScopedVariableMap replacements;

  void expand(Formula& f, RebuildSteps<SubstitutionRules>& steps) {
    if (auto* a = std::get_if<Formula::Atom>(&f.node)) {
      steps.finish(make_atom(apply_variable_map(bank, a->atom, replacements.map())));
    } else if (replacements.empty()) {
      steps.finish(std::move(f));  // every replacement is hidden here
    } else if (auto* q = std::get_if<Formula::Quantified>(&f.node)) {
      replacements.enter(q->variable, TermId{});
      descend_keeping_shape(f, steps);
    } else {
      descend_keeping_shape(f, steps);
    }
  }

  Formula join(const FormulaShape& shape, std::span<Formula> children) {
    if (shape.kind == FormulaShape::Kind::Quantified) replacements.leave();
    return assemble(shape, children);
  }
};

// One pass: the Skolem term of every existential variable is kept by name
// while its body is rebuilt, and each atom gets all the Skolem terms in scope
// at once when it is reached.
struct SkolemRules : FormulaRules {
  CnfContext& context;
  LoadDeadline deadline;
  ScopedVariableMap skolem_terms;  // existential variables in scope

  void expand(Formula& f, RebuildSteps<SkolemRules>& steps) {
    TermBank& bank = context.bank;
    if (auto* a = std::get_if<Formula::Atom>(&f.node)) {
      a->atom = apply_variable_map(bank, a->atom, skolem_terms.map());
      steps.finish(std::move(f));
    } else if (auto* n = std::get_if<Formula::Not>(&f.node)) {
      // After negation normal form a negation stands above an atom. Over
      // anything else it is not entered, only substituted in.
      if (auto* a = std::get_if<Formula::Atom>(&n->operand->node)) {
        a->atom = apply_variable_map(bank, a->atom, skolem_terms.map());
        steps.finish(std::move(f));
      } else if (skolem_terms.empty()) {
        steps.finish(std::move(f));
      } else {
        SubstitutionRules rules{{}, bank, ScopedVariableMap(skolem_terms.map())};
        auto substituted = rebuild_post_order(std::move(f), rules, deadline);
        if (!substituted) return steps.give_up();
        steps.finish(std::move(*substituted));
      }
    } else if (auto* b = std::get_if<Formula::Binary>(&f.node)) {
      if (b->connective != Connective::And && b->connective != Connective::Or) {
        throw InternalError("Complex connectives should be eliminated by NNF conversion");
      }
      descend_keeping_shape(f, steps);
    } else {
      auto& q = std::get<Formula::Quantified>(f.node);
      if (q.quantifier == Quantifier::Forall) {
        context.universals.push_back(q.variable);
        skolem_terms.enter(q.variable, TermId{});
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
      skolem_terms.enter(q.variable, skolem_term);
      // The quantifier node disappears: its join passes the body on.
      steps.descend(FormulaShape::quantified(Quantifier::Exists, q.variable), take(q.body));
    }
  }

  // Each quantifier's join closes its variable's scope; only universal
  // quantifiers are rebuilt.
  Formula join(const FormulaShape& shape, std::span<Formula> children) {
    if (shape.kind == FormulaShape::Kind::Quantified) {
      skolem_terms.leave();
      if (shape.quantifier == Quantifier::Exists) return std::move(children[0]);
      if (context.universals.empty()) throw InternalError("skolemisation: no universal to close");
      context.universals.pop_back();
    }
    return assemble(shape, children);
  }
};

}  // namespace

std::optional<Formula> substitute_variable(TermBank& bank, Formula formula, NameId variable, TermId replacement,
                                           const LoadDeadline& deadline) {
  SubstitutionRules rules{{}, bank, ScopedVariableMap(VariableNameMap{{variable, replacement}})};
  return rebuild_post_order(std::move(formula), rules, deadline);
}

std::optional<Formula> skolemize_before_deadline(CnfContext& context, Formula formula) {
  SkolemRules rules{{}, context, context.deadline, {}};
  return rebuild_post_order(std::move(formula), rules, context.deadline);
}

Formula skolemize(CnfContext& context, Formula formula) {
  SkolemRules rules{{}, context, std::nullopt, {}};
  return *rebuild_post_order(std::move(formula), rules);
}

}  // namespace kestrimund
