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

TermId deref(const Substitution& sigma, TermId t) {
  while (true) {
    const TermId* bound = sigma.find(t);
    if (bound == nullptr || *bound == t) return t;
    t = *bound;
  }
}

// The arguments of one rebuilt node: inline for the usual few, so that
// rebuilding allocates nothing but new nodes.
class ArgumentSlots {
 public:
  explicit ArgumentSlots(std::uint32_t arity) {
    if (arity > kInline) large_.resize(arity);
  }
  TermId* data() { return large_.empty() ? small_ : large_.data(); }

 private:
  static constexpr std::uint32_t kInline = 8;
  TermId small_[kInline];
  std::vector<TermId> large_;
};

// What a variable becomes while rebuilding: a finished term, or (when the
// term bound to it is itself to be rebuilt) a term to walk in its place.
enum class Replacement { Final, RebuildAgain };

// Rebuilds `t` with `leaf` applied to every variable; untouched subterms
// keep their handles. Recursive, for the usual shallow terms. A term's depth
// bounds the recursion of a final replacement, and the caller checks it;
// with replacements rebuilt again the depth of the result is unknown, so
// below `levels` nested functions the walk gives up with an invalid handle.
template <Replacement kReplacement, typename MapVariable>
TermId rebuild_shallow(TermBank& bank, TermId t, MapVariable& leaf, std::uint32_t levels) {
  constexpr bool kCounted = kReplacement == Replacement::RebuildAgain;
  const TermNode& n = bank.node(t);
  if (n.ground) return t;
  if (n.kind == TermKind::Variable) {
    const TermId replaced = leaf(t);
    if (kReplacement == Replacement::RebuildAgain && replaced != t) {
      return rebuild_shallow<kReplacement>(bank, replaced, leaf, levels);
    }
    return replaced;
  }
  if (kCounted && levels == 0) return TermId{};
  std::uint32_t arity = n.arity;
  const TermId* args = n.args;
  ArgumentSlots slots(arity);
  TermId* out = slots.data();
  bool changed = false;
  for (std::uint32_t i = 0; i < arity; ++i) {
    out[i] = rebuild_shallow<kReplacement>(bank, args[i], leaf, levels - 1);
    if (kCounted && !out[i].valid()) return out[i];
    changed = changed || out[i] != args[i];
  }
  if (!changed) return t;
  return bank.with_args(t, std::span<const TermId>(out, arity));
}

// The same rebuild for terms of any depth: the walk keeps its place in
// explicit stacks and interns new nodes in the order of the recursion
// (arguments left to right, then the node itself).
template <Replacement kReplacement, typename MapVariable>
TermId rebuild_deep(TermBank& bank, TermId root, MapVariable& leaf) {
  struct Frame {
    const TermNode* node;
    TermId term;
    std::uint32_t next;  // the next argument to rebuild
  };
  SmallStack<Frame, 32> frames;
  SmallStack<TermId, 64> done;  // rebuilt arguments of the open frames, in order
  // Rebuilds `t` if it is a leaf or ground, else opens a frame for it.
  const auto enter = [&](TermId t) {
    while (true) {
      const TermNode& n = bank.node(t);
      if (n.ground) break;
      if (n.kind != TermKind::Variable) {
        frames.push(Frame{&n, t, 0});
        return;
      }
      const TermId replaced = leaf(t);
      const bool again = kReplacement == Replacement::RebuildAgain && replaced != t;
      t = replaced;
      if (!again) break;
    }
    done.push(t);
  };
  enter(root);
  while (!frames.empty()) {
    Frame& top = frames.top();
    if (top.next < top.node->arity) {
      enter(top.node->args[top.next++]);  // may invalidate `top`
      continue;
    }
    const Frame finished = frames.pop();
    const std::uint32_t arity = finished.node->arity;
    ArgumentSlots slots(arity);
    TermId* args = slots.data();
    bool changed = false;
    for (std::uint32_t i = arity; i-- > 0;) {
      args[i] = done.pop();
      changed = changed || args[i] != finished.node->args[i];
    }
    done.push(changed ? bank.with_args(finished.term, std::span<const TermId>(args, arity)) : finished.term);
  }
  return done.pop();
}

// Terms nest without bound (manual steps deepen them step by step), so a
// rebuild deeper than this runs with explicit stacks. One that finds out
// only on the way starts over: the nodes the first attempt interned are the
// first ones the second interns, in the same order, so the bank ends up as
// after one walk.
constexpr std::uint32_t kRecursionLevels = 512;

template <Replacement kReplacement, typename MapVariable>
TermId rebuild(TermBank& bank, TermId t, MapVariable&& leaf) {
  if (kReplacement == Replacement::Final) {
    if (bank.node(t).depth > kRecursionLevels) return rebuild_deep<kReplacement>(bank, t, leaf);
    return rebuild_shallow<kReplacement>(bank, t, leaf, kRecursionLevels);
  }
  const TermId shallow = rebuild_shallow<kReplacement>(bank, t, leaf, kRecursionLevels);
  return shallow.valid() ? shallow : rebuild_deep<kReplacement>(bank, t, leaf);
}

// Applies a triangular substitution to the end of every chain.
TermId resolve(TermBank& bank, TermId t, const Substitution& sigma) {
  return rebuild<Replacement::RebuildAgain>(bank, t, [&](TermId v) { return deref(sigma, v); });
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
  return rebuild<Replacement::Final>(bank, t, [&](TermId v) {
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
  return rebuild<Replacement::Final>(bank, t, [&](TermId v) { return bank.suffixed_variable(v, suffix); });
}

std::vector<Literal> rename_literals(TermBank& bank, std::span<const Literal> literals, NameId suffix) {
  std::vector<Literal> renamed;
  renamed.reserve(literals.size());
  for (const Literal& l : literals) renamed.push_back({rename_variables(bank, l.atom, suffix), l.polarity});
  return renamed;
}

}  // namespace kestrimund
