#include "parser/rename_apart.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "fol/internal_error.h"
#include "fol/term_queries.h"
#include "parser/formula_rebuild.h"

namespace kestrimund {
namespace {

// The walks below only read the formula; their values carry nothing.
struct Visited {};

struct NameRules {
  using Item = const Formula*;
  using Join = FormulaShape;
  using Value = Visited;

  const TermBank& bank;
  std::unordered_set<NameId>& names;

  void expand(const Formula* f, RebuildSteps<NameRules>& steps) {
    if (const auto* a = std::get_if<Formula::Atom>(&f->node)) {
      if (!bank.is_ground(a->atom)) {
        for (TermId v : term_variables(bank, a->atom)) names.insert(bank.name(v));
      }
      steps.finish({});
    } else if (const auto* n = std::get_if<Formula::Not>(&f->node)) {
      steps.replace(n->operand.get());
    } else if (const auto* b = std::get_if<Formula::Binary>(&f->node)) {
      steps.descend(FormulaShape::binary(b->connective), b->left.get(), b->right.get());
    } else {
      const auto& q = std::get<Formula::Quantified>(f->node);
      names.insert(q.variable);
      steps.replace(q.body.get());
    }
  }

  Visited join(const FormulaShape&, std::span<Visited>) { return {}; }
};

struct FreeRules {
  using Item = const Formula*;
  using Join = FormulaShape;
  using Value = Visited;

  const TermBank& bank;
  std::vector<NameId>& free;
  std::unordered_set<NameId> seen;                // the names in `free`
  std::unordered_map<NameId, std::size_t> bound;  // how many enclosing quantifiers bind each name

  void expand(const Formula* f, RebuildSteps<FreeRules>& steps) {
    if (const auto* a = std::get_if<Formula::Atom>(&f->node)) {
      if (!bank.is_ground(a->atom)) {
        for (TermId v : term_variables(bank, a->atom)) {
          const NameId name = bank.name(v);
          if (!bound.contains(name) && seen.insert(name).second) free.push_back(name);
        }
      }
      steps.finish({});
    } else if (const auto* n = std::get_if<Formula::Not>(&f->node)) {
      steps.replace(n->operand.get());
    } else if (const auto* b = std::get_if<Formula::Binary>(&f->node)) {
      steps.descend(FormulaShape::binary(b->connective), b->left.get(), b->right.get());
    } else {
      const auto& q = std::get<Formula::Quantified>(f->node);
      ++bound[q.variable];
      steps.descend(FormulaShape::quantified(q.quantifier, q.variable), q.body.get());
    }
  }

  Visited join(const FormulaShape& shape, std::span<Visited>) {
    if (shape.kind == FormulaShape::Kind::Quantified) {
      const auto found = bound.find(shape.variable);
      if (found == bound.end()) throw InternalError("free variables: a quantifier closed that was not open");
      if (--found->second == 0) bound.erase(found);
    }
    return {};
  }
};

NameId fresh_name(TermBank& bank, std::uint64_t& counter, const std::unordered_set<NameId>& used) {
  while (true) {
    std::string candidate = "V" + std::to_string(counter++);
    NameId known = bank.names().find(candidate);
    if (known == NameTable::kUnknown || !used.contains(known)) return bank.intern(candidate);
  }
}

// The new variable of every name bound at the current position. Entering a
// quantifier maps its name to the quantifier's fresh variable, hiding any
// outer mapping of the name; leaving it puts that mapping back, so each
// mapping lasts exactly for its quantifier's body.
class ScopedRenaming {
 public:
  explicit ScopedRenaming(VariableNameMap outer) : map_(std::move(outer)) {}

  void enter(NameId variable, TermId renamed) {
    const auto [at, inserted] = map_.try_emplace(variable, renamed);
    hidden_.emplace_back(variable, inserted ? TermId{} : std::exchange(at->second, renamed));
  }
  void leave() {
    if (hidden_.empty()) throw InternalError("renaming apart: no quantifier to close");
    const auto [variable, previous] = hidden_.back();
    hidden_.pop_back();
    if (previous.valid()) {
      map_.insert_or_assign(variable, previous);
    } else {
      map_.erase(variable);
    }
  }

  const VariableNameMap& map() const { return map_; }

 private:
  VariableNameMap map_;
  std::vector<std::pair<NameId, TermId>> hidden_;  // per open quantifier, the mapping it hid, if any
};

// Each quantifier takes its fresh name when it is reached, before its body,
// and each atom is renamed once, by the mappings in scope there.
struct RenameRules : FormulaRules {
  TermBank& bank;
  std::uint64_t& counter;
  const std::unordered_set<NameId>& used;
  ScopedRenaming renaming;

  void expand(Formula& f, RebuildSteps<RenameRules>& steps) {
    if (auto* a = std::get_if<Formula::Atom>(&f.node)) {
      a->atom = apply_variable_map(bank, a->atom, renaming.map());
      steps.finish(std::move(f));
    } else if (auto* q = std::get_if<Formula::Quantified>(&f.node)) {
      const NameId name = fresh_name(bank, counter, used);
      renaming.enter(q->variable, bank.variable(name));
      steps.descend(FormulaShape::quantified(q->quantifier, name), take(q->body));
    } else {
      descend_keeping_shape(f, steps);
    }
  }

  Formula join(const FormulaShape& shape, std::span<Formula> children) {
    if (shape.kind == FormulaShape::Kind::Quantified) renaming.leave();
    return assemble(shape, children);
  }
};

}  // namespace

std::vector<NameId> free_variables(const TermBank& bank, const Formula& formula) {
  std::vector<NameId> free;
  FreeRules rules{bank, free, {}, {}};
  rebuild_post_order(&formula, rules);
  return free;
}

void collect_names(const TermBank& bank, const Formula& formula, std::unordered_set<NameId>& names) {
  NameRules rules{bank, names};
  rebuild_post_order(&formula, rules);
}

Formula rename_apart(TermBank& bank, Formula formula) {
  std::unordered_set<NameId> used;
  collect_names(bank, formula, used);
  std::uint64_t counter = 0;
  return rename_bound_variables(bank, std::move(formula), counter, {}, used);
}

Formula rename_bound_variables(TermBank& bank, Formula formula, std::uint64_t& counter,
                               const VariableNameMap& renaming, const std::unordered_set<NameId>& used) {
  RenameRules rules{{}, bank, counter, used, ScopedRenaming(renaming)};
  return *rebuild_post_order(std::move(formula), rules);
}

Formula universal_closure(Formula formula, const std::vector<NameId>& names) {
  for (std::size_t i = names.size(); i-- > 0;) formula = make_quantified(Quantifier::Forall, names[i], std::move(formula));
  return formula;
}

}  // namespace kestrimund
