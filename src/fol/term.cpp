/*
 * Hash-conses terms and atoms. intern_node hashes the kind, name and argument handles, probes an
 * open-addressing table whose entries pack the hash's high 32 bits above a node index, and returns
 * the matching node or appends a new one with its groundness, depth, symbol count and memory
 * estimate worked out from its children. Argument lists live in a chunked pool, or in their own
 * array when longer than a chunk. mark records the sizes of every store, and roll_back truncates
 * them back, clears cache entries that name forgotten nodes or names, and rebuilds or purges the
 * table to match.
 */
#include "fol/term.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fol/internal_error.h"
#include "fol/keys.h"

namespace kestrimund {
namespace {

// Charged once per argument in heap_bytes; name_bytes subtracts it back out.
constexpr std::uint64_t kBytesPerArgumentSlot = 56;
// No real entry can equal this, because intern_node keeps every index below TermId::kInvalid - 1.
constexpr std::uint64_t kEmptySlot = ~std::uint64_t{0};

std::uint64_t table_slot(std::uint64_t hash, std::uint32_t index) { return (hash & ~std::uint64_t{0xffffffff}) | index; }

std::uint64_t node_hash(TermKind kind, NameId name, std::span<const TermId> args) {
  // Arguments are already interned handles, so equal subterms give equal indices and the hash
  // needs no walk below the top node.
  std::uint64_t h = hash_combine_spread(static_cast<std::uint64_t>(kind) + 1, name);
  h = hash_combine_spread(h, args.size());
  for (TermId a : args) h = hash_combine_spread(h, a.index);
  return h;
}

}  // namespace

// The table size stays a power of two (1024, then doubled), so `size - 1` works as a probe mask.
TermBank::TermBank() : equality_name_(names_.intern("=")), table_(1024, kEmptySlot) {}

TermId TermBank::variable(NameId name) { return intern_node(TermKind::Variable, name, {}); }
TermId TermBank::constant(NameId name) { return intern_node(TermKind::Constant, name, {}); }
TermId TermBank::function(NameId name, std::span<const TermId> args) {
  return intern_node(TermKind::Function, name, args);
}
AtomId TermBank::atom(NameId predicate, std::span<const TermId> args) {
  return intern_node(TermKind::Atom, predicate, args);
}

std::uint64_t TermBank::name_bytes(TermId t) const {
  const TermNode& n = node(t);
  return n.heap_bytes - kBytesPerArgumentSlot * (n.symbol_count - 1);
}

TermId TermBank::with_args(TermId like, std::span<const TermId> args) {
  const TermNode& n = node(like);
  if (args.size() != n.arity) throw InternalError("with_args: argument count changed");
  return intern_node(n.kind, n.name, args);
}

TermId TermBank::intern_node(TermKind kind, NameId name, std::span<const TermId> args) {
  if ((kind == TermKind::Variable || kind == TermKind::Constant) && !args.empty()) {
    throw InternalError("a variable or constant cannot have arguments");
  }
  std::uint64_t h = node_hash(kind, name, args);
  std::size_t mask = table_.size() - 1;
  const std::uint64_t tag = h & ~std::uint64_t{0xffffffff};
  // Linear probing ends at an empty slot, and one always exists because the load is kept at or
  // below three quarters.
  for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t entry = table_[slot];
    if (entry == kEmptySlot) break;
    // A differing tag rejects the entry without loading its node.
    if ((entry & ~std::uint64_t{0xffffffff}) != tag) continue;
    const std::uint32_t index = static_cast<std::uint32_t>(entry);
    const TermNode& n = nodes_[index];
    if (n.hash == h && n.kind == kind && n.name == name && n.arity == args.size() &&
        std::equal(args.begin(), args.end(), n.args)) {
      return TermId{index};
    }
  }

  // This bound also keeps the packed index from ever reaching the all-ones empty marker.
  if (nodes_.size() >= TermId::kInvalid - 1) throw InternalError("term bank is full");
  for (TermId a : args) {
    // Every argument must already be a node of this bank; this is checked before any storage is
    // taken.
    if (a.index >= nodes_.size()) throw InternalError("argument is not a term of this bank");
  }

