#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "fol/clause.h"
#include "fol/substitution.h"
#include "fol/term.h"
#include "saturation/discrimination_tree.h"

namespace kestrimund {

// Clauses filed by their literals for instance retrieval. Each distinct
// literal (atom and polarity) is filed once, in a discrimination tree per
// polarity, with the ids of the clauses that hold it; beside that, the
// clauses are listed under each literal's predicate, refined by the top
// symbols of its first two arguments.
//
// A clause subsumed by a clause C holds an instance of every literal of C.
// The candidates for backward subsumption by C are therefore the clauses of
// the instances of C's rarest literal, found in the tree (or read from its
// shortest list, when that is short or holds nothing else), that are also
// in, for each other literal, the lists every instance of it is filed
// under. Each clause keeps the codes of its lists, so that a candidate is
// sifted by one merge of two short sorted arrays rather than by a search in
// each of the (long) lists.
class KeptLiteralIndex {
 public:
  // Reading a list is a sequential pass of a few nanoseconds per clause
  // (each entry carries what rules most clauses out, its symbols among
  // them); asking the tree costs tens of microseconds on lists of thousands
  // of clauses. Where the literal has many symbols below the top of its
  // arguments (kDeep or more), whose places the tree checks, lists up to
  // this length are read and longer ones searched; where it has fewer, the
  // list is read (up to 2^14 times this length) and the tree asked only
  // when more than a quarter of this many clauses pass.
  static constexpr std::size_t kReadListsUpTo = 64;
  static constexpr std::size_t kDeep = 6;
  explicit KeptLiteralIndex(std::size_t read_lists_up_to = kReadListsUpTo) : read_lists_up_to_(read_lists_up_to) {}

  // Files clause `id` (below 2^32) under each of its distinct literals.
  void insert(const TermBank& bank, std::span<const Literal> literals, std::uint64_t id);
  // Undoes `insert` for the same clause; a literal left without clauses
  // leaves the tree.
  void remove(const TermBank& bank, std::span<const Literal> literals, std::uint64_t id);
  // Replaces `out` with the ids, ascending, of filed clauses among which are
  // all that hold, for every literal of `pattern`, a literal of the same
  // polarity that is an instance of it. Each id holds, for each literal and
  // each of its first two arguments that is no variable, a literal of the
  // same predicate and polarity with the same top symbol there. Nothing for
  // an empty pattern.
  void clauses_with_instances(const TermBank& bank, std::span<const Literal> pattern, std::vector<std::uint64_t>& out);
  // As `clauses_with_instances`, keeping only the clauses `pattern` may
  // subsume: with at least as many literals as it and weighing (in
  // symbols) at least as much, since each of its literals needs a distinct
  // instance there.
  void subsumption_candidates(const TermBank& bank, std::span<const Literal> pattern, std::vector<std::uint64_t>& out);

  std::size_t literal_count() const { return slot_of_.size(); }  // distinct literals filed
  std::size_t entry_count() const { return entry_count_; }         // (literal, clause) pairs filed

 private:
  // A clause as its lists hold it: beside the id, what the walk over a
  // list sifts by, so that a rejected clause costs no load elsewhere.
  struct Entry {
    std::uint64_t lists;      // one bit (of 64, hashed) per list the clause is in
    std::uint64_t symbols;    // one bit (of 64, hashed) per symbol in its literals' top three levels
    std::uint32_t id;
    std::uint16_t literals;   // its literal count, at most 65535
    std::uint16_t weight;     // its symbols, at most 65535
  };
  // What a candidate must have, for one query.
  struct Demand {
    std::uint64_t lists = 0;
    std::uint64_t symbols = 0;  // an instance keeps every symbol
    std::uint16_t literals = 0;
    std::uint16_t weight = 0;
    bool met_by(const Entry& entry) const {
      return (entry.lists & lists) == lists && (entry.symbols & symbols) == symbols && entry.literals >= literals &&
             entry.weight >= weight;
    }
  };
  // The clauses of a literal: those that left stay listed until they are
  // half of the list.
  struct FiledLiteral {
    TermId atom;
    std::vector<std::uint32_t> clauses;  // ascending ids
    std::size_t live = 0;                // of them still filed
  };
  void candidates(const TermBank& bank, std::span<const Literal> pattern, Demand demand, std::vector<std::uint64_t>& out);
  static std::uint64_t literal_code(const Literal& literal) {
    return (std::uint64_t{literal.atom.index} << 1) | (literal.polarity ? 1u : 0u);
  }
  // The lists every instance of `literal` is filed under: its polarity,
  // predicate and arity, refined by the top symbol of its first or of its
  // second argument (one list each where that argument is no variable, the
  // unrefined list when neither is). Answers how many.
  static std::size_t instance_lists(const TermBank& bank, const Literal& literal, std::uint64_t codes[2]);
  // The lists a filed literal goes into: the unrefined one and those of
  // its non-variable first and second arguments. Answers how many.
  static std::size_t filing_lists(const TermBank& bank, const Literal& literal, std::uint64_t codes[3]);
  std::span<const Entry> list(std::uint64_t code) const;
  bool is_filed(std::uint64_t id) const { return id < filed_entries_.size() && filed_entries_[id].lists != 0; }
  // Replaces `slots` with the filed literals that are instances of `literal`.
  void instance_slots(const TermBank& bank, const Literal& literal, std::vector<std::uint64_t>& slots);

  std::size_t read_lists_up_to_;
  std::unordered_map<std::uint64_t, std::uint32_t> slot_of_;  // literal code -> slot
  std::vector<FiledLiteral> filed_;                           // by slot
  std::vector<std::uint32_t> free_slots_;
  DiscriminationTree atoms_[2];  // by polarity; ids are slots
  // A list keeps the ids of clauses that left until half of it is gone.
  struct ClauseList {
    std::vector<Entry> entries;  // ascending ids
    std::size_t left = 0;        // entries of clauses no longer filed
  };
  std::unordered_map<std::uint64_t, ClauseList> lists_;  // list code -> clauses
  std::vector<Entry> filed_entries_;                     // by id: its entry while filed, no list bits once it left
  std::vector<std::vector<std::uint64_t>> list_codes_;  // by id: the codes of its lists, ascending, once each
  static std::uint64_t list_bit(std::uint64_t code) { return std::uint64_t{1} << (code >> 58); }
  std::size_t entry_count_ = 0;

  // Scratch, kept to avoid allocating per query.
  FlatTerm query_;
  Substitution sigma_;
  std::vector<std::uint64_t> slots_;
  std::vector<std::uint64_t> holders_;  // clauses of the slots found
  // A pattern literal's instance lists, looked up once per query.
  struct PatternLists {
    std::uint64_t codes[2];
    std::span<const Entry> ids[2];
    std::size_t count = 0;
    std::size_t shortest = 0;  // of them
  };
  std::vector<PatternLists> pattern_lists_;
  std::vector<std::uint64_t> needed_codes_;  // ascending, once each
  std::vector<std::uint64_t> held_scratch_;  // a filed clause's list codes, gathered
};

}  // namespace kestrimund
