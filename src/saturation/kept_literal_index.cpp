#include "saturation/kept_literal_index.h"

#include <algorithm>
#include <limits>

#include "fol/internal_error.h"
#include "fol/keys.h"
#include "fol/term_queries.h"

namespace kestrimund {

namespace {

// For each literal, whether it is the first of its equals in the clause.
// Short clauses compare pairwise; a long one (an input clause may hold
// thousands of literals) sorts, so that filing it stays far from quadratic.
std::vector<std::uint8_t> first_occurrences(std::span<const Literal> literals) {
  constexpr std::size_t kPairwiseUpTo = 32;
  std::vector<std::uint8_t> first(literals.size(), 1);
  if (literals.size() <= kPairwiseUpTo) {
    for (std::size_t i = 0; i < literals.size(); ++i) {
      first[i] = std::find(literals.begin(), literals.begin() + static_cast<std::ptrdiff_t>(i), literals[i]) ==
                 literals.begin() + static_cast<std::ptrdiff_t>(i);
    }
    return first;
  }
  std::vector<std::pair<std::uint64_t, std::size_t>> order;
  order.reserve(literals.size());
  for (std::size_t i = 0; i < literals.size(); ++i) {
    order.emplace_back((std::uint64_t{literals[i].atom.index} << 1) | (literals[i].polarity ? 1u : 0u), i);
  }
  std::sort(order.begin(), order.end());
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (order[k].first == order[k - 1].first) first[order[k].second] = 0;
  }
  return first;
}

// Some variable occurs twice: the tree's answers then need matching.
bool repeats_a_variable(const TermBank& bank, TermId atom) {
  if (bank.node(atom).ground) return false;
  std::vector<TermId> variables = term_variables(bank, atom);
  std::sort(variables.begin(), variables.end());
  return std::adjacent_find(variables.begin(), variables.end()) != variables.end();
}

std::uint64_t predicate_list(const TermNode& atom, bool polarity) {
  return hash_mix(literal_symbol_key(atom.name, atom.arity, polarity));
}

std::uint64_t refined_list(std::uint64_t predicate, const TermNode& argument, std::uint32_t position) {
  return literal_argument_key(predicate, argument.name, argument.arity, static_cast<std::uint64_t>(argument.kind),
                              position);
}

std::uint32_t id_of(std::uint32_t id) { return id; }
template <typename Entry>
std::uint32_t id_of(const Entry& entry) {
  return entry.id;
}

// Files `entry` in a list ascending by id, once (an entry of the same id
// that is there still from an earlier filing is overwritten).
template <typename Entry>
void file_once(std::vector<Entry>& entries, const Entry& entry) {
  if (entries.empty() || id_of(entries.back()) < id_of(entry)) {
    entries.push_back(entry);
    return;
  }
  const auto at = std::lower_bound(entries.begin(), entries.end(), id_of(entry),
                                   [](const Entry& filed, std::uint32_t id) { return id_of(filed) < id; });
  if (at != entries.end() && id_of(*at) == id_of(entry)) {
    *at = entry;
  } else {
    entries.insert(at, entry);
  }
}

// Names are interned: a multiplicative hash of the id spreads them well
// enough over 64 bits.
std::uint64_t symbol_bit(const TermNode& node) {
  return std::uint64_t{1} << ((std::uint64_t{node.name} * 0x9e3779b97f4a7c15ULL) >> 58);
}

// One bit (of 64, hashed) per symbol of `atom` down to its arguments'
// arguments: an instance has each at the same place. Deeper symbols are
// left to the exact test, so that deep terms cost little.
std::uint64_t shallow_symbol_bits(const TermBank& bank, TermId atom) {
  const TermNode& top = bank.node(atom);
  std::uint64_t bits = symbol_bit(top);
  for (std::uint32_t i = 0; i < top.arity; ++i) {
    const TermNode& argument = bank.node(top.args[i]);
    if (argument.kind == TermKind::Variable) continue;
    bits |= symbol_bit(argument);
    for (std::uint32_t j = 0; j < argument.arity; ++j) {
      const TermNode& below = bank.node(argument.args[j]);
      if (below.kind != TermKind::Variable) bits |= symbol_bit(below);
    }
  }
  return bits;
}

std::uint16_t saturated(std::uint64_t count) {
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::uint16_t>::max()));
}

