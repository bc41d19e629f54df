#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrimund {

// Ids filed under sets of keys, found again by any query set that holds
// the whole of their set. The sets are paths of a trie in ascending key
// order, so a query walks only the paths all of whose keys it holds, and a
// filed set with one key the query lacks costs nothing more than the branch
// it shares with others.
//
// Forward subsumption files each clause under the keys of its literals: a
// subsuming clause's every literal meets a literal of the new clause that
// offers its key, so the new clause's offered keys hold its whole set.
class KeySubsetIndex {
 public:
  KeySubsetIndex();

  // `keys` sorted ascending and unique.
  void insert(std::span<const std::uint64_t> keys, std::uint64_t id);
  // Forgets `id` filed under `keys`; nothing happens when it is not there.
  void remove(std::span<const std::uint64_t> keys, std::uint64_t id);
  // Appends, in no particular order, every id whose set is a subset of
  // `query` (sorted ascending and unique).
  void subsets_of(std::span<const std::uint64_t> query, std::vector<std::uint64_t>& out) const;
  std::size_t size() const { return size_; }

 private:
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
  struct Node {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> children;  // key, node; ascending keys
    std::vector<std::uint64_t> ids;
  };
  std::uint32_t find_child(std::uint32_t node, std::uint64_t key) const;
  // The root has a child for every key that starts a set, often hundreds,
  // and every query looks up each of its keys there: an open-addressing
  // table (power-of-two size, at most half full) finds them without a
  // binary search.
  std::uint32_t find_root_child(std::uint64_t key) const;
  void file_root_child(std::uint64_t key, std::uint32_t child);

  std::vector<Node> nodes_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> root_table_;  // key, node; node kNone when empty
  std::size_t size_ = 0;
  mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> stack_;  // node, first query key left
};

}  // namespace kestrimund
