#pragma once

#include <cstdint>
#include <optional>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fol/keys.h"
#include "fol/name_table.h"
#include "fol/stable_vector.h"

namespace kestrimund {

// Handle of a term (or atom) inside a TermBank. Terms are hash-consed: two
// handles of one bank are equal exactly when the terms are structurally equal.
struct TermId {
  std::uint32_t index = kInvalid;

  static constexpr std::uint32_t kInvalid = static_cast<std::uint32_t>(-1);
  bool valid() const { return index != kInvalid; }
  friend bool operator==(TermId, TermId) = default;
  friend auto operator<=>(TermId, TermId) = default;
};

// An atom lives in the bank beside the terms, as a node of kind Atom: its
// name is the predicate, its arguments are terms.
using AtomId = TermId;

enum class TermKind : std::uint8_t { Variable, Constant, Function, Atom };

// What the bank keeps of every node; the cached figures are asked for again
// and again by the ordering, the weights and the memory estimate.
struct TermNode {
  TermKind kind;
  bool ground;                 // no variable anywhere below
  NameId name;                 // variable, constant, function or predicate name
  std::uint32_t arity;         // number of arguments (0 for variables and constants)
  std::uint32_t depth;         // 1 for a leaf
  const TermId* args;          // `arity` handles, stable for the bank's life
  std::uint64_t hash;          // structural hash, for the bank's own table
  std::uint64_t symbol_count;  // symbols and variables in the tree
  std::uint64_t heap_bytes;    // the memory estimate of the tree (see heap_size)
};

// What a bank held at one moment: a bank can go back to it (see
// TermBank::roll_back).
struct TermBankMark {
  std::size_t nodes = 0;
  std::size_t arg_slots = 0;
  std::size_t large_arg_lists = 0;
  std::size_t names = 0;
  std::size_t table_slots = 0;
};

// Owns every term and name of one prover instance. Not thread-safe: a bank
// is used by one thread at a time and handed over whole (see docs/design.md).
class TermBank {
 public:
  TermBank();
  TermBank(const TermBank&) = delete;
  TermBank& operator=(const TermBank&) = delete;

  NameTable& names() { return names_; }
  const NameTable& names() const { return names_; }
  NameId intern(std::string_view text) { return names_.intern(text); }

  TermId variable(NameId name);
  TermId variable(std::string_view name) { return variable(intern(name)); }
  TermId constant(NameId name);
  TermId constant(std::string_view name) { return constant(intern(name)); }
  TermId function(NameId name, std::span<const TermId> args);
  TermId function(std::string_view name, std::initializer_list<TermId> args) {
    return function(intern(name), std::span<const TermId>(args.begin(), args.size()));
  }
  AtomId atom(NameId predicate, std::span<const TermId> args);
  AtomId atom(std::string_view predicate, std::initializer_list<TermId> args) {
    return atom(intern(predicate), std::span<const TermId>(args.begin(), args.size()));
  }
  // An equality atom left = right.
  AtomId equation(TermId left, TermId right) {
    TermId args[2] = {left, right};
    return atom(equality_name_, args);
  }
  // A node of the same kind and name as `like`, with other arguments.
  TermId with_args(TermId like, std::span<const TermId> args);

  const TermNode& node(TermId t) const { return nodes_[t.index]; }
  TermKind kind(TermId t) const { return node(t).kind; }
  bool is_variable(TermId t) const { return node(t).kind == TermKind::Variable; }
  NameId name(TermId t) const { return node(t).name; }
  std::string_view name_text(TermId t) const { return names_.text(node(t).name); }
  std::span<const TermId> args(TermId t) const {
    const TermNode& n = node(t);
    return {n.args, n.arity};
  }
  std::uint32_t arity(TermId t) const { return node(t).arity; }
  // The bytes of every name in the tree of `t`, once per occurrence. The
  // memory estimate charges the names' bytes and a fixed amount per argument
  // slot, and a tree of n symbols has n - 1 slots, so this is read back from
  // it without a walk.
  std::uint64_t name_bytes(TermId t) const;
  bool is_ground(TermId t) const { return node(t).ground; }

  NameId equality_name() const { return equality_name_; }
  bool is_equation(AtomId a) const {
    const TermNode& n = node(a);
    return n.name == equality_name_ && n.arity == 2;
  }

  // The variable named "{name}_{suffix}", cached so that renaming the same
  // variable with the same suffix again costs one lookup.
  TermId suffixed_variable(TermId variable, NameId suffix);
  // The renaming suffix "{prefix}{number}" (prefix "" or "c"), interned once
  // and then remembered: rules rename a premise per clause id.
  NameId renaming_suffix(std::string_view prefix, std::uint64_t number);

  std::size_t term_count() const { return nodes_.size(); }

  // A memo of renamed copies (see rename_variables): the rules rename the
  // same premise literals with the same suffixes pair after pair, and a
  // copy, once made, is the same handle every time. A slot keeps the latest
  // term that hashed to it.
  std::optional<TermId> recall_renamed(TermId t, NameId suffix) const {
    if (renamed_memo_.empty()) return std::nullopt;
    const RenamedMemoEntry& entry = renamed_memo_[renamed_memo_slot(t, suffix)];
    if (entry.key != renamed_memo_key(t, suffix)) return std::nullopt;
    return entry.renamed;
  }
  void remember_renamed(TermId t, NameId suffix, TermId renamed) {
    if (renamed_memo_.empty()) renamed_memo_.assign(kRenamedMemoSlots, RenamedMemoEntry{});
    renamed_memo_[renamed_memo_slot(t, suffix)] = RenamedMemoEntry{renamed_memo_key(t, suffix), renamed};
  }