// The symbols of `term`, counted up to `most`.
std::size_t symbols_in(const TermBank& bank, TermId term, std::size_t most) {
  const TermNode& node = bank.node(term);
  if (node.kind == TermKind::Variable || most == 0) return 0;
  std::size_t count = 1;
  for (std::uint32_t j = 0; j < node.arity && count < most; ++j) count += symbols_in(bank, node.args[j], most - count);
  return count;
}

// The symbols of `literal` its lists do not see (all but the top symbols of
// its first two arguments), counted up to `most`. With none, the tree cannot
// find fewer clauses than the lists (repeated variables aside, which the
// exact test checks anyway).
std::size_t symbols_unseen_by_lists(const TermBank& bank, const Literal& literal, std::size_t most) {
  const TermNode& atom = bank.node(literal.atom);
  std::size_t count = 0;
  for (std::uint32_t i = 0; i < atom.arity && count < most; ++i) {
    if (i >= 2) {
      count += symbols_in(bank, atom.args[i], most - count);
      continue;
    }
    const TermNode& argument = bank.node(atom.args[i]);
    if (argument.kind == TermKind::Variable) continue;
    for (std::uint32_t j = 0; j < argument.arity && count < most; ++j) {
      count += symbols_in(bank, argument.args[j], most - count);
    }
  }
  return count;
}

}  // namespace

std::size_t KeptLiteralIndex::filing_lists(const TermBank& bank, const Literal& literal, std::uint64_t codes[3]) {
  const TermNode& atom = bank.node(literal.atom);
  const std::uint64_t predicate = predicate_list(atom, literal.polarity);
  std::size_t count = 0;
  codes[count++] = predicate;
  for (std::uint32_t i = 0; i < 2 && i < atom.arity; ++i) {
    const TermNode& argument = bank.node(atom.args[i]);
    if (argument.kind != TermKind::Variable) codes[count++] = refined_list(predicate, argument, i);
  }
  return count;
}

std::size_t KeptLiteralIndex::instance_lists(const TermBank& bank, const Literal& literal, std::uint64_t codes[2]) {
  std::uint64_t filing[3];
  const std::size_t count = filing_lists(bank, literal, filing);
  // An instance keeps every non-variable argument's top symbol.
  if (count == 1) {
    codes[0] = filing[0];
    return 1;
  }
  std::copy(filing + 1, filing + count, codes);
  return count - 1;
}

std::span<const KeptLiteralIndex::Entry> KeptLiteralIndex::list(std::uint64_t code) const {
  const auto it = lists_.find(code);
  if (it == lists_.end()) return {};
  return it->second.entries;
}

void KeptLiteralIndex::insert(const TermBank& bank, std::span<const Literal> literals, std::uint64_t id) {
  if (id > std::numeric_limits<std::uint32_t>::max()) throw InternalError("clause id too large to file");
  if (filed_entries_.size() <= id) {
    filed_entries_.resize(std::max<std::size_t>(id + 1, filed_entries_.size() * 2), Entry{});
    list_codes_.resize(filed_entries_.size());
  }
  // The clause's lists first: each entry carries all of them.
  std::vector<std::uint64_t>& held = held_scratch_;
  held.clear();
  std::uint64_t weight = 0;
  std::uint64_t symbols = 0;
  for (const Literal& literal : literals) {
    weight += bank.node(literal.atom).symbol_count;
    symbols |= shallow_symbol_bits(bank, literal.atom);
    std::uint64_t codes[3];
    const std::size_t n = filing_lists(bank, literal, codes);
    held.insert(held.end(), codes, codes + n);
  }
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  Entry entry{0, symbols, static_cast<std::uint32_t>(id), saturated(literals.size()), saturated(weight)};
  for (std::uint64_t code : held) entry.lists |= list_bit(code);
  filed_entries_[id] = entry;
  for (std::uint64_t code : held) file_once(lists_[code].entries, entry);
  list_codes_[id] = held;
  const std::vector<std::uint8_t> first = first_occurrences(literals);
  for (std::size_t position = 0; position < literals.size(); ++position) {
    // Once per literal, also when the clause holds it twice.
    if (!first[position]) continue;
    const Literal& literal = literals[position];
    auto [it, added] = slot_of_.try_emplace(literal_code(literal), 0);
    if (added) {
      std::uint32_t slot;
      if (!free_slots_.empty()) {
        slot = free_slots_.back();
        free_slots_.pop_back();
      } else {
        slot = static_cast<std::uint32_t>(filed_.size());
        filed_.emplace_back();
      }
      it->second = slot;
      filed_[slot].atom = literal.atom;
      atoms_[literal.polarity ? 1 : 0].insert(bank, literal.atom, slot);
    }
    FiledLiteral& filed = filed_[it->second];
    file_once(filed.clauses, entry.id);  // may be there still from an earlier filing
    ++filed.live;
    ++entry_count_;
  }
}

