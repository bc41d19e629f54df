#include "saturation/subsumption.h"

#include <algorithm>
#include <limits>
#include <string>

#include "fol/format.h"
#include "fol/hash_mix.h"
#include "fol/internal_error.h"
#include "fol/substitution.h"

namespace kestrimund {

namespace {

std::uint64_t combine(std::uint64_t seed, std::uint64_t value) { return hash_mix(seed ^ (value + 0x9e3779b97f4a7c15ULL)); }

// Work space of one query, so that the tests allocate once per query rather
// than once per trial. A trial extends the bindings and, when it fails, is
// undone back to its mark, which is the same as working on a copy and
// dropping it.
struct Scratch {
  Substitution bindings;  // pattern variable -> matched term
  std::vector<std::pair<TermId, TermId>> pairs;
  std::vector<TermId> terms;
  std::vector<std::uint8_t> used;
};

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

bool search_small(const TermBank& bank, std::span<const Literal> c, std::span<const Literal> d, std::size_t i,
                  Scratch& scratch) {
  if (i == c.size()) return true;
  if (d.empty()) return false;
  for (std::size_t k = 0; k < d.size(); ++k) {
    if (scratch.used[k] || d[k].polarity != c[i].polarity) continue;
    const Substitution::Mark mark = scratch.bindings.mark();
    if (match_literal(bank, c[i], d[k], scratch.bindings)) {
      scratch.used[k] = 1;
      if (search_small(bank, c, d, i + 1, scratch)) return true;
      scratch.used[k] = 0;
    }
    scratch.bindings.undo(mark);
  }
  return false;
}

// Complete backtracking test. Recursion depth is the subsumer's length,
// which callers keep at three or less.
bool subsumes_small(const TermBank& bank, std::span<const Literal> c, std::span<const Literal> d, Scratch& scratch) {
  if (d.size() < c.size()) return false;
  scratch.bindings.clear();
  scratch.used.assign(d.size(), 0);
  return search_small(bank, c, d, 0, scratch);
}

// Applying the bindings to `literal` leaves it unchanged: no variable of it
// is bound to anything but itself.
bool fixed_by(const TermBank& bank, const Literal& literal, const Substitution& bindings, Scratch& scratch) {
  const TermNode& atom = bank.node(literal.atom);
  if (atom.ground) return true;
  auto& terms = scratch.terms;
  terms.assign(atom.args, atom.args + atom.arity);
  while (!terms.empty()) {
    TermId t = terms.back();
    terms.pop_back();
    const TermNode& n = bank.node(t);
    if (n.ground) continue;
    if (n.kind == TermKind::Variable) {
      const TermId* bound = bindings.find(t);
      if (bound != nullptr && *bound != t) return false;
      continue;
    }
    terms.insert(terms.end(), n.args, n.args + n.arity);
  }
  return true;
}

// Greedy test: each literal of `c` takes the first free literal of `d` that
// it matches and that the bindings leave unchanged (matching makes c's
// instance equal to d's literal, so this is "c' equals d'"); no choice is
// revisited.
bool subsumes_multi(const TermBank& bank, std::span<const Literal> c, std::span<const Literal> d, Scratch& scratch) {
  if (d.size() < c.size()) return false;
  Substitution& bindings = scratch.bindings;
  bindings.clear();
  scratch.used.assign(d.size(), 0);
  for (const Literal& literal : c) {
    bool accepted = false;
    for (std::size_t k = 0; k < d.size(); ++k) {
      if (scratch.used[k] || d[k].polarity != literal.polarity) continue;
      const Substitution::Mark mark = bindings.mark();
      if (match_literal(bank, literal, d[k], bindings) && fixed_by(bank, d[k], bindings, scratch)) {
        scratch.used[k] = 1;
        accepted = true;
        break;
      }
      bindings.undo(mark);
    }
    if (!accepted) return false;
  }
  return true;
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
std::uint64_t skeleton_hash(const TermBank& bank, std::span<const Literal> literals, Scratch& scratch) {
  std::uint64_t h = hash_mix(literals.size() + 1);
  auto& terms = scratch.terms;
  for (const Literal& literal : literals) {
    const TermNode& atom = bank.node(literal.atom);
    h = combine(h, (static_cast<std::uint64_t>(atom.name) << 32) ^ (static_cast<std::uint64_t>(atom.arity) << 1) ^
                       (literal.polarity ? 1u : 0u));
    terms.assign(atom.args, atom.args + atom.arity);
    std::reverse(terms.begin(), terms.end());
    while (!terms.empty()) {
      const TermNode& n = bank.node(terms.back());
      terms.pop_back();
      if (n.kind == TermKind::Variable) {
        h = combine(h, 0x5bd1e995u);
      } else if (n.ground) {
        // A ground subterm is its own skeleton; its structural hash stands in.
        h = combine(h, n.hash ^ 0x2545f4914f6cdd1dULL);
      } else {
        h = combine(h, (static_cast<std::uint64_t>(n.name) << 32) ^ (static_cast<std::uint64_t>(n.arity) << 3) ^
                           static_cast<std::uint64_t>(n.kind));
        for (std::uint32_t i = n.arity; i > 0; --i) terms.push_back(n.args[i - 1]);
      }
    }
  }
  return h;
}

// The top of an argument as the unit index sees it: 0 for a variable (a
// wildcard that matches anything), otherwise the symbol.
std::uint64_t top_key(const TermNode& n) {
  if (n.kind == TermKind::Variable) return 0;
  return hash_mix((static_cast<std::uint64_t>(n.name) << 32) ^ (static_cast<std::uint64_t>(n.arity) << 2) ^
             static_cast<std::uint64_t>(n.kind)) |
         1u;
}

std::uint64_t unit_bucket_key(std::uint64_t literal_key, std::uint64_t top0, std::uint64_t top1) {
  return combine(combine(hash_mix(literal_key), top0), top1);
}

std::uint64_t pair_bucket_key(std::uint64_t first, std::uint64_t second) { return combine(hash_mix(first), second); }

// A literal key refined by the symbol on top of the first argument, or by
// the wildcard when that argument is a variable (or missing). A subsuming
// literal's refined key is one of the at most two that its partner offers:
// its own, and the wildcard one.
std::uint64_t refined_key(const TermBank& bank, const Literal& literal, bool wildcard0, bool wildcard1) {
  const TermNode& atom = bank.node(literal.atom);
  const std::uint64_t top0 = (wildcard0 || atom.arity == 0) ? 0 : top_key(bank.node(atom.args[0]));
  const std::uint64_t top1 = (wildcard1 || atom.arity < 2) ? 0 : top_key(bank.node(atom.args[1]));
  return combine(combine(hash_mix(literal_key(bank, literal)), top0), top1);
}

}  // namespace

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
  if (is_indexed(id)) return;
  const Clause clause = stored(id);
  if (signatures_.size() >= std::numeric_limits<std::uint32_t>::max()) throw InternalError("subsumption index is full");
  signatures_.emplace_back();
  signature_slot_[id] = static_cast<std::uint32_t>(signatures_.size());
  ++indexed_count_;