  // A small memo of comparisons under the default term ordering (unit
  // weights, names for ties), which the rules and the loop ask for the same
  // pairs again and again. Terms never change, so an answer stays true; a
  // slot keeps the latest pair that hashed to it. Results are the
  // ordering's own codes.
  std::optional<std::uint8_t> recall_default_order(TermId s, TermId t) const {
    if (order_memo_.empty()) return std::nullopt;
    const OrderMemoEntry& entry = order_memo_[order_memo_slot(s, t)];
    if (entry.pair != order_memo_pair(s, t)) return std::nullopt;
    return entry.result;
  }
  void remember_default_order(TermId s, TermId t, std::uint8_t result) const {
    if (order_memo_.empty()) order_memo_.assign(kOrderMemoSlots, OrderMemoEntry{});
    order_memo_[order_memo_slot(s, t)] = OrderMemoEntry{order_memo_pair(s, t), result};
  }
  std::size_t memory_bytes() const;

  TermBankMark mark() const;
  // Forgets every node and name made since `mark` was taken, with what the
  // caches remember of them, and frees their memory where it can; handles
  // made since then mean nothing afterwards. Taking nothing back that was
  // there at the mark, it leaves the bank as it was, except for spare
  // capacity of a few tables.
  void roll_back(const TermBankMark& mark) noexcept;

 private:
  TermId intern_node(TermKind kind, NameId name, std::span<const TermId> args);
  void grow_table();
  // The hash table at `slots` slots, with the nodes below `node_limit`.
  void rebuild_table(std::size_t slots, std::size_t node_limit);
  // Drops the table's entries of nodes from `node_limit` on, in place.
  void purge_table(std::size_t node_limit) noexcept;

  NameTable names_;
  NameId equality_name_;
  StableVector<TermNode> nodes_;
  StableVector<TermId, 16> arg_pool_;
  std::vector<std::unique_ptr<TermId[]>> large_arg_lists_;
  // Open addressing; a slot holds the node's hash's high 32 bits above its
  // index, so a probe rejects most mismatches without touching the node.
  std::vector<std::uint64_t> table_;
  std::size_t table_used_ = 0;
  std::unordered_map<std::uint64_t, TermId> suffixed_;

  struct OrderMemoEntry {
    std::uint64_t pair = ~std::uint64_t{0};  // no pair of valid handles packs to this
    std::uint8_t result = 0;
  };
  static constexpr unsigned kOrderMemoSlotBits = 14;
  static constexpr std::size_t kOrderMemoSlots = std::size_t{1} << kOrderMemoSlotBits;
  static std::uint64_t order_memo_pair(TermId s, TermId t) {
    return (std::uint64_t{s.index} << 32) | t.index;
  }
  static std::size_t order_memo_slot(TermId s, TermId t) {
    return static_cast<std::size_t>(fibonacci_slot(order_memo_pair(s, t), kOrderMemoSlotBits));
  }
  // Filled on first use; a cache, so it changes under const access (a bank
  // is used by one thread at a time).
  mutable std::vector<OrderMemoEntry> order_memo_;

  struct RenamedMemoEntry {
    std::uint64_t key = ~std::uint64_t{0};  // no valid handle and name pack to this
    TermId renamed;
  };
  static constexpr unsigned kRenamedMemoSlotBits = 15;
  static constexpr std::size_t kRenamedMemoSlots = std::size_t{1} << kRenamedMemoSlotBits;
  static std::uint64_t renamed_memo_key(TermId t, NameId suffix) { return (std::uint64_t{t.index} << 32) | suffix; }
  static std::size_t renamed_memo_slot(TermId t, NameId suffix) {
    return static_cast<std::size_t>(fibonacci_slot(renamed_memo_key(t, suffix), kRenamedMemoSlotBits));
  }
  std::vector<RenamedMemoEntry> renamed_memo_;  // filled on first use
  std::vector<NameId> plain_suffixes_;    // by number; kNoName when not yet interned
  std::vector<NameId> clause_suffixes_;   // "c{number}", the same
  static constexpr NameId kNoName = static_cast<NameId>(-1);
};

// Rolls a bank back to where it stood when the checkpoint was made, unless
// the work since then is kept: a failed load leaves nothing behind.
class TermBankCheckpoint {
 public:
  explicit TermBankCheckpoint(TermBank& bank) : bank_(bank), mark_(bank.mark()) {}
  TermBankCheckpoint(const TermBankCheckpoint&) = delete;
  TermBankCheckpoint& operator=(const TermBankCheckpoint&) = delete;
  ~TermBankCheckpoint() {
    if (!kept_) bank_.roll_back(mark_);
  }
  void keep() { kept_ = true; }

 private:
  TermBank& bank_;
  TermBankMark mark_;
  bool kept_ = false;
};

}  // namespace kestrimund

template <>
struct std::hash<kestrimund::TermId> {
  std::size_t operator()(kestrimund::TermId t) const noexcept {
    return std::hash<std::uint32_t>()(t.index);
  }
};
