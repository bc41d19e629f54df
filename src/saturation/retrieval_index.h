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

// Appends the symbol keys of every non-variable subterm of the arguments of
// `literal` (not the atom itself). Iterative, so deep terms are safe.
// Answers whether any non-variable subterm was met.
bool append_subterm_symbol_keys(const TermBank& bank, const Literal& literal, std::vector<std::uint64_t>& keys);

void sort_unique(std::vector<std::uint64_t>& values);

// Ids in filing order. The reader filters out ids that are no longer
// current; the owner reports each one leaving (retire), and once half of
// the list has left the list drops them, so that it stays proportional to
// the ids still current. Order is kept.
class RetiringIdList {
 public:
  void add(std::uint64_t id) { ids_.push_back(id); }
  std::span<const std::uint64_t> ids() const { return ids_; }
  std::size_t size() const { return ids_.size(); }
  // One id of the list is no longer current; `live(id)` tells which ids
  // still are.
  template <typename Live>
  void retire(Live&& live) {
    if (++retired_ * 2 < ids_.size() || ids_.size() < kCompactionFloor) return;
    std::erase_if(ids_, [&](std::uint64_t id) { return !live(id); });
    retired_ = 0;
  }

 private:
  // A shorter list keeps the ids that left: a few per list are not worth
  // a pass.
  static constexpr std::size_t kCompactionFloor = 16;
  std::vector<std::uint64_t> ids_;
  std::size_t retired_ = 0;  // ids that left since the last compaction
};

// Key -> ids filed under it, each list a RetiringIdList.
class PostingIndex {
 public:
  void add(std::uint64_t key, std::uint64_t id) { postings_[key].add(id); }
  // Files `id` once under every key of `keys` (which must be sorted and unique).
  void add_all(std::span<const std::uint64_t> keys, std::uint64_t id) {
    for (std::uint64_t key : keys) add(key, id);
  }
  std::span<const std::uint64_t> find(std::uint64_t key) const {
    auto it = postings_.find(key);
    if (it == postings_.end()) return {};
    return it->second.ids();
  }
  // One id filed under `key` is no longer current; `live(id)` tells which
  // ids still are.
  template <typename Live>
  void retire(std::uint64_t key, Live&& live) {
    auto it = postings_.find(key);
    if (it != postings_.end()) it->second.retire(live);
  }
  std::size_t entry_count() const;  // ids in all lists, current or not

 private:
  std::unordered_map<std::uint64_t, RetiringIdList> postings_;
};

}  // namespace kestrimund
