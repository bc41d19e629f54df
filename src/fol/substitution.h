#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fol/clause.h"
#include "fol/term.h"

namespace kestrimund {

// A map from variables to terms, kept as a flat list in binding order:
// substitutions of one inference are small, and a list is faster to search
// and copy than a hash map.
//
// Matching, unification and subsumption back out of a trial with mark() and
// undo(): a trial appends bindings, so undoing mostly truncates the list.
// The few writes to an existing binding (bind() on a bound variable,
// unification resolving the chains through older bindings) keep the previous
// value on a trail that undo() replays. Marks nest: undoing to a mark drops
// every mark taken after it.
class Substitution {
 public:
  using Binding = std::pair<TermId, TermId>;  // variable, bound term
  struct Mark {
    std::size_t bindings;
    std::size_t rewrites;
  };

  const TermId* find(TermId variable) const {
    for (const Binding& b : bindings_) {
      if (b.first == variable) return &b.second;
    }
    return nullptr;
  }
  bool binds(TermId variable) const { return find(variable) != nullptr; }
  // Sets the binding of `variable`, replacing any earlier one.
  void bind(TermId variable, TermId value);
  // Binds a variable that has no binding yet (the caller has looked).
  void extend(TermId variable, TermId value) { bindings_.emplace_back(variable, value); }

  Mark mark() const { return {bindings_.size(), rewrites_.size()}; }
  // Back to the bindings as they were at `mark`.
  void undo(Mark mark) {
    if (rewrites_.size() != mark.rewrites) restore_rewritten(mark.rewrites);
    bindings_.erase(bindings_.begin() + static_cast<std::ptrdiff_t>(mark.bindings), bindings_.end());
  }

  // Follows every chain of bindings to its end, so that no bound term holds a
  // bound variable and one pass of apply_substitution instantiates fully (the
  // bindings must have no cycle). Earlier values of bindings made since
  // `since` are not kept, so a later undo may go back to `since` or to an
  // older mark, not to one taken in between.
  void resolve_chains(TermBank& bank, Mark since);

  std::size_t size() const { return bindings_.size(); }
  bool empty() const { return bindings_.empty(); }
  void clear() {
    bindings_.clear();
    rewrites_.clear();
  }
  auto begin() const { return bindings_.begin(); }
  auto end() const { return bindings_.end(); }

 private:
  struct Rewrite {
    std::size_t position;
    TermId previous;
  };

  void restore_rewritten(std::size_t keep);

  std::vector<Binding> bindings_;
  std::vector<Rewrite> rewrites_;  // earlier values of rewritten bindings
};

// One pass: a bound variable becomes its bound term, which is not
// substituted again.
TermId apply_substitution(TermBank& bank, TermId t, const Substitution& sigma);
Literal apply_substitution(TermBank& bank, const Literal& literal, const Substitution& sigma);

// Replacements of variables by name, looked up by hash: for replacements too
// many for the flat list of Substitution (skolemisation keeps one for every
// existential variable in scope).
using VariableNameMap = std::unordered_map<NameId, TermId>;
// Every variable whose name `map` holds becomes its term, in one pass as
// apply_substitution: a replacement is not substituted again.
TermId apply_variable_map(TermBank& bank, TermId t, const VariableNameMap& map);

bool occurs_check(const TermBank& bank, TermId variable, TermId t);

// Syntactic unification with occurs check, extending `sigma`. `sigma` must be
// idempotent on entry (every caller starts from an empty one); on success it
// is idempotent again, so one pass of apply_substitution instantiates fully.
// On failure `sigma` is as it was on entry.
bool unify(TermBank& bank, TermId s, TermId t, Substitution& sigma);

// Unifies the arguments of two atoms with the same predicate name and
// argument count; polarity plays no part.
std::optional<Substitution> unify_atoms(TermBank& bank, AtomId a, AtomId b);
// The same, extending `sigma` as unify does (and leaving it as it was on
// failure), for callers that keep one substitution over many pairs.
bool unify_atoms(TermBank& bank, AtomId a, AtomId b, Substitution& sigma);

// Applying the result once equals applying `first` and then `second`.
Substitution compose_substitution(TermBank& bank, const Substitution& first, const Substitution& second);

namespace substitution_detail {
// Matches the arguments of two nodes with equal symbols, left to right.
bool match_arguments(const TermBank& bank, const TermNode& pattern, const TermNode& t, Substitution& sigma);
}  // namespace substitution_detail

// One-way matching of terms or atoms: binds only variables of `pattern`,
// extending `sigma`; variables of `t` stand for themselves. On failure
// `sigma` is as it was on entry. The top symbols are compared inline:
// subsumption and demodulation call this for nearly every pair they meet,
// and most differ there.
inline bool match_term(const TermBank& bank, TermId pattern, TermId t, Substitution& sigma) {
  const TermNode& np = bank.node(pattern);
  if (np.kind == TermKind::Variable) {
    if (const TermId* bound = sigma.find(pattern)) return *bound == t;
    sigma.extend(pattern, t);
    return true;
  }
  if (np.ground) return pattern == t;  // a ground pattern matches only itself
  const TermNode& nt = bank.node(t);
  if (nt.kind != np.kind || nt.name != np.name || nt.arity != np.arity) return false;
  return substitution_detail::match_arguments(bank, np, nt, sigma);
}

// Every variable X becomes X_{suffix}.
TermId rename_variables(TermBank& bank, TermId t, NameId suffix);
std::vector<Literal> rename_literals(TermBank& bank, std::span<const Literal> literals, NameId suffix);

}  // namespace kestrimund
