#include "inference/demodulation.h"

#include "fol/substitution.h"
#include "inference/rule_support.h"

namespace kestrimund {

namespace {

// One rewriting pass of l -> r. `ordered_instances`: l and r are known to
// order every instance (see greater_in_every_instance), so a match needs no
// comparison.
struct RewritePass {
  TermBank& bank;
  TermId l;
  TermId r;
  const KnuthBendixOrdering& ordering;
  bool ordered_instances;
  KnownIrreducible known_irreducible;
  Substitution sigma;
};

TermId rewrite_subterms(RewritePass& pass, TermId t) {
  TermBank& bank = pass.bank;
  const TermNode& n = bank.node(t);
  // Every instance of l has at least as many symbols as l, so a smaller
  // term holds no instance anywhere inside it.
  const TermNode& pattern = bank.node(pass.l);
  if (n.symbol_count < pattern.symbol_count || pass.known_irreducible(t)) return t;
  // Matching fails at once on a different top symbol; checking here spares
  // the matcher's setup at most subterms.
  const bool may_match = pattern.kind == TermKind::Variable ||
                         (pattern.kind == n.kind && pattern.name == n.name && pattern.arity == n.arity);
  pass.sigma.clear();
  if (may_match && match_term(bank, pass.l, t, pass.sigma)) {
    // Matching binds each variable of l to the subterm it meets, so lσ is t.
    const TermId r_inst = apply_substitution(bank, pass.r, pass.sigma);
    if (pass.ordered_instances || pass.ordering.compare(bank, t, r_inst) == TermOrdering::Greater) return r_inst;
  }
  if (n.kind != TermKind::Function) return t;
  // Most subterms stay as they are: the arguments are copied only from the
  // first one that changes.
  for (std::uint32_t k = 0; k < n.arity; ++k) {
    const TermId first_changed = rewrite_subterms(pass, n.args[k]);
    if (first_changed == n.args[k]) continue;
    inference_detail::ArgumentBuffer args({n.args, n.arity});
    args[k] = first_changed;
    for (std::uint32_t m = k + 1; m < n.arity; ++m) args[m] = rewrite_subterms(pass, n.args[m]);
    return bank.with_args(t, args.span());
  }
  return t;
}

Literal rewrite_arguments(RewritePass& pass, const Literal& literal, bool& changed) {
  const TermNode& n = pass.bank.node(literal.atom);
  inference_detail::ArgumentBuffer args({n.args, n.arity});
  bool literal_changed = false;
  for (std::uint32_t k = 0; k < n.arity; ++k) {
    args[k] = rewrite_subterms(pass, n.args[k]);
    literal_changed = literal_changed || args[k] != n.args[k];
  }
  if (!literal_changed) return literal;
  changed = true;
  return Literal{pass.bank.with_args(literal.atom, args.span()), literal.polarity};
}

}  // namespace

TermId rewrite_term(TermBank& bank, TermId t, TermId l, TermId r, const KnuthBendixOrdering& ordering) {
  RewritePass pass{bank, l, r, ordering, ordering.greater_in_every_instance(bank, l, r), {}, {}};
  return rewrite_subterms(pass, t);
}

Literal rewrite_literal(TermBank& bank, const Literal& literal, TermId l, TermId r, const KnuthBendixOrdering& ordering,
                        bool& changed) {
  RewritePass pass{bank, l, r, ordering, ordering.greater_in_every_instance(bank, l, r), {}, {}};
  return rewrite_arguments(pass, literal, changed);
}

std::optional<OrientedEquation> orient_for_rewriting(const TermBank& bank, const Clause& unit) {
  if (unit.literals.size() != 1) return std::nullopt;
  const Literal& equation = unit.literals[0];
  if (!equation.polarity || !bank.is_equation(equation.atom)) return std::nullopt;
  const KnuthBendixOrdering ordering;
  const std::span<const TermId> sides = bank.args(equation.atom);
  OrientedEquation oriented;
  switch (ordering.compare(bank, sides[0], sides[1])) {
    case TermOrdering::Greater:
      oriented.greater = sides[0];
      oriented.smaller = sides[1];
      break;
    case TermOrdering::Less:
      oriented.greater = sides[1];
      oriented.smaller = sides[0];
      break;
    default:
      return std::nullopt;
  }
  oriented.ordered_instances = ordering.greater_in_every_instance(bank, oriented.greater, oriented.smaller);
  return oriented;
}

std::optional<std::vector<Literal>> rewrite_literals(TermBank& bank, const OrientedEquation& equation,
                                                     std::span<const Literal> target,
                                                     KnownIrreducible known_irreducible) {
  const KnuthBendixOrdering ordering;
  RewritePass pass{bank, equation.greater, equation.smaller, ordering, equation.ordered_instances, known_irreducible,
                   {}};
  bool changed = false;
  std::vector<Literal> literals;
  literals.reserve(target.size());
  for (const Literal& literal : target) literals.push_back(rewrite_arguments(pass, literal, changed));
  if (!changed) return std::nullopt;
  return literals;
}

std::vector<Inference> demodulate(TermBank& bank, const Clause& unit, const Clause& target, std::uint64_t unit_id,
                                  std::uint64_t target_id) {
  std::vector<Inference> out;
  const auto equation = orient_for_rewriting(bank, unit);
  if (!equation) return out;
  auto literals = rewrite_literals(bank, *equation, target.literals);
  if (!literals) return out;

  Inference inference;
  inference.conclusion.literals = std::move(*literals);
  inference.conclusion.age = target.age;
  inference.conclusion.role = target.role;
  inference.derivation = Derivation{InferenceRule::Demodulation, unit_id, target_id};
  out.push_back(std::move(inference));
  return out;
}

}  // namespace kestrimund
