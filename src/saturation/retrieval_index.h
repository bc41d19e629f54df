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

// Key -> ids filed under it, in filing order. The reader filters out ids
// that are no longer current; an owner that reports each id leaving (retire)
// has its lists compacted once half of a list is gone, so the lists stay
// proportional to the live clauses.
class PostingIndex {
 public:
  void add(std::uint64_t key, std::uint64_t id) { postings_[key].ids.push_back(id); }
  // Files `id` once under every key of `keys` (which must be sorted and unique).
  void add_all(std::span<const std::uint64_t> keys, std::uint64_t id) {
    for (std::uint64_t key : keys) add(key, id);
  }
  std::span<const std::uint64_t> find(std::uint64_t key) const {
    auto it = postings_.find(key);
    if (it == postings_.end()) return {};
    return it->second.ids;
  }
  // One id filed under `key` is no longer current; `live(id)` tells which
  // ids still are. Order is kept.
  template <typename Live>
  void retire(std::uint64_t key, Live&& live) {
    auto it = postings_.find(key);
    if (it == postings_.end()) return;
    Posting& posting = it->second;
    if (++posting.retired * 2 < posting.ids.size() || posting.ids.size() < kCompactionFloor) return;
    std::erase_if(posting.ids, [&](std::uint64_t id) { return !live(id); });
    posting.retired = 0;
  }
  std::size_t entry_count() const;

 private:
  static constexpr std::size_t kCompactionFloor = 16;
  struct Posting {
    std::vector<std::uint64_t> ids;
    std::size_t retired = 0;  // ids that left since the last compaction
  };
  std::unordered_map<std::uint64_t, Posting> postings_;
};

}  // namespace kestrimund
