/*
 * Computes facts about the variables of a formula and renames its bound variables apart. A
 * read-only VariableWalk, run by rebuild_post_order, reports each atom's variables and each
 * quantifier's entry and exit to a visitor. NameCollector gathers every name it is told of.
 * FreeCollector counts open bindings so that it records free names in order of first occurrence.
 * RenameRules rebuilds the formula, giving each quantifier a fresh "V{n}" name. The mappings live
 * in a ScopedVariableMap that expand enters and the quantifier's join leaves, so each enter must
 * be paired with exactly one leave.
 */
#include "parser/rename_apart.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "fol/internal_error.h"
#include "fol/term_queries.h"
#include "parser/formula_rebuild.h"
#include "parser/scoped_variable_map.h"

namespace kestrimund {
namespace {

// A walk that only reads the formula and tells `visitor` of every variable
// of every atom (atom_variable), of every quantifier as its body is entered
// (enter) and once its body is done (leave). Its values carry nothing.
struct Visited {};

// Items are pointers into the formula, so nothing is moved or rebuilt. Each Value is an empty
// Visited.
template <typename Visitor>
struct VariableWalk {
  using Item = const Formula*;
  using Join = FormulaShape;
  using Value = Visited;

  const TermBank& bank;
  Visitor& visitor;

  void expand(const Formula* f, RebuildSteps<VariableWalk>& steps) {
    if (const auto* a = std::get_if<Formula::Atom>(&f->node)) {
      // A ground atom has no variables to report.
      if (!bank.is_ground(a->atom)) {
        for (TermId v : term_variables(bank, a->atom)) visitor.atom_variable(bank.name(v));
      }
      steps.finish({});
    } else if (const auto* n = std::get_if<Formula::Not>(&f->node)) {
      steps.replace(n->operand.get());
    } else if (const auto* b = std::get_if<Formula::Binary>(&f->node)) {
      steps.descend(FormulaShape::binary(b->connective), b->left.get(), b->right.get());
    } else {
      const auto& q = std::get<Formula::Quantified>(f->node);
      // enter fires before the body is expanded and leave fires in join after the body is done, so
      // the visitor sees properly nested scopes.
      visitor.enter(q.variable);
      steps.descend(FormulaShape::quantified(q.quantifier, q.variable), q.body.get());
    }
  }

  Visited join(const FormulaShape& shape, std::span<Visited>) {
    if (shape.kind == FormulaShape::Kind::Quantified) visitor.leave(shape.variable);
    return {};
  }
};

template <typename Visitor>
void walk_variables(const TermBank& bank, const Formula& formula, Visitor& visitor) {
  VariableWalk<Visitor> walk{bank, visitor};
  rebuild_post_order(&formula, walk);
}

struct NameCollector {
  std::unordered_set<NameId>& names;
  void atom_variable(NameId name) { names.insert(name); }
  void enter(NameId name) { names.insert(name); }
  void leave(NameId) {}
};

struct FreeCollector {
  std::vector<NameId>& free;
  std::unordered_set<NameId> seen;                // the names in `free`
  std::unordered_map<NameId, std::size_t> bound;  // how many enclosing quantifiers bind each name

  void atom_variable(NameId name) {
    // Take forall X. p(X, Y) & q(Y, X). Inside p, X is bound, so only Y is added. Inside q, X is
    // no longer bound, so X is added. The result is free = [Y, X].
    if (!bound.contains(name) && seen.insert(name).second) free.push_back(name);
  }
  // The binding is counted rather than flagged because nested quantifiers can rebind one name. In
  // forall X. forall X. p(X), X stays bound after the inner leave.
  void enter(NameId name) { ++bound[name]; }
  void leave(NameId name) {
    const auto found = bound.find(name);
    if (found == bound.end()) throw InternalError("free variables: a quantifier closed that was not open");
    if (--found->second == 0) bound.erase(found);
  }
};

// The counter advances past every candidate it tries, so callers sharing it never get the same
// candidate twice. A candidate is accepted when the bank does not know it yet or `used` does not
// contain it. Example: if `used` holds V0, V0 is rejected and V1 is interned and returned, leaving
// the counter at 2.
NameId fresh_name(TermBank& bank, std::uint64_t& counter, const std::unordered_set<NameId>& used) {
  while (true) {
    std::string candidate = "V" + std::to_string(counter++);
    NameId known = bank.names().find(candidate);
    if (known == NameTable::kUnknown || !used.contains(known)) return bank.intern(candidate);
  }
}

// Each quantifier takes its fresh name when it is reached, before its body,
// and each atom is renamed once, by the mappings in scope there.
struct RenameRules : FormulaRules {
  TermBank& bank;
  std::uint64_t& counter;
  const std::unordered_set<NameId>& used;
  ScopedVariableMap renaming;

  void expand(Formula& f, RebuildSteps<RenameRules>& steps) {
    if (auto* a = std::get_if<Formula::Atom>(&f.node)) {
      a->atom = apply_variable_map(bank, a->atom, renaming.map());
      steps.finish(std::move(f));
    } else if (auto* q = std::get_if<Formula::Quantified>(&f.node)) {
      // The fresh name is mapped before the body is descended into, so every atom in the body sees
      // the new name.
      const NameId name = fresh_name(bank, counter, used);
      renaming.enter(q->variable, bank.variable(name));
      // The shape carries the new name, so the rebuilt quantifier binds the same variable its body
      // now uses.
      steps.descend(FormulaShape::quantified(q->quantifier, name), take(q->body));
    } else {
      descend_keeping_shape(f, steps);
    }
  }

  Formula join(const FormulaShape& shape, std::span<Formula> children) {
    // This leave closes the scope that the enter in expand opened for this quantifier.
    if (shape.kind == FormulaShape::Kind::Quantified) renaming.leave();
    return assemble(shape, children);
  }
};

}  // namespace

std::vector<NameId> free_variables(const TermBank& bank, const Formula& formula) {
  std::vector<NameId> free;
  FreeCollector collector{free, {}, {}};
  walk_variables(bank, formula, collector);
  return free;
}

void collect_names(const TermBank& bank, const Formula& formula, std::unordered_set<NameId>& names) {
  NameCollector collector{names};
  walk_variables(bank, formula, collector);
}

Formula rename_apart(TermBank& bank, Formula formula) {
  std::unordered_set<NameId> used;
  // `used` holds every free and bound name of the formula, so no fresh name can capture or clash
  // with an existing variable.
  collect_names(bank, formula, used);
  std::uint64_t counter = 0;
  // With no outer renaming, free variables are never mapped and keep their names.
  return rename_bound_variables(bank, std::move(formula), counter, {}, used);
}

Formula rename_bound_variables(TermBank& bank, Formula formula, std::uint64_t& counter,
                               const VariableNameMap& renaming, const std::unordered_set<NameId>& used) {
  // The outer renaming is the base of the scoped map. Quantifiers entered during the rebuild hide
  // its entries only inside their own bodies.
  RenameRules rules{{}, bank, counter, used, ScopedVariableMap(renaming)};
  return *rebuild_post_order(std::move(formula), rules);
}

Formula universal_closure(Formula formula, const std::vector<NameId>& names) {
  // Wrapping runs from the last name to the first, so names[0] ends up outermost. For [X, Y] the
  // result is forall X. forall Y. formula.
  for (std::size_t i = names.size(); i-- > 0;) formula = make_quantified(Quantifier::Forall, names[i], std::move(formula));
  return formula;
}

}  // namespace kestrimund
