/*
 * Files each processed clause under keys drawn from its selected literals, and for a given clause
 * reads back the processed clauses that share a key it could interact with. filing_keys writes the
 * keys into shared scratch vectors that insert and remove read right after, so remove must see the
 * same selection as insert to reach the same lists. members_ marks live ids. Removal only retires
 * entries, and every read skips ids whose mark is cleared. retrieve gathers (id, rule) hits from
 * all lists and folds them into one GeneratingPartner per id.
 */
#include "saturation/generating_partner_index.h"

#include <algorithm>
#include <span>

#include "fol/internal_error.h"

namespace kestrimund {

// The keys land in member vectors rather than being returned, so a later call overwrites the
// previous clause's keys.
GeneratingPartnerIndex::Filing GeneratingPartnerIndex::filing_keys(const IndexedClause& processed) {
  const TermBank& b = processed.bank;
  std::vector<std::uint64_t>& predicate_keys = predicate_keys_;
  std::vector<std::uint64_t>& subterm_keys = subterm_keys_;
  std::vector<std::uint64_t>& side_keys = side_keys_;
  predicate_keys.clear();
  subterm_keys.clear();
  side_keys.clear();
  Filing filing;
  for (std::uint32_t position : *processed.selected) {
    const Literal& literal = processed.clause.literals.at(position);
    // Polarity is part of the key, so retrieve can look up the opposite polarity.
    predicate_keys.push_back(predicate_key(b, literal, literal.polarity));
    filing.any_subterm |= append_subterm_symbol_keys(b, literal, subterm_keys);
    if (literal.polarity && b.is_equation(literal.atom)) {
      for (TermId side : b.args(literal.atom)) {
        // A variable side may overlap any non-variable subterm, so it gets no key, only a flag
        // that puts the clause in a catch-all list.
        if (b.is_variable(side)) {
          filing.variable_side = true;
        } else {
          side_keys.push_back(symbol_key(b, side));
        }
      }
    }
  }
  // Deduplication keeps a clause from being filed twice under one key when two selected literals
  // share a symbol.
  sort_unique(predicate_keys);
  sort_unique(subterm_keys);
  sort_unique(side_keys);
  return filing;
}

void GeneratingPartnerIndex::insert(const IndexedClause& processed) {
  if (processed.selected == nullptr) throw InternalError("a processed clause joins without its selected literals");
  const std::uint64_t id = processed.id;
  // Doubling amortises growth: with 10 slots, id 12 grows the table to max(13, 20) = 20.
  if (members_.size() <= id) members_.resize(std::max<std::size_t>(id + 1, members_.size() * 2), 0);
  members_[id] = 1;
  const Filing filing = filing_keys(processed);
  by_selected_predicate_.add_all(predicate_keys_, id);
  by_selected_subterm_.add_all(subterm_keys_, id);
  by_equation_side_.add_all(side_keys_, id);
  if (filing.any_subterm) with_selected_subterm_.add(id);
  if (filing.variable_side) with_variable_equation_side_.add(id);
}

void GeneratingPartnerIndex::remove(const IndexedClause& processed) {
  const std::uint64_t id = processed.id;
  // A clause never inserted, or already removed, has nothing to retire, so a repeated remove does
  // nothing.
  if (id >= members_.size() || members_[id] == 0) return;
  if (processed.selected == nullptr) throw InternalError("a processed clause leaves without its selected literals");
  members_[id] = 0;
  // The selection is the one the clause was filed with, so the keys are
  // those of its entries.
  const Filing filing = filing_keys(processed);
  // The mark is cleared first, so compaction triggered by these retirements drops this clause too.
  const auto live = [&](std::uint64_t other) { return members_[other] != 0; };
  for (std::uint64_t key : predicate_keys_) by_selected_predicate_.retire(key, live);
  for (std::uint64_t key : subterm_keys_) by_selected_subterm_.retire(key, live);
  for (std::uint64_t key : side_keys_) by_equation_side_.retire(key, live);
  if (filing.any_subterm) with_selected_subterm_.retire(live);
  if (filing.variable_side) with_variable_equation_side_.retire(live);
}

std::size_t GeneratingPartnerIndex::entry_count() const {
  return by_selected_predicate_.entry_count() + by_selected_subterm_.entry_count() +
         by_equation_side_.entry_count() + with_selected_subterm_.size() + with_variable_equation_side_.size();
}

std::vector<GeneratingPartner> GeneratingPartnerIndex::retrieve(const TermBank& b, const Clause& given,
                                                                const SelectedLiterals& selected) const {
  // (id, kind bit) pairs packed as id * 4 + bit.
  std::vector<std::uint64_t>& hits = hits_;
  hits.clear();
  // Bit 0 is resolution, 1 superposition from the given clause, 2 into it. Id 5 with bit 2 packs
  // to 22, and 22 / 4 = 5, 22 % 4 = 2 unpack it.
  const auto collect = [&](std::span<const std::uint64_t> ids, std::uint64_t bit) {
    for (std::uint64_t id : ids) {
      // Removed clauses stay in lists until compaction; the mark filters them out.
      if (members_[id] != 0) hits.push_back(id * 4 + bit);  // every filed id was inserted
    }
  };
  std::vector<std::uint64_t>& subterm_keys = subterm_keys_;
  subterm_keys.clear();
  bool any_subterm = false;
  for (std::uint32_t position : selected) {
    const Literal& literal = given.literals.at(position);
    // Resolution pairs the same predicate with the opposite polarity.
    collect(by_selected_predicate_.find(predicate_key(b, literal, !literal.polarity)), 0);
    any_subterm |= append_subterm_symbol_keys(b, literal, subterm_keys);
    if (literal.polarity && b.is_equation(literal.atom)) {
      for (TermId side : b.args(literal.atom)) {
        if (b.is_variable(side)) {
          // A variable side of the given equation may rewrite into any processed clause with a
          // non-variable selected subterm.
          collect(with_selected_subterm_.ids(), 1);
        } else {
          collect(by_selected_subterm_.find(symbol_key(b, side)), 1);
        }
      }
    }
  }
  sort_unique(subterm_keys);
  // Processed equations whose side's top symbol occurs in the given clause's selected subterms may
  // rewrite into it.
  for (std::uint64_t key : subterm_keys) collect(by_equation_side_.find(key), 2);
  if (any_subterm) collect(with_variable_equation_side_.ids(), 2);

  // Since id * 4 outweighs the bit, sorting groups each id's hits together in ascending id order
  // and merges duplicates found under several keys.
  sort_unique(hits);
  std::vector<GeneratingPartner> partners;
  for (std::uint64_t hit : hits) {
    const std::uint64_t id = hit / 4;
    if (partners.empty() || partners.back().id != id) partners.push_back(GeneratingPartner{id, false, false, false});
    GeneratingPartner& p = partners.back();
    switch (hit % 4) {
      case 0: p.resolution = true; break;
      case 1: p.superposition_from_given = true; break;
      default: p.superposition_into_given = true; break;
    }
  }
  return partners;
}

}  // namespace kestrimund
