#include "parser/rename_apart.h"

#include <algorithm>
#include <string>

#include "fol/term_queries.h"

namespace kestrimund {
namespace {

void collect_free(const TermBank& bank, const Formula& f, std::vector<NameId>& bound, std::vector<NameId>& out) {
  if (const auto* a = std::get_if<Formula::Atom>(&f.node)) {
    std::vector<NameId> names;
    collect_variable_names(bank, a->atom, names);
    for (NameId name : names) {
      if (std::find(bound.begin(), bound.end(), name) != bound.end()) continue;
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
  } else if (const auto* n = std::get_if<Formula::Not>(&f.node)) {
    collect_free(bank, *n->operand, bound, out);
  } else if (const auto* b = std::get_if<Formula::Binary>(&f.node)) {
    collect_free(bank, *b->left, bound, out);
    collect_free(bank, *b->right, bound, out);
  } else {
    const auto& q = std::get<Formula::Quantified>(f.node);
    bound.push_back(q.variable);
    collect_free(bank, *q.body, bound, out);
    bound.pop_back();
  }
}

NameId fresh_name(TermBank& bank, std::uint64_t& counter, const std::unordered_set<NameId>& used) {
  while (true) {
    std::string candidate = "V" + std::to_string(counter++);
    NameId known = bank.names().find(candidate);
    if (known == NameTable::kUnknown || !used.contains(known)) return bank.intern(candidate);
  }
}

}  // namespace

std::vector<NameId> free_variables(const TermBank& bank, const Formula& formula) {
  std::vector<NameId> bound;
  std::vector<NameId> out;
  collect_free(bank, formula, bound, out);
  return out;
}

void collect_names(const TermBank& bank, const Formula& f, std::unordered_set<NameId>& names) {
  if (const auto* a = std::get_if<Formula::Atom>(&f.node)) {
    if (bank.is_ground(a->atom)) return;
    for (TermId v : term_variables(bank, a->atom)) names.insert(bank.name(v));
  } else if (const auto* n = std::get_if<Formula::Not>(&f.node)) {
    collect_names(bank, *n->operand, names);
  } else if (const auto* b = std::get_if<Formula::Binary>(&f.node)) {
    collect_names(bank, *b->left, names);
    collect_names(bank, *b->right, names);
  } else {
    const auto& q = std::get<Formula::Quantified>(f.node);
    names.insert(q.variable);
    collect_names(bank, *q.body, names);
  }
}

Formula rename_apart(TermBank& bank, Formula formula) {
  std::unordered_set<NameId> used;
  collect_names(bank, formula, used);
  std::uint64_t counter = 0;
  return rename_bound_variables(bank, std::move(formula), counter, Substitution(), used);
}

Formula rename_bound_variables(TermBank& bank, Formula f, std::uint64_t& counter, const Substitution& renaming,
                               const std::unordered_set<NameId>& used) {
  if (auto* a = std::get_if<Formula::Atom>(&f.node)) return make_atom(apply_substitution(bank, a->atom, renaming));
  if (auto* n = std::get_if<Formula::Not>(&f.node)) {
    return make_not(rename_bound_variables(bank, std::move(*n->operand), counter, renaming, used));
  }
  if (auto* b = std::get_if<Formula::Binary>(&f.node)) {
    Formula l = rename_bound_variables(bank, std::move(*b->left), counter, renaming, used);
    Formula r = rename_bound_variables(bank, std::move(*b->right), counter, renaming, used);
    return make_binary(b->connective, std::move(l), std::move(r));
  }
  auto& q = std::get<Formula::Quantified>(f.node);
  NameId name = fresh_name(bank, counter, used);
  Substitution inner = renaming;
  inner.bind(bank.variable(q.variable), bank.variable(name));
  Formula body = rename_bound_variables(bank, std::move(*q.body), counter, inner, used);
  return make_quantified(q.quantifier, name, std::move(body));
}

Formula universal_closure(Formula formula, const std::vector<NameId>& names) {
  for (std::size_t i = names.size(); i-- > 0;) formula = make_quantified(Quantifier::Forall, names[i], std::move(formula));
  return formula;
}

}  // namespace kestrimund
