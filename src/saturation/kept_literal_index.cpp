#include "saturation/kept_literal_index.h"

#include <algorithm>

#include "fol/keys.h"
#include "fol/term_queries.h"

namespace kestrimund {

namespace {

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

// Files `id` in an ascending list, once.
void file_once(std::vector<std::uint64_t>& ids, std::uint64_t id) {
  if (ids.empty() || ids.back() < id) {
    ids.push_back(id);
    return;
  }
  const auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at == ids.end() || *at != id) ids.insert(at, id);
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
// its first two arguments), counted up to 2. With none, the tree cannot find
// fewer clauses than the lists (repeated variables aside, which the exact
// test checks anyway).
std::size_t symbols_unseen_by_lists(const TermBank& bank, const Literal& literal) {
  const TermNode& atom = bank.node(literal.atom);
  std::size_t count = 0;
  for (std::uint32_t i = 0; i < atom.arity && count < 2; ++i) {
    if (i >= 2) {
      count += symbols_in(bank, atom.args[i], 2 - count);
      continue;
    }
    const TermNode& argument = bank.node(atom.args[i]);
    if (argument.kind == TermKind::Variable) continue;
    for (std::uint32_t j = 0; j < argument.arity && count < 2; ++j) count += symbols_in(bank, argument.args[j], 2 - count);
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

std::span<const std::uint64_t> KeptLiteralIndex::list(std::uint64_t code) const {
  const auto it = lists_.find(code);
  if (it == lists_.end()) return {};
  return it->second.ids;
}

void KeptLiteralIndex::insert(const TermBank& bank, std::span<const Literal> literals, std::uint64_t id) {
  if (filed_ids_.size() <= id) {
    filed_ids_.resize(std::max<std::size_t>(id + 1, filed_ids_.size() * 2), 0);
    list_masks_.resize(filed_ids_.size(), 0);
    list_codes_.resize(filed_ids_.size());
  }
  filed_ids_[id] = 1;
  list_masks_[id] = 0;
  std::vector<std::uint64_t>& held = held_scratch_;
  held.clear();
  for (const Literal& literal : literals) {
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
    // Once per literal, also when the clause holds it twice.
    if (std::find(literals.begin(), literals.end(), literal) != literals.begin() + (&literal - literals.data())) continue;
    FiledLiteral& filed = filed_[it->second];
    file_once(filed.clauses, id);  // may be there still from an earlier filing
    ++filed.live;
    ++entry_count_;
    std::uint64_t codes[3];
    for (std::size_t i = 0, n = filing_lists(bank, literal, codes); i < n; ++i) {
      file_once(lists_[codes[i]].ids, id);
      list_masks_[id] |= list_bit(codes[i]);
      held.push_back(codes[i]);
    }
  }
  std::sort(held.begin(), held.end());
  list_codes_[id].assign(held.begin(), std::unique(held.begin(), held.end()));
}

void KeptLiteralIndex::remove(const TermBank& bank, std::span<const Literal> literals, std::uint64_t id) {
  if (!is_filed(id)) return;
  filed_ids_[id] = 0;
  list_masks_[id] = 0;
  std::vector<std::uint64_t>().swap(list_codes_[id]);
  for (const Literal& literal : literals) {
    const auto it = slot_of_.find(literal_code(literal));
    if (it == slot_of_.end()) continue;
    const std::uint32_t slot = it->second;
    FiledLiteral& filed = filed_[slot];
    // Once per literal, also when the clause holds it twice.
    if (std::find(literals.begin(), literals.end(), literal) != literals.begin() + (&literal - literals.data())) continue;
    --filed.live;
    --entry_count_;
    // The lists learn that one more of their ids left, and drop the ids
    // that left once they are half of the list.
    std::uint64_t codes[3];
    for (std::size_t i = 0, n = filing_lists(bank, literal, codes); i < n; ++i) {
      const auto entry = lists_.find(codes[i]);
      if (entry == lists_.end()) continue;
      ClauseList& list = entry->second;
      if (++list.left * 2 < list.ids.size()) continue;
      std::erase_if(list.ids, [&](std::uint64_t other) { return !is_filed(other); });
      list.left = 0;
      if (list.ids.empty()) lists_.erase(entry);
    }
    if (filed.live != 0) {
      if (2 * filed.live <= filed.clauses.size()) {
        std::erase_if(filed.clauses, [&](std::uint64_t other) { return !is_filed(other); });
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
  out.clear();
  if (pattern.empty()) return;
  pattern_lists_.clear();
  std::uint64_t required = 0;
  std::size_t rarest = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    PatternLists& lists = pattern_lists_.emplace_back();
    lists.count = instance_lists(bank, pattern[i], lists.codes);
    for (std::size_t k = 0; k < lists.count; ++k) {
      lists.ids[k] = list(lists.codes[k]);
      required |= list_bit(lists.codes[k]);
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
  const std::size_t unseen = symbols_unseen_by_lists(bank, pattern[rarest]);
  // The more symbols the lists miss, the more the tree tends to prune.
  const bool from_list = unseen == 0 || length <= (unseen == 1 ? read_lists_up_to_ : read_lists_up_to_ / 16);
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
  // A clause that left has no mask bits, so the mask also rules it out.
  const auto in_every_list = [&](std::uint64_t id) {
    if ((list_masks_[id] & required) != required) return false;
    const std::vector<std::uint64_t>& held = list_codes_[id];
    return std::includes(held.begin(), held.end(), needed_codes_.begin(), needed_codes_.end());
  };
  if (from_list) {
    for (std::uint64_t id : source.ids[source.shortest]) {
      if (in_every_list(id)) out.push_back(id);
    }
    return;
  }
  instance_slots(bank, pattern[rarest], slots_);
  for (std::uint64_t slot : slots_) {
    for (std::uint64_t id : filed_[slot].clauses) {
      if (in_every_list(id)) out.push_back(id);
    }
  }
  if (slots_.size() > 1) {
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
}

}  // namespace kestrimund