  TermNode n{};
  n.kind = kind;
  n.name = name;
  n.arity = static_cast<std::uint32_t>(args.size());
  n.hash = h;
  // Only a variable starts non-ground; a compound stays ground only while every child is.
  n.ground = kind != TermKind::Variable;
  n.depth = 1;
  n.symbol_count = 1;
  // For f(a, b) this gives 1 + 2·56; adding the children's 1 + 1 yields 115, and name_bytes
  // returns 115 − 56·(3 − 1) = 3.
  n.heap_bytes = names_.text(name).size() + kBytesPerArgumentSlot * args.size();
  if (!args.empty()) {
    TermId* stored;
    // A list of up to one chunk gets a contiguous run of the pool, so n.args can point at it
    // directly.
    if (args.size() <= decltype(arg_pool_)::kChunkSize) {
      std::size_t first = arg_pool_.append_contiguous(args.size());
      stored = &arg_pool_[first];
    } else {
      large_arg_lists_.push_back(std::make_unique<TermId[]>(args.size()));
      stored = large_arg_lists_.back().get();
    }
    std::copy(args.begin(), args.end(), stored);
    n.args = stored;
    for (TermId a : args) {
      const TermNode& child = nodes_[a.index];
      if (child.kind == TermKind::Atom) throw InternalError("an atom cannot be an argument");
      n.ground = n.ground && child.ground;
      n.depth = std::max(n.depth, child.depth + 1);
      n.symbol_count += child.symbol_count;
      n.heap_bytes += child.heap_bytes;
    }
  }

  // The table grows before the node joins, so that running out of memory
  // never leaves a node the table does not know.
  if ((table_used_ + 1) * 4 > table_.size() * 3) {
    // With 1024 slots and 768 in use, 769·4 = 3076 > 3072, so the table doubles before the 769th
    // entry goes in.
    grow_table();
  }
  std::uint32_t index = static_cast<std::uint32_t>(nodes_.push_back(n));
  // The mask is recomputed because grow_table may have changed the size.
  mask = table_.size() - 1;
  std::size_t slot = h & mask;
  while (table_[slot] != kEmptySlot) slot = (slot + 1) & mask;
  table_[slot] = table_slot(h, index);
  ++table_used_;
  return TermId{index};
}

void TermBank::grow_table() { rebuild_table(table_.size() * 2, nodes_.size()); }

void TermBank::rebuild_table(std::size_t slots, std::size_t node_limit) {
  std::vector<std::uint64_t> rebuilt(slots, kEmptySlot);
  std::size_t mask = rebuilt.size() - 1;
  for (std::uint64_t entry : table_) {
    // Entries of nodes at or past node_limit are dropped. Growth passes every node, so it drops
    // none; roll_back passes the mark's node count.
    if (entry == kEmptySlot || static_cast<std::uint32_t>(entry) >= node_limit) continue;
    std::size_t slot = nodes_[static_cast<std::uint32_t>(entry)].hash & mask;
    while (rebuilt[slot] != kEmptySlot) slot = (slot + 1) & mask;
    rebuilt[slot] = entry;
  }
  table_.swap(rebuilt);
}

void TermBank::purge_table(std::size_t node_limit) noexcept {
  const std::size_t mask = table_.size() - 1;
  // Start after a slot that no probe sequence crosses (the table is at most
  // three quarters full, so there is one): every entry then moves back
  // towards its home slot, never past an entry already placed.
  std::size_t start = 0;
  while (table_[start] != kEmptySlot) ++start;
  // First clear the entries of forgotten nodes, which leaves gaps inside probe runs.
  for (std::uint64_t& entry : table_) {
    if (entry != kEmptySlot && static_cast<std::uint32_t>(entry) >= node_limit) entry = kEmptySlot;
  }
  // Then each surviving entry, taken in probe order, is lifted and re-placed at the first free
  // slot from its home, so no lookup stops early at a gap.
  for (std::size_t step = 1; step <= table_.size(); ++step) {
    const std::size_t slot = (start + step) & mask;
    const std::uint64_t entry = table_[slot];
    if (entry == kEmptySlot) continue;
    table_[slot] = kEmptySlot;
    std::size_t target = nodes_[static_cast<std::uint32_t>(entry)].hash & mask;
    while (table_[target] != kEmptySlot) target = (target + 1) & mask;
    table_[target] = entry;
  }
}

TermBankMark TermBank::mark() const {
  return TermBankMark{nodes_.size(), arg_pool_.size(), large_arg_lists_.size(), names_.size(), table_.size()};
}

