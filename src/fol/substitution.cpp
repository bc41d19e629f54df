#include "fol/substitution.h"


#include "fol/internal_error.h"
#include "fol/small_stack.h"
#include "fol/term_queries.h"

namespace kestrimund {

void Substitution::bind(TermId variable, TermId value) {
  for (Binding& b : bindings_) {
    if (b.first == variable) {
      b.second = value;
      return;
    }
  }
  bindings_.emplace_back(variable, value);
}

namespace {

// Rebuilds `t` with `leaf` applied to every variable; untouched subterms
// keep their handles.
template <typename MapVariable>
TermId rebuild(TermBank& bank, TermId t, MapVariable&& leaf) {
  const TermNode& n = bank.node(t);
  if (n.ground) return t;
  if (n.kind == TermKind::Variable) return leaf(t);
  std::uint32_t arity = n.arity;
  const TermId* args = n.args;
  TermId small[8];
  std::vector<TermId> large;
  TermId* out = small;
  if (arity > 8) {
    large.resize(arity);
    out = large.data();
  }
  bool changed = false;
  for (std::uint32_t i = 0; i < arity; ++i) {
    out[i] = rebuild(bank, args[i], leaf);
    changed = changed || out[i] != args[i];
  }
  if (!changed) return t;
  return bank.with_args(t, std::span<const TermId>(out, arity));
}

TermId deref(const Substitution& sigma, TermId t) {
  while (true) {
    const TermId* bound = sigma.find(t);
    if (bound == nullptr || *bound == t) return t;
    t = *bound;
  }
}

// Applies a triangular substitution to the end of every chain.
TermId resolve(TermBank& bank, TermId t, const Substitution& sigma) {
  return rebuild(bank, t, [&](TermId v) {
    TermId bound = deref(sigma, v);
    return bound == v ? v : resolve(bank, bound, sigma);
  });
}

bool occurs_deref(const TermBank& bank, TermId variable, TermId t, const Substitution& sigma) {
  std::vector<TermId> stack{t};
  while (!stack.empty()) {
    TermId u = stack.back();
    stack.pop_back();
    const TermNode& n = bank.node(u);
    if (n.ground) continue;
    if (n.kind == TermKind::Variable) {
      TermId bound = deref(sigma, u);
      if (bound == variable) return true;
      if (bound != u) stack.push_back(bound);
      continue;
    }
    for (std::uint32_t i = 0; i < n.arity; ++i) stack.push_back(n.args[i]);
  }
  return false;
}

// Robinson unification on triangular bindings: the same bindings, in the same
// order, as instantiating both sides before every step; `normalize` makes
// the result idempotent afterwards.
bool unify_triangular(const TermBank& bank, TermId s, TermId t, Substitution& sigma) {
  std::vector<std::pair<TermId, TermId>> pending{{s, t}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    a = deref(sigma, a);
    b = deref(sigma, b);
    if (a == b) continue;
    const TermNode& na = bank.node(a);
    const TermNode& nb = bank.node(b);
    if (na.kind == TermKind::Variable) {
      if (nb.kind == TermKind::Function && occurs_deref(bank, a, b, sigma)) return false;
      sigma.bind(a, b);
      continue;
    }
    if (nb.kind == TermKind::Variable) {
      if (na.kind == TermKind::Function && occurs_deref(bank, b, a, sigma)) return false;
      sigma.bind(b, a);
      continue;
    }
    if (na.kind != nb.kind || na.name != nb.name || na.arity != nb.arity) return false;
    if (na.kind == TermKind::Constant) return false;  // equal constants are one handle
    for (std::uint32_t i = na.arity; i-- > 0;) pending.emplace_back(na.args[i], nb.args[i]);
  }
  return true;
}

void normalize(TermBank& bank, Substitution& sigma) {
  for (auto& binding : sigma.bindings()) binding.second = resolve(bank, binding.second, sigma);
}

}  // namespace

TermId apply_substitution(TermBank& bank, TermId t, const Substitution& sigma) {
  if (sigma.empty()) return t;
  return rebuild(bank, t, [&](TermId v) {
    const TermId* bound = sigma.find(v);
    return bound ? *bound : v;
  });
}

Literal apply_substitution(TermBank& bank, const Literal& literal, const Substitution& sigma) {
  return Literal{apply_substitution(bank, literal.atom, sigma), literal.polarity};
}

bool occurs_check(const TermBank& bank, TermId variable, TermId t) { return occurs_in(bank, variable, t); }

bool unify(TermBank& bank, TermId s, TermId t, Substitution& sigma) {
  if (!unify_triangular(bank, s, t, sigma)) return false;
  normalize(bank, sigma);
  return true;
}

std::optional<Substitution> unify_atoms(TermBank& bank, AtomId a, AtomId b) {
  const TermNode& na = bank.node(a);
  const TermNode& nb = bank.node(b);
  if (na.name != nb.name || na.arity != nb.arity) return std::nullopt;
  Substitution sigma;
  for (std::uint32_t i = 0; i < na.arity; ++i) {
    if (!unify_triangular(bank, na.args[i], nb.args[i], sigma)) return std::nullopt;
  }
  normalize(bank, sigma);
  return sigma;
}

Substitution compose_substitution(TermBank& bank, const Substitution& first, const Substitution& second) {
  Substitution result;
  for (const auto& [variable, value] : first) {
    result.bindings().emplace_back(variable, apply_substitution(bank, value, second));
  }
  for (const auto& [variable, value] : second) {
    if (!first.binds(variable)) result.bindings().emplace_back(variable, value);
  }
  return result;
}

bool match_term(const TermBank& bank, TermId pattern, TermId t, Substitution& sigma) {
  // Pairs still to match; inline for the usual small patterns, so a match
  // allocates nothing beyond the bindings.
  struct Pending {
    TermId pattern;
    TermId term;
  };
  SmallStack<Pending, 32> pending;
  pending.push({pattern, t});
  while (!pending.empty()) {
    const auto [p, u] = pending.pop();
    const TermNode& np = bank.node(p);
    if (np.kind == TermKind::Variable) {
      if (const TermId* bound = sigma.find(p)) {
        if (*bound != u) return false;
      } else {
        sigma.bindings().emplace_back(p, u);
      }
      continue;
    }
    if (np.ground) {
      if (p != u) return false;  // a ground pattern matches only itself
      continue;
    }
    const TermNode& nu = bank.node(u);
    if (nu.kind != np.kind || nu.name != np.name || nu.arity != np.arity) return false;
    for (std::uint32_t i = np.arity; i-- > 0;) pending.push({np.args[i], nu.args[i]});
  }
  return true;
}

TermId rename_variables(TermBank& bank, TermId t, NameId suffix) {
  return rebuild(bank, t, [&](TermId v) { return bank.suffixed_variable(v, suffix); });
}

std::vector<Literal> rename_literals(TermBank& bank, std::span<const Literal> literals, NameId suffix) {
  std::vector<Literal> renamed;
  renamed.reserve(literals.size());
  for (const Literal& l : literals) renamed.push_back({rename_variables(bank, l.atom, suffix), l.polarity});
  return renamed;
}

}  // namespace kestrimund
