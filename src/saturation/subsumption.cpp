#include "saturation/subsumption.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>

#include "fol/format.h"
#include "fol/keys.h"
#include "fol/internal_error.h"
#include "fol/small_stack.h"
#include "fol/substitution.h"

namespace kestrimund {

namespace {


using subsumption_detail::Scratch;

bool compatible(const TermNode& a, const TermNode& b) { return a.name == b.name && a.arity == b.arity; }

// Literal `c` matches literal `d` (same polarity, same predicate, arguments
// matched left to right; variables of `d` are constants here) under
// `bindings`, which it extends. On failure the caller undoes the extension.
bool match_literal(const TermBank& bank, const Literal& c, const Literal& d, Substitution& bindings) {
  return c.polarity == d.polarity && match_term(bank, c.atom, d.atom, bindings);
}

bool literal_matches(const TermBank& bank, const Literal& pattern, const Literal& literal, Scratch& scratch) {
  scratch.bindings.clear();
  return match_literal(bank, pattern, literal, scratch.bindings);
}

// The tests below match flattened clauses (`c` as a FlatClauseView; `d`, the
// tested clause, as anything that hands out its flattened literals) and try
// only the literal pairs whose shapes allow a match (`cs` and `ds` are the
// shapes of the literals of `c` and `d`): the others would fail to match, so
// the literal each test takes, and its answer, stay the same.
template <typename Instance>
bool search_small(const FlatClauseView& c, std::span<const LiteralShape> cs, Instance& d,
                  std::span<const LiteralShape> ds, std::size_t i, Scratch& scratch) {
  if (i == cs.size()) return true;
  for (std::size_t k = 0; k < ds.size(); ++k) {
    if (scratch.used.taken(k) || !may_match(cs[i], ds[k])) continue;
    const std::size_t mark = scratch.slots.mark();
    if (match_flat_arguments(c.literal(i), d.literal(k), scratch.slots)) {
      scratch.used.take(k);
      if (search_small(c, cs, d, ds, i + 1, scratch)) return true;
      scratch.used.release(k);
    }
    scratch.slots.undo(mark);
  }
  return false;
}

// Complete backtracking test. Recursion depth is the subsumer's length,
// which callers keep at three or less.
template <typename Instance>
bool subsumes_small(const FlatClauseView& c, std::span<const LiteralShape> cs, Instance& d,
                    std::span<const LiteralShape> ds, Scratch& scratch) {
  if (ds.size() < cs.size()) return false;
  scratch.slots.reset(c.variables.size());
  scratch.used.start(ds.size());
  return search_small(c, cs, d, ds, 0, scratch);
}

// Greedy test: each literal of `c` takes the first free literal of `d` that
// it matches and that the bindings leave unchanged (matching makes c's
// instance equal to d's literal, so this is "c' equals d'"); no choice is
// revisited. Bindings move only variables of `c`, so they leave the literals
// of `d` as they are unless the two clauses may share a variable (`shared`).
template <typename Instance>
bool subsumes_multi(const FlatClauseView& c, std::span<const LiteralShape> cs, Instance& d,
                    std::span<const LiteralShape> ds, bool shared, Scratch& scratch) {
  if (ds.size() < cs.size()) return false;
  SlotBindings& slots = scratch.slots;
  slots.reset(c.variables.size());
  scratch.used.start(ds.size());
  for (std::size_t i = 0; i < cs.size(); ++i) {
    bool accepted = false;
    for (std::size_t k = 0; k < ds.size(); ++k) {
      if (scratch.used.taken(k) || !may_match(cs[i], ds[k])) continue;
      const std::size_t mark = slots.mark();
      const std::span<const FlatCell> literal = d.literal(k);
      if (match_flat_arguments(c.literal(i), literal, slots) && (!shared || fixed_by(literal, c.variables, slots))) {
        scratch.used.take(k);
        accepted = true;
        break;
      }
      slots.undo(mark);
    }
    if (!accepted) return false;
  }
  return true;
}

// Backtracking when `length` is at most three, greedy otherwise. Forward
// subsumption passes the tested clause's length, backward subsumption the
// subsumer's. `c_signature` and `d_signature` tell whether the clauses may
// share a variable.
template <typename Instance>
bool subsumes(std::size_t length, const FlatClauseView& c, std::span<const LiteralShape> cs,
              const ClauseSignature& c_signature, Instance& d, std::span<const LiteralShape> ds,
              const ClauseSignature& d_signature, Scratch& scratch) {
  if (length <= 3) return subsumes_small(c, cs, d, ds, scratch);
  const bool shared = (c_signature.variable_mask & d_signature.variable_mask) != 0;
  return subsumes_multi(c, cs, d, ds, shared, scratch);
}

// Term `a` of an indexed clause against term `b` of the new clause, with a
// one-way variable map (two variables of `a` may both map to one of `b`).
bool match_variant(const TermBank& bank, TermId a, TermId b, Substitution& map, Scratch& scratch) {
  auto& pairs = scratch.pairs;
  pairs.clear();
  pairs.emplace_back(a, b);
  while (!pairs.empty()) {
    auto [x, y] = pairs.back();
    pairs.pop_back();
    const TermNode& xn = bank.node(x);
    const TermNode& yn = bank.node(y);
    if (xn.kind != yn.kind) return false;
    if (xn.kind == TermKind::Variable) {
      if (const TermId* bound = map.find(x)) {
        if (*bound != y) return false;
      } else {
        map.extend(x, y);
      }
      continue;
    }
    if (xn.ground) {
      if (x != y) return false;
      continue;
    }
    if (xn.name != yn.name || xn.arity != yn.arity) return false;
    for (std::uint32_t i = 0; i < xn.arity; ++i) pairs.emplace_back(xn.args[i], yn.args[i]);
  }
  return true;
}

bool is_variant_of(const TermBank& bank, std::span<const Literal> indexed, std::span<const Literal> clause,
                   Scratch& scratch) {
  if (indexed.size() != clause.size()) return false;
  Substitution& map = scratch.bindings;
  map.clear();
  for (std::size_t k = 0; k < clause.size(); ++k) {
    const Literal& c = indexed[k];
    const Literal& n = clause[k];
    if (c.polarity != n.polarity) return false;
    const TermNode& ca = bank.node(c.atom);
    const TermNode& na = bank.node(n.atom);
    if (!compatible(ca, na)) return false;
    for (std::uint32_t i = 0; i < ca.arity; ++i) {
      if (!match_variant(bank, ca.args[i], na.args[i], map, scratch)) return false;
    }
  }
  return true;
}

// Hash of the clause with every variable replaced by one wildcard: equal for
// any two clauses that pass the variant test, so variants meet in one bucket.
// Which function of the skeleton it is changes no answer (a bucket's ids are
// confirmed by the variant test, the lowest passing one answering, and every
// variant of a clause shares its bucket), so each symbol is folded in by one
// multiply and the whole mixed once at the end.
std::uint64_t skeleton_hash(const TermBank& bank, std::span<const Literal> literals) {
  const auto fold = [](std::uint64_t h, std::uint64_t value) {
    return std::rotl((h ^ value) * 0x9e3779b97f4a7c15ULL, 29);
  };
  std::uint64_t h = literals.size() + 1;
  SmallStack<TermId, 64> pending;  // pre-order: the first argument on top
  for (const Literal& literal : literals) {
    const TermNode& atom = bank.node(literal.atom);
    h = fold(h, literal_symbol_key(atom.name, atom.arity, literal.polarity));
    for (std::uint32_t i = atom.arity; i-- > 0;) pending.push(atom.args[i]);
    while (!pending.empty()) {
      const TermNode& n = bank.node(pending.pop());
      if (n.kind == TermKind::Variable) {
        h = fold(h, 0x5bd1e995u);
      } else if (n.ground) {
        // A ground subterm is its own skeleton; its structural hash stands in.
        h = fold(h, n.hash ^ 0x2545f4914f6cdd1dULL);
      } else {
        h = fold(h, symbol_hash_key(n.name, n.arity, static_cast<std::uint64_t>(n.kind)));
        for (std::uint32_t i = n.arity; i-- > 0;) pending.push(n.args[i]);
      }
    }
  }
  return hash_mix(h);
}

// The top of an argument as the general index sees it: 0 for a variable (a
// wildcard that matches anything), otherwise the symbol.
std::uint64_t top_key(const TermNode& n) {
  if (n.kind == TermKind::Variable) return 0;
  return hash_mix(symbol_hash_key(n.name, n.arity, static_cast<std::uint64_t>(n.kind))) | 1u;
}

// A literal key refined by the symbols on top of the first two arguments,
// or by the wildcard where that argument is a variable (or missing), or
// where `wildcard0`/`wildcard1` ask for it. A subsuming literal's refined
// key is one of the at most four that its partner offers: its own, and
// those with either or both tops replaced by the wildcard.
struct RefinedKeys {
  std::uint64_t base;  // the mixed literal key
  std::uint64_t top0;
  std::uint64_t top1;