  auto text_entry = text_to_id_.find(text);
  if (text_entry != text_to_id_.end()) {
    text_entry->second = id;
  } else {
    text_to_id_.emplace(std::string(text), id);
  }

  Scratch scratch;
  ClauseSignature& signature = signatures_.back();
  signature.key_offset = key_pool_.size();
  compute_signature(bank, clause, signature, key_pool_);

  std::vector<std::uint64_t>& variant_ids = variants_[skeleton_hash(bank, clause.literals, scratch)];
  variant_ids.insert(std::lower_bound(variant_ids.begin(), variant_ids.end(), id), id);

  if (clause.literals.empty()) {
    empty_ids_.insert(std::lower_bound(empty_ids_.begin(), empty_ids_.end(), id), id);
  } else if (clause.literals.size() == 1) {
    const Literal& literal = clause.literals.front();
    const TermNode& atom = bank.node(literal.atom);
    std::uint64_t top0 = atom.arity > 0 ? top_key(bank.node(atom.args[0])) : 0;
    std::uint64_t top1 = atom.arity > 1 ? top_key(bank.node(atom.args[1])) : 0;
    auto position = static_cast<std::uint32_t>(unit_ids_.size());
    unit_ids_.push_back(id);
    unit_buckets_[unit_bucket_key(literal_key(bank, literal), top0, top1)].push_back(position);
  } else {
    // Any two literals of a subsumer meet two distinct literals of the
    // clause it subsumes, which offer their keys; so the clause may be filed
    // under any two of its literals' keys. The two rarest so far make the
    // smallest buckets.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> refined;  // (filed so far, key)
    refined.reserve(clause.literals.size());
    for (const Literal& literal : clause.literals) {
      const std::uint64_t key = refined_key(bank, literal, false, false);
      const auto seen = refined_key_counts_.find(key);
      refined.emplace_back(seen == refined_key_counts_.end() ? 0 : seen->second, key);
    }
    for (const auto& [count, key] : refined) ++refined_key_counts_[key];
    std::partial_sort(refined.begin(), refined.begin() + 2, refined.end());
    const std::uint64_t first = std::min(refined[0].second, refined[1].second);
    const std::uint64_t second = std::max(refined[0].second, refined[1].second);
    std::vector<ForwardEntry>& bucket = forward_buckets_[pair_bucket_key(first, second)];
    ForwardEntry entry{id, signature.literal_key_mask, signature.symbol_mask, signature.literal_count};
    bucket.insert(std::upper_bound(bucket.begin(), bucket.end(), entry,
                                   [](const ForwardEntry& a, const ForwardEntry& b) { return a.id < b.id; }),
                  entry);
  }
}

std::optional<std::uint64_t> SubsumptionChecker::text_to_id(std::string_view text) const {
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
  if (auto found = text_to_id(text)) return {true, *found};
  if (auto variant = find_variant(bank, clause.literals)) return {true, *variant};
  if (!clause.literals.empty()) {
    if (auto unit = find_unit_subsumer(bank, clause)) return {true, *unit};
  }
  if (auto subsumer = find_general_subsumer(bank, clause)) return {true, *subsumer};
  return {false, 0};
}

std::optional<std::uint64_t> SubsumptionChecker::find_variant(const TermBank& bank,
                                                              std::span<const Literal> literals) const {
  Scratch scratch;
  auto bucket = variants_.find(skeleton_hash(bank, literals, scratch));
  if (bucket == variants_.end()) return std::nullopt;
  for (std::uint64_t id : bucket->second) {
    if (is_variant_of(bank, stored_literals(id), literals, scratch)) return id;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> SubsumptionChecker::find_unit_subsumer(const TermBank& bank, const Clause& clause) const {
  if (unit_ids_.empty()) return std::nullopt;
  Scratch scratch;
  // The answer is the first unit in indexing order that matches any literal,
  // so each bucket is read only up to the best position found so far.
  std::size_t best = unit_ids_.size();
  for (const Literal& literal : clause.literals) {
    const TermNode& atom = bank.node(literal.atom);
    std::uint64_t key = literal_key(bank, literal);
    std::uint64_t tops0[2] = {0, 0};
    std::uint64_t tops1[2] = {0, 0};
    std::size_t count0 = 1;
    std::size_t count1 = 1;
    // A unit argument that is a variable matches anything; one with a symbol
    // on top matches only arguments with that symbol on top.
    if (atom.arity > 0 && (tops0[1] = top_key(bank.node(atom.args[0]))) != 0) count0 = 2;
    if (atom.arity > 1 && (tops1[1] = top_key(bank.node(atom.args[1]))) != 0) count1 = 2;
    for (std::size_t i = 0; i < count0; ++i) {
      for (std::size_t j = 0; j < count1; ++j) {
        auto bucket = unit_buckets_.find(unit_bucket_key(key, tops0[i], tops1[j]));
        if (bucket == unit_buckets_.end()) continue;
        for (std::uint32_t position : bucket->second) {
          if (position >= best) break;
          if (literal_matches(bank, stored_literals(unit_ids_[position]).front(), literal, scratch)) {
            best = position;
            break;
          }
        }
      }
    }
  }
  if (best == unit_ids_.size()) return std::nullopt;
  return unit_ids_[best];
}

// Stages 4 and 5 of the scan: the lowest indexed clause with strictly fewer
// literals that subsumes the clause. Units need no test here: any unit that
// would pass has already answered in the unit stage, whose test is weaker.
std::optional<std::uint64_t> SubsumptionChecker::find_general_subsumer(const TermBank& bank,
                                                                       const Clause& clause) const {
  const std::size_t n = clause.literals.size();
  if (n == 0) return std::nullopt;
  std::optional<std::uint64_t> best;
  if (!empty_ids_.empty()) best = empty_ids_.front();
  if (n < 3 || forward_buckets_.empty()) return best;

  ClauseSignature signature;
  std::vector<std::uint64_t> keys;
  keys.reserve(n);
  compute_signature(bank, clause, signature, keys);

  std::vector<const ForwardEntry*> survivors;
  auto visit = [&](std::uint64_t first, std::uint64_t second) {
    auto bucket = forward_buckets_.find(pair_bucket_key(first, second));
    if (bucket == forward_buckets_.end()) return;
    for (const ForwardEntry& entry : bucket->second) {
      if (best && entry.id >= *best) break;  // entries ascend by id
      if (entry.literal_count >= n || (entry.literal_key_mask & ~signature.literal_key_mask) != 0 ||
          (entry.symbol_mask & ~signature.symbol_mask) != 0) {
        continue;
      }
      const ClauseSignature& full = signature_of(entry.id);
      std::span<const std::uint64_t> entry_keys(key_pool_.data() + full.key_offset, full.literal_count);
      if (may_subsume(full, entry_keys, signature, keys)) survivors.push_back(&entry);
    }
  };
  // A candidate is filed under two of its refined keys; a subsumer's
  // two literals meet two distinct literals of the clause, each offering its
  // own refined key and those with wildcards. Visit every such pair once.
  std::vector<std::pair<std::uint64_t, std::size_t>> offered;  // refined key, literal position
  offered.reserve(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // A subsumer's literal has, at each of the first two arguments, either a
    // variable or the same top symbol as its partner here.
    const std::size_t first = offered.size();
    for (const bool wildcard0 : {false, true}) {
      for (const bool wildcard1 : {false, true}) {
        const std::uint64_t key = refined_key(bank, clause.literals[i], wildcard0, wildcard1);
        bool seen = false;
        for (std::size_t k = first; k < offered.size(); ++k) seen = seen || offered[k].first == key;
        if (!seen) offered.emplace_back(key, i);
      }
    }
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  pairs.reserve(offered.size() * offered.size() / 2);
  for (std::size_t a = 0; a < offered.size(); ++a) {
    for (std::size_t b = a + 1; b < offered.size(); ++b) {
      if (offered[a].second == offered[b].second) continue;
      pairs.emplace_back(std::min(offered[a].first, offered[b].first), std::max(offered[a].first, offered[b].first));
    }
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  for (const auto& [first, second] : pairs) visit(first, second);
  if (survivors.empty()) return best;
  std::sort(survivors.begin(), survivors.end(),
            [](const ForwardEntry* a, const ForwardEntry* b) { return a->id < b->id; });
  survivors.erase(std::unique(survivors.begin(), survivors.end()), survivors.end());

  Scratch scratch;
  for (const ForwardEntry* entry : survivors) {
    if (best && entry->id >= *best) break;
    const std::span<const Literal> subsumer = stored_literals(entry->id);
    bool subsumes = n <= 3 ? subsumes_small(bank, subsumer, clause.literals, scratch)
                           : subsumes_multi(bank, subsumer, clause.literals, scratch);
    if (subsumes) return entry->id;
  }
  return best;
}

std::vector<std::uint64_t> SubsumptionChecker::find_subsumed(const TermBank& bank, std::uint64_t subsumer_id,
                                                             std::span<const std::uint64_t> candidates) const {
  const Clause subsumer = stored(subsumer_id);
  const std::size_t n = subsumer.literals.size();
  std::vector<std::uint64_t> local_keys;
  ClauseSignature local_signature;
  ClauseSignature subsumer_signature;
  std::span<const std::uint64_t> subsumer_keys;
  if (is_indexed(subsumer_id)) {
    subsumer_signature = signature_of(subsumer_id);
    subsumer_keys = {key_pool_.data() + subsumer_signature.key_offset, n};
  } else {
    compute_signature(bank, subsumer, subsumer_signature, local_keys);
    subsumer_keys = local_keys;
  }
  std::vector<std::uint64_t> candidate_keys;

  Scratch scratch;
  std::vector<std::uint64_t> result;
  for (std::uint64_t candidate : candidates) {
    if (candidate == subsumer_id) continue;
    const std::span<const Literal> target = stored_literals(candidate);
    if (target.size() < n) continue;
    if (is_indexed(candidate)) {
      const ClauseSignature& signature = signature_of(candidate);
      if (!may_subsume(subsumer_signature, subsumer_keys, signature,
                       {key_pool_.data() + signature.key_offset, target.size()})) {
        continue;
      }
    } else {
      candidate_keys.clear();
      compute_signature(bank, stored(candidate), local_signature, candidate_keys);
      if (!may_subsume(subsumer_signature, subsumer_keys, local_signature, candidate_keys)) continue;
    }
    bool subsumed = false;
    if (n == 1) {
      const Literal& pattern = subsumer.literals.front();
      for (const Literal& literal : target) {
        if (literal.polarity == pattern.polarity && literal_matches(bank, pattern, literal, scratch)) {
          subsumed = true;
          break;
        }
      }
    } else if (n <= 3) {
      subsumed = subsumes_small(bank, subsumer.literals, target, scratch);
    } else {
      subsumed = subsumes_multi(bank, subsumer.literals, target, scratch);
    }
    if (subsumed) result.push_back(candidate);
  }
  return result;
}

}  // namespace kestrimund
