#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "fol/clause.h"
#include "fol/term.h"

namespace kestrimund {

// Keys under which the saturation loop files clauses for candidate
// retrieval. Two terms or literals that can unify or match have equal keys;
// distinct symbols may share a key (the packing truncates), which only adds
// candidates, never loses one.
std::uint64_t symbol_key(const TermBank& bank, TermId non_variable_term);
std::uint64_t predicate_key(const TermBank& bank, const Literal& literal, bool polarity);
// The predicate key refined by the top symbol of the first argument; only for
// literals whose first argument is not a variable.
std::uint64_t predicate_first_argument_key(const TermBank& bank, const Literal& literal, bool polarity);

// Appends the symbol keys of every non-variable subterm of the arguments of
// `literal` (not the atom itself). Iterative, so deep terms are safe.
// Answers whether any non-variable subterm was met.
bool append_subterm_symbol_keys(const TermBank& bank, const Literal& literal, std::vector<std::uint64_t>& keys);

void sort_unique(std::vector<std::uint64_t>& values);

// Key -> ids filed under it, in filing order. Entries are never removed; the
// reader filters out ids that are no longer current.
class PostingIndex {
 public:
  void add(std::uint64_t key, std::uint64_t id) { postings_[key].push_back(id); }
  // Files `id` once under every key of `keys` (which must be sorted and unique).
  void add_all(std::span<const std::uint64_t> keys, std::uint64_t id) {
    for (std::uint64_t key : keys) add(key, id);
  }
  std::span<const std::uint64_t> find(std::uint64_t key) const {
    auto it = postings_.find(key);
    if (it == postings_.end()) return {};
    return it->second;
  }
  std::size_t entry_count() const;

 private:
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> postings_;
};

}  // namespace kestrimund