void TermBank::roll_back(const TermBankMark& mark) noexcept {
  const std::size_t nodes = mark.nodes;
  const std::size_t names = mark.names;
  bool rebuilt = false;
  // The table is only shrunk back if it grew after the mark. Rebuilding may fail to allocate, and
  // then purging in place keeps roll_back noexcept.
  if (table_.size() > mark.table_slots) {
    try {
      rebuild_table(mark.table_slots, nodes);
      rebuilt = true;
    } catch (const std::bad_alloc&) {
      // The larger table serves as well once purged.
    }
  }
  if (!rebuilt) purge_table(nodes);
  // After either path, the table holds exactly one entry per node kept.
  table_used_ = nodes;
  nodes_.truncate(nodes);
  arg_pool_.truncate(mark.arg_slots);
  large_arg_lists_.erase(large_arg_lists_.begin() + static_cast<std::ptrdiff_t>(mark.large_arg_lists),
                         large_arg_lists_.end());
  names_.truncate(names);
  // Keys hold the variable index in the high half and the suffix name in the low half. An entry
  // goes if either part, or the cached result, was made after the mark.
  std::erase_if(suffixed_, [&](const auto& cached) {
    return (cached.first >> 32) >= nodes || (cached.first & 0xffffffffu) >= names || cached.second.index >= nodes;
  });
  for (std::vector<NameId>* cache : {&plain_suffixes_, &clause_suffixes_}) {
    for (NameId& slot : *cache) {
      // The suffix caches are indexed by number, so forgotten names are reset to kNoName rather
      // than erased.
      if (slot != kNoName && slot >= names) slot = kNoName;
    }
  }
  for (RenamedMemoEntry& entry : renamed_memo_) {
    // Empty slots carry the default key and are skipped.
    if (entry.key != RenamedMemoEntry{}.key &&
        ((entry.key >> 32) >= nodes || (entry.key & 0xffffffffu) >= names || entry.renamed.index >= nodes)) {
      entry = RenamedMemoEntry{};
    }
  }
  for (OrderMemoEntry& entry : order_memo_) {
    if (entry.pair != OrderMemoEntry{}.pair && ((entry.pair >> 32) >= nodes || (entry.pair & 0xffffffffu) >= nodes)) {
      entry = OrderMemoEntry{};
    }
  }
}

TermId TermBank::suffixed_variable(TermId variable, NameId suffix) {
  // The same packing that roll_back decodes when it drops forgotten entries.
  std::uint64_t key = (static_cast<std::uint64_t>(variable.index) << 32) | suffix;
  if (auto it = suffixed_.find(key); it != suffixed_.end()) return it->second;
  std::string renamed;
  std::string_view base = name_text(variable);
  std::string_view tail = names_.text(suffix);
  renamed.reserve(base.size() + 1 + tail.size());
  // Variable X with suffix c7 becomes X_c7.
  renamed.append(base).append("_").append(tail);
  TermId result = this->variable(names_.intern(renamed));
  suffixed_.emplace(key, result);
  return result;
}

NameId TermBank::renaming_suffix(std::string_view prefix, std::uint64_t number) {
  const auto make = [&] {
    std::string text(prefix);
    text += std::to_string(number);
    return names_.intern(text);
  };
  // Only the "" and "c" prefixes have a cache; any other prefix is interned on every call.
  std::vector<NameId>* cache = prefix.empty() ? &plain_suffixes_ : prefix == "c" ? &clause_suffixes_ : nullptr;
  // Ids far beyond the clause list's reach are not worth a slot each.
  constexpr std::uint64_t kCached = std::uint64_t{1} << 26;
  if (cache == nullptr || number >= kCached) return make();
  // The cache grows to at least number + 1 and at least double its size: size 10, number 12 gives
  // max(13, 20) = 20.
  if (cache->size() <= number) cache->resize(std::max<std::size_t>(number + 1, cache->size() * 2), kNoName);
  NameId& slot = (*cache)[number];
  if (slot == kNoName) slot = make();
  return slot;
}

std::size_t TermBank::memory_bytes() const {
  // Counts the node store, the argument pool and the table slots.
  return nodes_.memory_bytes() + arg_pool_.memory_bytes() + table_.size() * sizeof(std::uint64_t);
}

}  // namespace kestrimund