  RefinedKeys(const TermBank& bank, const Literal& literal) {
    const TermNode& atom = bank.node(literal.atom);
    base = hash_mix(literal_key(bank, literal));
    top0 = atom.arity == 0 ? 0 : top_key(bank.node(atom.args[0]));
    top1 = atom.arity < 2 ? 0 : top_key(bank.node(atom.args[1]));
  }
  std::uint64_t key(bool wildcard0, bool wildcard1) const {
    return hash_combine_mixed(hash_combine_mixed(base, wildcard0 ? 0 : top0), wildcard1 ? 0 : top1);
  }
};

}  // namespace

// The general index files a clause under the ranks of its literals'
// refined keys, where a key's rank falls with the order in which keys are
// first filed: the keys first met late, mostly the rare ones, come first on
// a path, so that a query lacking them leaves the path at once. A key never
// filed has no rank, and a query leaves it out.
void SubsumptionChecker::filing_ranks(const TermBank& bank, std::span<const Literal> literals,
                                      std::vector<std::uint64_t>& ranks) {
  ranks.clear();
  for (const Literal& literal : literals) {
    const auto [it, added] = key_ranks_.try_emplace(RefinedKeys(bank, literal).key(false, false), 0);
    if (added) it->second = std::numeric_limits<std::uint64_t>::max() - key_ranks_.size();
    ranks.push_back(it->second);
  }
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
}

// The ranks of every filed key a literal of a subsumer meeting one of
// `literals` may have.
void SubsumptionChecker::offered_ranks(const TermBank& bank, std::span<const Literal> literals,
                                       std::vector<std::uint64_t>& ranks) const {
  ranks.clear();
  for (const Literal& literal : literals) {
    const RefinedKeys keys(bank, literal);
    for (const bool wildcard0 : {false, true}) {
      // A wildcard in place of a wildcard offers the same key again.
      if (wildcard0 && keys.top0 == 0) continue;
      for (const bool wildcard1 : {false, true}) {
        if (wildcard1 && keys.top1 == 0) continue;
        const auto it = key_ranks_.find(keys.key(wildcard0, wildcard1));
        if (it != key_ranks_.end()) ranks.push_back(it->second);
      }
    }
  }
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
}

void SubsumptionChecker::store(const Clause& clause) {
  literal_pool_.insert(literal_pool_.end(), clause.literals.begin(), clause.literals.end());
  literal_ends_.push_back(literal_pool_.size());
  signature_slot_.push_back(0);
}

std::span<const Literal> SubsumptionChecker::stored_literals(std::uint64_t id) const {
  if (id >= literal_ends_.size()) {
    throw InternalError("subsumption index: clause id " + std::to_string(id) + " not stored (" +
                        std::to_string(literal_ends_.size()) + " stored)");
  }
  const std::uint64_t begin = id == 0 ? 0 : literal_ends_[id - 1];
  return {literal_pool_.data() + begin, literal_ends_[id] - begin};
}

Clause SubsumptionChecker::stored(std::uint64_t id) const {
  const std::span<const Literal> literals = stored_literals(id);
  Clause clause;
  clause.literals.assign(literals.begin(), literals.end());
  clause.id = id;
  return clause;
}

void SubsumptionChecker::add_clause(const TermBank& bank, std::uint64_t id) {
  if (is_indexed(id)) return;
  add_clause(bank, id, format_clause(bank, stored(id)));
}

void SubsumptionChecker::add_clause(const TermBank& bank, std::uint64_t id, std::string_view text) {
  add_clause(bank, id, HashedText(text));
}

void SubsumptionChecker::add_clause(const TermBank& bank, std::uint64_t id, HashedText text) {
  if (is_indexed(id)) return;
  const std::span<const Literal> literals = stored_literals(id);  // no store happens below
  if (signatures_.size() >= std::numeric_limits<std::uint32_t>::max()) throw InternalError("subsumption index is full");
  signatures_.emplace_back();
  signature_slot_[id] = static_cast<std::uint32_t>(signatures_.size());
  ++indexed_count_;

  auto text_entry = text_to_id_.find(text);
  if (text_entry != text_to_id_.end()) {
    text_entry->second = id;
  } else {
    text_to_id_.emplace(OwnedHashedText(text), id);
  }

  ClauseSignature& signature = signatures_.back();
  signature.key_offset = key_pool_.size();
  compute_signature(bank, literals, signature, key_pool_);
  describe_literals(bank, literals, shape_pool_);
  flat_refs_.emplace_back();

  std::vector<std::uint64_t>& variant_ids = variants_[skeleton_of(bank, literals)];
  variant_ids.insert(std::lower_bound(variant_ids.begin(), variant_ids.end(), id), id);

  if (literals.empty()) {
    empty_ids_.insert(std::lower_bound(empty_ids_.begin(), empty_ids_.end(), id), id);
  } else if (literals.size() == 1) {
    const Literal& literal = literals.front();
    unit_atoms_[literal.polarity ? 1 : 0].insert(bank, literal.atom, unit_ids_.size());
    unit_ids_.push_back(id);
  } else {
    filing_ranks(bank, literals, scratch_.keys);
    general_index_.insert(scratch_.keys, id);
  }
}

FlatClauseView SubsumptionChecker::flat_of(const TermBank& bank, std::uint64_t id) const {
  std::optional<FlatClauses::Ref>& ref = flat_refs_[signature_slot_[id] - 1];
  if (!ref) ref = flat_pool_.add(bank, stored_literals(id));
  return flat_pool_.view(*ref);
}

std::optional<std::uint64_t> SubsumptionChecker::text_to_id(std::string_view text) const {
  return text_to_id(HashedText(text));
}

std::optional<std::uint64_t> SubsumptionChecker::text_to_id(HashedText text) const {
  auto found = text_to_id_.find(text);
  if (found == text_to_id_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::uint64_t> SubsumptionChecker::indexed_ids() const {
  std::vector<std::uint64_t> ids;
  ids.reserve(indexed_count_);
  for (std::uint64_t id = 0; id < signature_slot_.size(); ++id) {
    if (signature_slot_[id] != 0) ids.push_back(id);
  }
  return ids;
}

std::pair<bool, std::uint64_t> SubsumptionChecker::is_redundant(const TermBank& bank, const Clause& clause) const {
  return is_redundant(bank, clause, format_clause(bank, clause));
}

std::pair<bool, std::uint64_t> SubsumptionChecker::is_redundant(const TermBank& bank, const Clause& clause,
                                                                std::string_view text) const {
  return is_redundant(bank, clause, HashedText(text));
}

std::pair<bool, std::uint64_t> SubsumptionChecker::is_redundant(const TermBank& bank, const Clause& clause,
                                                                HashedText text) const {
  if (auto found = text_to_id(text)) return {true, *found};
  if (auto variant = find_variant(bank, clause.literals)) return {true, *variant};
  if (!clause.literals.empty()) {
    if (auto unit = find_unit_subsumer(bank, clause)) return {true, *unit};
  }
  if (auto subsumer = find_general_subsumer(bank, clause)) return {true, *subsumer};
  return {false, 0};
}

std::uint64_t SubsumptionChecker::skeleton_of(const TermBank& bank, std::span<const Literal> literals) const {
  if (!skeleton_ || !std::ranges::equal(literals, skeleton_literals_)) {
    skeleton_literals_.assign(literals.begin(), literals.end());
    skeleton_ = skeleton_hash(bank, literals);
  }
  return *skeleton_;
}

std::optional<std::uint64_t> SubsumptionChecker::find_variant(const TermBank& bank,
                                                              std::span<const Literal> literals) const {
  auto bucket = variants_.find(skeleton_of(bank, literals));
  if (bucket == variants_.end()) return std::nullopt;
  for (std::uint64_t id : bucket->second) {
    if (is_variant_of(bank, stored_literals(id), literals, scratch_)) return id;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> SubsumptionChecker::find_unit_subsumer(const TermBank& bank, const Clause& clause) const {
  if (unit_ids_.empty()) return std::nullopt;
  // The answer is the first unit in indexing order that matches any
  // literal: the units whose atom may match are tried in that order.
  unit_candidates_.clear();
  for (std::uint32_t i = 0; i < clause.literals.size(); ++i) {
    const Literal& literal = clause.literals[i];
    flat_query_.clear();
    flat_query_.append(bank, literal.atom);
    found_.clear();
    unit_atoms_[literal.polarity ? 1 : 0].generalizations(flat_query_, 0, found_);
    for (std::uint64_t position : found_) unit_candidates_.push_back({position, i});
  }
  std::sort(unit_candidates_.begin(), unit_candidates_.end());
  for (const UnitCandidate& candidate : unit_candidates_) {
    const Literal& unit = stored_literals(unit_ids_[candidate.position]).front();
    if (literal_matches(bank, unit, clause.literals[candidate.literal], scratch_)) {
      return unit_ids_[candidate.position];
    }
  }
  return std::nullopt;
}

// The general stage (4): the lowest indexed clause with strictly fewer
// literals that subsumes the clause. An empty clause subsumes every clause
// and is kept apart; the others come from the general index, which holds
// the clauses of two or more literals. Units need no test here: any unit
// that would pass has already answered in the unit stage, whose test is
// weaker.
std::optional<std::uint64_t> SubsumptionChecker::find_general_subsumer(const TermBank& bank,
                                                                       const Clause& clause) const {
  const std::size_t n = clause.literals.size();
  if (n == 0) return std::nullopt;
  std::optional<std::uint64_t> best;
  if (!empty_ids_.empty()) best = empty_ids_.front();
  if (n < 3 || general_index_.size() == 0) return best;

  found_.clear();
  offered_ranks(bank, clause.literals, query_keys_);
  general_index_.subsets_of(query_keys_, found_);
  if (found_.empty()) return best;

  Scratch& scratch = scratch_;
  ClauseSignature signature;
  scratch.keys.clear();
  compute_signature(bank, clause.literals, signature, scratch.keys);
  // Every test answers alone, so the lowest subsumer is found in the
  // index's order as well as in id order: a success only bounds the ids
  // still worth testing.
  scratch.shapes.clear();
  describe_literals(bank, clause.literals, scratch.shapes);
  scratch.instance.reset(bank, clause.literals);
  for (std::uint64_t id : found_) {
    if (best && id >= *best) continue;
    const ClauseSignature& full = signature_of(id);
    if (full.literal_count >= n || !may_subsume(full, keys_of(full), signature, scratch.keys)) continue;
    if (subsumes(n, flat_of(bank, id), shapes_of(full), full, scratch.instance, scratch.shapes, signature, scratch)) {
      best = id;
    }
  }
  return best;
}

std::vector<std::uint64_t> SubsumptionChecker::find_subsumed(const TermBank& bank, std::uint64_t subsumer_id,
                                                             std::span<const std::uint64_t> candidates) const {
  const std::span<const Literal> subsumer = stored_literals(subsumer_id);
  const std::size_t n = subsumer.size();
  Scratch& scratch = scratch_;
  ClauseSignature subsumer_signature;
  std::span<const std::uint64_t> subsumer_keys;
  std::span<const LiteralShape> subsumer_shapes;
  std::vector<std::uint64_t> local_keys;
  std::vector<LiteralShape> local_shapes;
  if (is_indexed(subsumer_id)) {
    subsumer_signature = signature_of(subsumer_id);
    subsumer_keys = keys_of(subsumer_signature);
    subsumer_shapes = shapes_of(subsumer_signature);
  } else {
    compute_signature(bank, subsumer, subsumer_signature, local_keys);
    describe_literals(bank, subsumer, local_shapes);
    subsumer_keys = local_keys;
    subsumer_shapes = local_shapes;
  }

  std::optional<FlatClauseView> subsumer_flat;  // made for the first exact test of two or more literals
  ClauseSignature local_signature;
  std::vector<std::uint64_t> result;
  for (std::uint64_t candidate : candidates) {
    if (candidate == subsumer_id) continue;
    const std::span<const Literal> target = stored_literals(candidate);
    if (target.size() < n) continue;
    std::span<const LiteralShape> target_shapes;
    const ClauseSignature* target_signature = &local_signature;
    if (is_indexed(candidate)) {
      const ClauseSignature& signature = signature_of(candidate);
      if (!may_subsume(subsumer_signature, subsumer_keys, signature, keys_of(signature))) continue;
      target_shapes = shapes_of(signature);
      target_signature = &signature;
    } else {
      scratch.keys.clear();
      compute_signature(bank, target, local_signature, scratch.keys);
      if (!may_subsume(subsumer_signature, subsumer_keys, local_signature, scratch.keys)) continue;
      scratch.other_shapes.clear();
      describe_literals(bank, target, scratch.other_shapes);
      target_shapes = scratch.other_shapes;
    }
    bool subsumed = false;
    if (n == 1) {
      for (std::size_t k = 0; k < target.size() && !subsumed; ++k) {
        subsumed = may_match(subsumer_shapes.front(), target_shapes[k]) &&
                   literal_matches(bank, subsumer.front(), target[k], scratch);
      }
    } else {
      if (!subsumer_flat) {
        scratch.flat.clear();
        subsumer_flat = scratch.flat.view(scratch.flat.add(bank, subsumer));
      }
      if (is_indexed(candidate)) {
        const FlatClauseView flat = flat_of(bank, candidate);
        subsumed = subsumes(n, *subsumer_flat, subsumer_shapes, subsumer_signature, flat, target_shapes,
                            *target_signature, scratch);
      } else {
        scratch.instance.reset(bank, target);
        subsumed = subsumes(n, *subsumer_flat, subsumer_shapes, subsumer_signature, scratch.instance, target_shapes,
                            *target_signature, scratch);
      }
    }
    if (subsumed) result.push_back(candidate);
  }
  return result;
}

}  // namespace kestrimund