void KeptLiteralIndex::remove(const TermBank& bank, std::span<const Literal> literals, std::uint64_t id) {
  if (!is_filed(id)) return;
  filed_entries_[id].lists = 0;
  // The lists learn that one more of their entries left, and drop those
  // that left once they are half of the list.
  for (std::uint64_t code : list_codes_[id]) {
    const auto entry = lists_.find(code);
    if (entry == lists_.end()) continue;
    ClauseList& list = entry->second;
    if (++list.left * 2 < list.entries.size()) continue;
    std::erase_if(list.entries, [&](const Entry& other) { return !is_filed(other.id); });
    list.left = 0;
    if (list.entries.empty()) lists_.erase(entry);
  }
  std::vector<std::uint64_t>().swap(list_codes_[id]);
  const std::vector<std::uint8_t> first = first_occurrences(literals);
  for (std::size_t position = 0; position < literals.size(); ++position) {
    const Literal& literal = literals[position];
    const auto it = slot_of_.find(literal_code(literal));
    if (it == slot_of_.end()) continue;
    const std::uint32_t slot = it->second;
    FiledLiteral& filed = filed_[slot];
    // Once per literal, also when the clause holds it twice.
    if (!first[position]) continue;
    --filed.live;
    --entry_count_;
    if (filed.live != 0) {
      if (2 * filed.live <= filed.clauses.size()) {
        std::erase_if(filed.clauses, [&](std::uint32_t other) { return !is_filed(other); });
      }
      continue;
    }
    atoms_[literal.polarity ? 1 : 0].remove(bank, literal.atom, slot);
    filed.clauses.clear();
    filed.clauses.shrink_to_fit();
    slot_of_.erase(it);
    free_slots_.push_back(slot);
  }
}

void KeptLiteralIndex::instance_slots(const TermBank& bank, const Literal& literal, std::vector<std::uint64_t>& slots) {
  slots.clear();
  if (bank.node(literal.atom).ground) {
    // A ground literal's only instance is itself.
    if (const auto it = slot_of_.find(literal_code(literal)); it != slot_of_.end()) slots.push_back(it->second);
    return;
  }
  query_.clear();
  query_.append(bank, literal.atom);
  atoms_[literal.polarity ? 1 : 0].instances(query_, 0, slots);
  if (!repeats_a_variable(bank, literal.atom)) return;
  // The tree does not check repeated variables: matching does.
  std::erase_if(slots, [&](std::uint64_t slot) {
    sigma_.clear();
    return !match_term(bank, literal.atom, filed_[slot].atom, sigma_);
  });
}

void KeptLiteralIndex::clauses_with_instances(const TermBank& bank, std::span<const Literal> pattern,
                                              std::vector<std::uint64_t>& out) {
  candidates(bank, pattern, Demand{}, out);
}

void KeptLiteralIndex::subsumption_candidates(const TermBank& bank, std::span<const Literal> pattern,
                                              std::vector<std::uint64_t>& out) {
  Demand demand;
  std::uint64_t weight = 0;
  for (const Literal& literal : pattern) {
    weight += bank.node(literal.atom).symbol_count;
    demand.symbols |= shallow_symbol_bits(bank, literal.atom);
  }
  demand.literals = saturated(pattern.size());
  demand.weight = saturated(weight);
  candidates(bank, pattern, demand, out);
}

void KeptLiteralIndex::candidates(const TermBank& bank, std::span<const Literal> pattern, Demand demand,
                                  std::vector<std::uint64_t>& out) {
  out.clear();
  if (pattern.empty()) return;
  pattern_lists_.clear();
  std::size_t rarest = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    PatternLists& lists = pattern_lists_.emplace_back();
    lists.count = instance_lists(bank, pattern[i], lists.codes);
    for (std::size_t k = 0; k < lists.count; ++k) {
      lists.ids[k] = list(lists.codes[k]);
      demand.lists |= list_bit(lists.codes[k]);
      if (lists.ids[k].size() < lists.ids[lists.shortest].size()) lists.shortest = k;
    }
    if (lists.ids[lists.shortest].empty()) return;
    const PatternLists& least = pattern_lists_[rarest];
    if (lists.ids[lists.shortest].size() < least.ids[least.shortest].size()) rarest = i;
  }
  // The literal filed least often bounds the candidates: the clauses of its
  // instances. Its shortest list holds them; a short list is read at once,
  // a long one only when the tree can find fewer.
  const PatternLists& source = pattern_lists_[rarest];
  const std::size_t length = source.ids[source.shortest].size();
  // The symbol mask sees the symbols the lists miss, though not where they
  // are: the tree prunes more only when they are many.
  const std::size_t unseen = symbols_unseen_by_lists(bank, pattern[rarest], kDeep);
  const bool from_list = unseen == 0 || length <= (unseen < kDeep ? read_lists_up_to_ << 14 : read_lists_up_to_);
  // A candidate must be in every other list; the instances the tree finds
  // are in the rarest literal's own lists already.
  needed_codes_.clear();
  for (std::size_t i = 0; i < pattern_lists_.size(); ++i) {
    for (std::size_t k = 0; k < pattern_lists_[i].count; ++k) {
      if (i == rarest && (!from_list || k == source.shortest)) continue;
      needed_codes_.push_back(pattern_lists_[i].codes[k]);
    }
  }
  std::sort(needed_codes_.begin(), needed_codes_.end());
  needed_codes_.erase(std::unique(needed_codes_.begin(), needed_codes_.end()), needed_codes_.end());
  // The entry's own bits and counts rule out most clauses; the few left
  // are looked up.
  const auto admits = [&](const Entry& entry) {
    if (!demand.met_by(entry) || !is_filed(entry.id)) return false;  // an entry stays until its list compacts
    if (needed_codes_.empty()) return true;
    const std::vector<std::uint64_t>& held = list_codes_[entry.id];
    return std::includes(held.begin(), held.end(), needed_codes_.begin(), needed_codes_.end());
  };
  if (from_list) {
    for (const Entry& entry : source.ids[source.shortest]) {
      if (admits(entry)) out.push_back(entry.id);
    }
    if (unseen == 0 || out.size() <= read_lists_up_to_ / 4) return;
    // Many clauses passed: the tree, which checks where the literal's
    // symbols are (and repeated variables), keeps only those with an
    // instance of it, and costs less than the exact tests it saves.
    instance_slots(bank, pattern[rarest], slots_);
    holders_.clear();
    for (std::uint64_t slot : slots_) {
      holders_.insert(holders_.end(), filed_[slot].clauses.begin(), filed_[slot].clauses.end());
    }
    if (slots_.size() > 1) std::sort(holders_.begin(), holders_.end());
    const auto kept_end = std::set_intersection(out.begin(), out.end(), holders_.begin(), holders_.end(), out.begin());
    out.erase(kept_end, out.end());
    return;
  }
  instance_slots(bank, pattern[rarest], slots_);
  for (std::uint64_t slot : slots_) {
    for (std::uint32_t id : filed_[slot].clauses) {
      if (admits(filed_entries_[id])) out.push_back(id);
    }
  }
  if (slots_.size() > 1) {
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
}

}  // namespace kestrimund
