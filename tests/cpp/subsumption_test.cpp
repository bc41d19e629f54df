/*
 * Tests the subsumption machinery of the saturation loop. SubsumptionChecker holds clauses by id
 * in store order, and add_clause indexes a stored id. is_redundant asks whether an indexed clause
 * answers a new one, through staged tests: identical text, variant, unit subsumer, then general
 * subsumption, backtracking for new clauses of up to three literals and greedy beyond.
 * find_subsumed runs the backward test of one stored clause over listed candidates. ReferenceIndex
 * redoes the same stages by plain scans, and random clause sets compare the two answer for answer,
 * ids included; further tests check the filters, flat matching, the discrimination tree, the key
 * subset index and the state's backward candidates, each against a plain scan.
 */
#include "saturation/subsumption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "fol/format.h"
#include "fol/internal_error.h"
#include "fol/substitution.h"
#include "random_clauses.h"
#include "saturation/clause_features.h"
#include "saturation/discrimination_tree.h"
#include "saturation/flat_clause.h"
#include "saturation/key_subset_index.h"
#include "saturation/kept_literal_index.h"
#include "saturation/state.h"
#include "selection/age_weight.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::clause;

class SubsumptionTest : public ::testing::Test {
 protected:
  // Ids are handed out in store order, so the new clause's id is the count less one.
  std::uint64_t store(std::string_view text) {
    checker.store(clause(bank, text));
    return checker.stored_count() - 1;
  }
  // Stores and indexes in one step; a clause that is only stored stays invisible to is_redundant.
  std::uint64_t add(std::string_view text) {
    std::uint64_t id = store(text);
    checker.add_clause(bank, id);
    return id;
  }
  // Asks both overloads, with and without the clause text worked out beforehand, and requires the
  // same pair: whether the clause is redundant, and the id of the answering clause.
  std::pair<bool, std::uint64_t> redundant(std::string_view text) {
    Clause c = clause(bank, text);
    auto plain = checker.is_redundant(bank, c);
    auto with_text = checker.is_redundant(bank, c, format_clause(bank, c));
    EXPECT_EQ(plain, with_text) << text;
    return plain;
  }

  // Every clause of a test is built in this one bank, which each checker call is given.
  TermBank bank;
  SubsumptionChecker checker;
};

// One indexed clause, one new clause: does the index find the new one
// redundant? Covers each stage and the limits between them.
struct StageCase {
  // The indexed clause is always stored as id 0, so a redundant answer must name 0.
  const char* indexed;
  const char* fresh;
  bool redundant;
};

// p(X,Y) answers p(Z,Z) at the variant stage because indexed variables map one way, X and Y both
// to Z, but not the reverse. Equal length never reaches the general stage, so p(X)|q(Y) misses
// q(Y)|p(X) and p(a)|q(b). Against four new literals, the greedy test keeps its first fit:
// p(X)|q(X) takes p(a), fixes X=a, and then finds no q(a). In p(f(X))|q(a)|..., X is shared with
// the indexed clause, and the greedy test refuses bindings that would change the new literal.
TEST_F(SubsumptionTest, StagesWithOneIndexedClause) {
  const StageCase cases[] = {
      // identical text
      {"p(X) | ~q(a)", "p(X) | ~q(a)", true},
      // variants: renamed variables, one-way map, order of literals counts
      {"p(Y) | q(X)", "p(X) | q(Y)", true},
      {"p(X, Y)", "p(Z, Z)", true},
      {"p(Z, Z)", "p(X, Y)", false},
      {"p(X) | q(Y)", "q(Y) | p(X)", false},
      {"p(X) | q(f(Y))", "p(U) | q(f(U))", true},
      {"p(X) | q(a)", "p(X) | q(b)", false},
      {"p(a)", "p(a())", false},  // a constant is no zero-argument function
      // unit subsumers: polarity and instances
      {"p(X)", "~q(a) | p(f(b))", true},
      {"~p(X)", "~q(a) | p(f(b))", false},
      {"p(X)", "p(a)", true},
      {"p(X, X)", "p(a, b)", false},
      {"p(X, X)", "q(c) | p(b, b)", true},
      {"X = f(Y)", "a = f(b) | q(c)", true},
      {"p(f(X))", "p(X)", false},
      {"p(X)", "p(X, Y)", false},  // arity differs
      // general subsumption, backtracking (at most three literals)
      {"p(a) | q(b)", "p(X) | q(Y)", false},
      {"p(X) | q(Y)", "p(a) | q(b)", false},  // same length: no variant, no general test
      {"p(X) | q(Y)", "p(a) | q(b) | r(c)", true},
      {"p(X) | q(X)", "p(a) | p(b) | q(b)", true},
      {"p(X) | ~q(X)", "p(a) | p(b) | q(b)", false},
      {"p(X) | p(Y)", "p(a) | q(b) | r(c)", false},  // two literals need two distinct partners
      // general subsumption, greedy (four or more literals)
      {"p(X) | q(X)", "p(a) | p(b) | q(b) | r(c)", false},  // greedy keeps X = a
      {"p(X) | q(X)", "p(b) | p(a) | q(b) | r(c)", true},
      {"p(X) | t(Y)", "p(a) | q(b) | r(c) | s(d)", false},
      {"p(X) | q(Y)", "p(f(X)) | q(a) | r(b) | s(c)", false},  // X of the clause bound to f(X)
      {"p(X) | q(Y)", "p(f(Z)) | q(a) | r(b) | s(c)", true},
      {"p(X) | q(Y) | r(Z)", "p(a) | q(b) | r(c) | s(d)", true},
      {"p(X) | q(Y) | r(Z) | s(W)", "p(a) | q(b) | r(c) | s(d) | t(e)", true},
      {"p(X) | q(Y) | r(Z) | s(W)", "p(a) | q(b) | r(c) | s(d)", false},  // same length
      {"", "p(a) | q(b)", true},  // the empty clause subsumes every clause
      {"", "", true},
  };
  // Each case gets its own bank and checker, so ids and texts from earlier cases cannot answer.
  for (const StageCase& c : cases) {
    TermBank fresh_bank;
    SubsumptionChecker fresh_checker;
    fresh_checker.store(clause(fresh_bank, c.indexed));
    fresh_checker.add_clause(fresh_bank, 0);
    auto [redundant, id] = fresh_checker.is_redundant(fresh_bank, clause(fresh_bank, c.fresh));
    EXPECT_EQ(redundant, c.redundant) << c.indexed << "  vs new  " << c.fresh;
    if (redundant) {
      EXPECT_EQ(id, 0u) << c.indexed << "  vs new  " << c.fresh;
    }
  }
}

// The text stage keys on the formatted clause only, so a stored copy with another role and age
// still answers. Ids 0 to 3 all format as r(c) and each add overwrites the text entry, so 3
// answers and text_to_id reports 3.
TEST_F(SubsumptionTest, IdenticalTextAnswersTheStoredIdWhateverTheClause) {
  for (int i = 0; i < 4; ++i) add("r(c)");  // ids 0..3: 0 is indexed first
  Clause copy = clause(bank, "p(X) | q(a)");
  copy.role = ClauseRole::Derived;
  copy.age = 9;
  checker.store(copy);
  checker.add_clause(bank, 4);
  EXPECT_EQ(redundant("p(X) | q(a)"), std::make_pair(true, std::uint64_t{4}));
  // r(c) was indexed four times under one text: the latest id wins there,
  // although the unit stage would answer 0.
  EXPECT_EQ(redundant("r(c)"), std::make_pair(true, std::uint64_t{3}));
  EXPECT_EQ(checker.text_to_id("r(c)"), std::optional<std::uint64_t>(3));
  EXPECT_EQ(checker.text_to_id("r(d)"), std::nullopt);
}

// Ids 3, 5 and 6 are variants of the query. They are indexed in the order 6, 3, 5, and the answer
// is 3 because the variant stage scans ids ascending.
TEST_F(SubsumptionTest, VariantStageAnswersTheLowestId) {
  for (const char* text : {"q(a)", "q(b)", "q(c)", "p(X, Y) | r(Y)", "q(d)", "p(U, W) | r(W)", "p(A, B) | r(B)"}) {
    store(text);
  }
  // Indexing order differs from id order.
  for (std::uint64_t id : {6, 3, 5}) checker.add_clause(bank, id);
  EXPECT_EQ(redundant("p(Z, V) | r(V)"), std::make_pair(true, std::uint64_t{3}));
}

// units() lists unit ids in the order they were indexed; the two-literal clauses 0 and 5 are never
// indexed. Units are tried in that order, each against every literal of the new clause. For
// q(a)|s(b), p(X) and p(f(X)) fail and q(Y) (id 3) answers; for s(a)|~r(a), only ~r(X) has the
// matching polarity; s(a)|r(a) finds nothing.
TEST_F(SubsumptionTest, UnitStageAnswersTheFirstUnitInIndexingOrder) {
  for (const char* text : {"q(a) | r(b)", "p(f(X))", "~r(X)", "q(Y)", "p(X)", "r(a) | r(b)"}) store(text);
  for (std::uint64_t id : {4, 1, 3, 2}) checker.add_clause(bank, id);
  EXPECT_EQ(checker.units(), (std::vector<std::uint64_t>{4, 1, 3, 2}));
  // p(X) (id 4) was indexed before q(Y), though q(a) comes first in the clause.
  EXPECT_EQ(redundant("q(a) | p(f(b))"), std::make_pair(true, std::uint64_t{4}));
  EXPECT_EQ(redundant("q(a) | s(b)"), std::make_pair(true, std::uint64_t{3}));
  EXPECT_EQ(redundant("s(a) | ~r(a)"), std::make_pair(true, std::uint64_t{2}));
  EXPECT_EQ(redundant("s(a) | r(a)").first, false);
}

// Stored ids are 0 p(X)|q(Y), 1 p(a)|s(X), 2 p(X)|q(b), 3 p(a)|q(X)|r(Y), 4 p(X)|q(b)|r(c) and 5
// p(X)|q(Y) again; only 1 to 4 are indexed. For p(a)|q(b)|r(d), ids 2 and 3 (X->b, Y->d) fit and 2
// wins; for p(a)|s(c)|r(d), only 1 fits.
TEST_F(SubsumptionTest, GeneralStageAnswersTheLowestId) {
  for (const char* text : {"p(X) | q(Y)", "p(a) | s(X)", "p(X) | q(b)", "p(a) | q(X) | r(Y)", "p(X) | q(b) | r(c)",
                           "p(X) | q(Y)"}) {
    store(text);
  }
  for (std::uint64_t id : {4, 2, 3, 1}) checker.add_clause(bank, id);
  // 2, 3 and 4 qualify for the four-literal clause.
  EXPECT_EQ(redundant("p(a) | q(b) | r(c) | t(d)"), std::make_pair(true, std::uint64_t{2}));
  EXPECT_EQ(redundant("p(a) | q(b) | r(d)"), std::make_pair(true, std::uint64_t{2}));
  EXPECT_EQ(redundant("p(a) | s(c) | r(d)"), std::make_pair(true, std::uint64_t{1}));
  // An indexed empty clause qualifies as well, but a lower id comes first.
  std::uint64_t empty = add("");
  EXPECT_EQ(empty, 6u);
  EXPECT_EQ(redundant("p(a) | q(b) | t(c)"), std::make_pair(true, std::uint64_t{2}));
  // Only the indexed empty clause, id 6, fits t(a)|t(b)|t(c), since it has no literal that needs a
  // partner.
  EXPECT_EQ(redundant("t(a) | t(b) | t(c)"), std::make_pair(true, std::uint64_t{6}));
}

// Indexing an indexed id again changes nothing, so two clauses are indexed and one of them is a
// unit. Id 2 is stored but not indexed, and id 3 was never stored. Adding id 3 by either overload,
// asking for it as subsumer, or listing an unstored candidate such as 17 raises InternalError.
TEST_F(SubsumptionTest, AddClauseIsIdempotentAndChecksIds) {
  add("p(X)");
  std::uint64_t second = store("p(a) | q(b)");
  checker.add_clause(bank, second);
  checker.add_clause(bank, second);
  checker.add_clause(bank, 0);
  EXPECT_EQ(checker.indexed_count(), 2u);
  EXPECT_EQ(checker.units(), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(checker.indexed_ids(), (std::vector<std::uint64_t>{0, 1}));
  store("r(a)");
  EXPECT_FALSE(checker.is_indexed(2));
  EXPECT_THROW(checker.add_clause(bank, 3), InternalError);
  EXPECT_THROW(checker.add_clause(bank, 3, "r(a)"), InternalError);
  EXPECT_THROW(checker.find_subsumed(bank, 3, std::vector<std::uint64_t>{}), InternalError);
  EXPECT_THROW(checker.find_subsumed(bank, 0, std::vector<std::uint64_t>{1, 17}), InternalError);
  // The subsumer itself is skipped before its range would be checked.
  EXPECT_EQ(checker.find_subsumed(bank, 0, std::vector<std::uint64_t>{0, 1}), (std::vector<std::uint64_t>{1}));
}

// Stored but never indexed clauses take part in no stage, not even the identical-text one.
TEST_F(SubsumptionTest, UnindexedClausesNeitherSubsumeNorAnswer) {
  store("p(X)");
  store("p(X) | q(Y)");
  EXPECT_FALSE(redundant("p(a)").first);
  EXPECT_FALSE(redundant("p(X) | q(Y)").first);
  EXPECT_FALSE(redundant("p(a) | q(b) | r(c)").first);
}

struct BackwardCase {
  std::vector<const char*> stored;  // id = position
  // Subsumer and candidates are positions in stored; expected lists the subsumed candidates in
  // candidate order.
  std::uint64_t subsumer;
  std::vector<std::uint64_t> candidates;
  std::vector<std::uint64_t> expected;
};

// In the first row, p(X) (id 7) is skipped as its own candidate; it subsumes p(a)|q(b) but not
// ~p(a), whose polarity differs. Backward tests allow equal length, so q(Y)|p(X) subsumes
// p(X)|q(Y), though the forward check would not. The method is chosen by the subsumer's length:
// p(X)|q(X) backtracks even against four literals. A four-literal subsumer goes greedy, which
// fails candidate 1 after fixing X=a on p(a); in the next row, candidate 1 shares X with the
// subsumer and p(f(X)) is refused.
TEST_F(SubsumptionTest, FindSubsumedTable) {
  const BackwardCase cases[] = {
      {{"r(c)", "r(d)", "r(e)", "p(a) | q(b)", "r(f)", "~p(a)", "r(g)", "p(X)"}, 7, {7, 3, 5}, {3}},
      // candidate order, not id order; duplicates are answered twice
      {{"p(X)", "p(a)", "q(a) | p(b)", "~p(c)", "p(c) | p(d)"}, 0, {4, 2, 1, 3, 4}, {4, 2, 1, 4}},
      // equal length is tested in this direction
      {{"p(X) | q(Y)", "q(Y) | p(X)", "p(a) | q(b)"}, 1, {0, 2}, {0, 2}},
      {{"p(a) | q(b)", "p(X) | q(Y)"}, 0, {1}, {}},
      // a two-literal clause never subsumes a unit
      {{"p(X) | p(Y)", "p(a)", "p(a) | p(b)"}, 0, {1, 2}, {2}},
      // backtracking up to three literals, greedy from four on
      {{"p(X) | q(X)", "p(a) | p(b) | q(b)", "p(a) | p(b) | q(b) | r(c)"}, 0, {1, 2}, {1, 2}},
      {{"p(X) | q(X) | r(Y) | s(Z)", "p(a) | p(b) | q(b) | r(c) | s(d)", "p(b) | p(a) | q(b) | r(c) | s(d)"},
       0,
       {1, 2},
       {2}},
      {{"p(X) | q(Y) | r(Z) | s(W)", "p(f(X)) | q(a) | r(b) | s(c)", "s(c) | r(b) | q(a) | p(f(Z))"}, 0, {1, 2}, {2}},
      // the empty clause subsumes everything but itself
      {{"", "p(a)", "", "q(b) | r(c)"}, 0, {0, 1, 2, 3}, {1, 2, 3}},
  };
  for (const BackwardCase& c : cases) {
    TermBank fresh_bank;
    SubsumptionChecker fresh_checker;
    for (const char* text : c.stored) fresh_checker.store(clause(fresh_bank, text));
    // Indexing or not must not change the answer: the test reads the copies.
    EXPECT_EQ(fresh_checker.find_subsumed(fresh_bank, c.subsumer, c.candidates), c.expected) << c.stored[c.subsumer];
    for (std::uint64_t id = 0; id < c.stored.size(); ++id) fresh_checker.add_clause(fresh_bank, id);
    EXPECT_EQ(fresh_checker.find_subsumed(fresh_bank, c.subsumer, c.candidates), c.expected) << c.stored[c.subsumer];
  }
}

// find_subsumed only reports and removes nothing. old_clause stays indexed and answers its variant
// at the variant stage. It also wins the general stage for the four-literal clause over general,
// because its id is lower.
TEST_F(SubsumptionTest, SubsumedClausesStayIndexedAndKeepSubsuming) {
  std::uint64_t old_clause = add("p(X) | q(Y) | r(Z)");
  std::uint64_t general = add("p(X) | q(Y)");
  // The loop would now delete old_clause; the index keeps it.
  EXPECT_EQ(checker.find_subsumed(bank, general, std::vector<std::uint64_t>{old_clause}),
            (std::vector<std::uint64_t>{old_clause}));
  EXPECT_TRUE(checker.is_indexed(old_clause));
  EXPECT_EQ(redundant("p(U) | q(V) | r(W)"), std::make_pair(true, old_clause));
  EXPECT_EQ(redundant("p(a) | q(b) | r(c) | s(d)"), std::make_pair(true, old_clause));
}

// ---------------------------------------------------------------------------
// The staged scan written plainly: every stage loops over every stored
// clause, bindings are copied for every trial, the greedy test builds both
// instances. The indexed checker must answer exactly as this does.

class ReferenceIndex {
 public:
  // Holds the bank by reference, so the bank must outlive the index; clauses are copied in, and
  // their ids are positions in store order.
  explicit ReferenceIndex(TermBank& bank) : bank_(bank) {}

  void store(const Clause& c) { clauses_.push_back(c); }

  // Mirrors add_clause: a repeated id changes nothing, the text entry is overwritten so each text
  // holds its latest id, and unit clauses are copied to units_ in indexing order.
  void add_clause(std::uint64_t id) {
    if (indexed_.count(id)) return;
    indexed_.insert(id);
    const Clause& c = clauses_.at(id);
    text_to_id_[format_clause(bank_, c)] = id;
    if (c.literals.size() == 1) units_.emplace_back(c, id);
  }

  // Which stage answered last: 1 text, 2 variant, 3 unit, 4 backtracking,
  // 5 greedy, 0 none.
  int last_stage = 0;

  // The stages run in the checker's order, and each returns the first answer it finds; last_stage
  // is set before each stage, so after a return it names the stage that answered.
  std::pair<bool, std::uint64_t> is_redundant(const Clause& n) {
    last_stage = 1;
    auto text = text_to_id_.find(format_clause(bank_, n));
    if (text != text_to_id_.end()) return {true, text->second};
    // Variant stage, over indexed ids ascending. Lengths must agree, and literal k of the indexed
    // clause must agree with literal k of the new clause in polarity, predicate and arity. One map
    // from indexed variables to new variables is shared by the whole clause.
    last_stage = 2;
    for (std::uint64_t i = 0; i < clauses_.size(); ++i) {
      if (!indexed_.count(i)) continue;
      const Clause& c = clauses_[i];
      if (c.literals.size() != n.literals.size()) continue;
      // The per-position test below implies equal sorted lists; comparing them first only rejects
      // early.
      if (predicate_polarity_list(c) != predicate_polarity_list(n)) continue;
      std::map<TermId, TermId> map;
      bool all = true;
      for (std::size_t k = 0; k < n.literals.size() && all; ++k) {
        all = compatible(c.literals[k], n.literals[k]);
        const auto& ca = bank_.args(c.literals[k].atom);
        const auto& na = bank_.args(n.literals[k].atom);
        for (std::size_t j = 0; j < ca.size() && all; ++j) all = match_variant(ca[j], na[j], map);
      }
      if (all) return {true, i};
    }
    last_stage = 3;
    // Unit stage: units in indexing order, each tried against every literal of the new clause with
    // fresh bindings. An empty new clause skips this stage.
    if (!n.literals.empty()) {
      for (const auto& [unit, id] : units_) {
        for (const Literal& l : n.literals) {
          if (unit.literals[0].polarity == l.polarity && literal_match(unit.literals[0], l)) return {true, id};
        }
      }
    }
    // The general test is chosen by the new clause's length: a full backtracking search up to
    // three literals, a greedy pass from four.
    last_stage = n.literals.size() <= 3 ? 4 : 5;
    for (std::uint64_t i = 0; i < clauses_.size(); ++i) {
      if (!indexed_.count(i)) continue;
      const Clause& c = clauses_[i];
      // Only strictly shorter indexed clauses are tried, since equal length was the variant
      // stage's. An indexed empty clause qualifies for any nonempty new clause, and empty against
      // empty was answered by text.
      if (c.literals.size() >= n.literals.size()) continue;
      if (n.literals.size() <= 3) {
        if (subsumes_small(c.literals, n.literals)) return {true, i};
      } else {
        // Greedy candidates must first pass a filter: their set of predicate and arity pairs,
        // polarity aside, must be a subset of the new clause's.
        std::set<std::pair<NameId, std::uint32_t>> cs = symbols(c);
        std::set<std::pair<NameId, std::uint32_t>> ns = symbols(n);
        if (cs.size() > ns.size() || !std::includes(ns.begin(), ns.end(), cs.begin(), cs.end())) continue;
        if (subsumes_multi(c.literals, n.literals)) return {true, i};
      }
    }
    // When the clause is not redundant, the id in the pair is 0 and carries no meaning.
    last_stage = 0;
    return {false, 0};
  }

  // The backward test picks its method by the subsumer's length n: one literal needs any matching
  // literal, up to three a backtracking search, four or more the greedy pass. Candidates are
  // visited in the given order, duplicates included; the subsumer itself and shorter candidates
  // are skipped. An empty subsumer goes to the search, which succeeds at once, so it subsumes
  // every other candidate.
  std::vector<std::uint64_t> find_subsumed(std::uint64_t s, const std::vector<std::uint64_t>& candidates) const {
    const Clause& sc = clauses_.at(s);
    std::size_t n = sc.literals.size();
    std::vector<std::uint64_t> result;
    for (std::uint64_t e : candidates) {
      if (e == s) continue;
      const Clause& t = clauses_.at(e);
      if (t.literals.size() < n) continue;
      bool subsumed = false;
      if (n == 1) {
        for (const Literal& l : t.literals) subsumed = subsumed || literal_match(sc.literals[0], l);
      } else if (n <= 3) {
        subsumed = subsumes_small(sc.literals, t.literals);
      } else {
        subsumed = subsumes_multi(sc.literals, t.literals);
      }
      if (subsumed) result.push_back(e);
    }
    return result;
  }

 private:
  using Bindings = std::map<TermId, TermId>;

  // One-way matching: a subsumer variable binds on first sight and must meet the same TermId
  // afterwards. Constants and functions need the same kind, name and arity, so an instance
  // variable is matched only by a subsumer variable; any other kind fails.
  bool term_match(TermId s, TermId t, Bindings& b) const {
    switch (bank_.kind(s)) {
      case TermKind::Variable: {
        auto found = b.find(s);
        if (found != b.end()) return found->second == t;
        b[s] = t;
        return true;
      }
      case TermKind::Constant:
        return bank_.kind(t) == TermKind::Constant && bank_.name(t) == bank_.name(s);
      case TermKind::Function: {
        if (bank_.kind(t) != TermKind::Function || bank_.name(t) != bank_.name(s) || bank_.arity(t) != bank_.arity(s))
          return false;
        for (std::size_t i = 0; i < bank_.arity(s); ++i) {
          if (!term_match(bank_.args(s)[i], bank_.args(t)[i], b)) return false;
        }
        return true;
      }
      default:
        return false;
    }
  }

  // Kinds must agree at every position, so a variable maps only to a variable. The map is one-way
  // and need not be one to one, which lets p(X,Y) answer p(Z,Z).
  bool match_variant(TermId a, TermId b, std::map<TermId, TermId>& map) const {
    if (bank_.kind(a) != bank_.kind(b)) return false;
    if (bank_.kind(a) == TermKind::Variable) {
      auto found = map.find(a);
      if (found != map.end()) return found->second == b;
      map[a] = b;
      return true;
    }
    if (bank_.name(a) != bank_.name(b) || bank_.arity(a) != bank_.arity(b)) return false;
    for (std::size_t i = 0; i < bank_.arity(a); ++i) {
      if (!match_variant(bank_.args(a)[i], bank_.args(b)[i], map)) return false;
    }
    return true;
  }

  // Polarity, predicate and arity: what any pairing of two literals needs before their arguments
  // are compared.
  bool compatible(const Literal& a, const Literal& b) const {
    return a.polarity == b.polarity && bank_.name(a.atom) == bank_.name(b.atom) &&
           bank_.arity(a.atom) == bank_.arity(b.atom);
  }

  bool args_match(const Literal& c, const Literal& d, Bindings& b) const {
    if (!compatible(c, d)) return false;
    for (std::size_t i = 0; i < bank_.arity(c.atom); ++i) {
      if (!term_match(bank_.args(c.atom)[i], bank_.args(d.atom)[i], b)) return false;
    }
    return true;
  }

  // Fresh bindings per call, so each unit is tried on its own.
  bool literal_match(const Literal& p, const Literal& l) const {
    Bindings b;
    return args_match(p, l, b);
  }

  // Tries every unused literal of d with the right polarity for literal i of c. Bindings are
  // copied per trial, so a failed branch leaves the caller's untouched. used keeps partners
  // distinct, which is why p(X)|p(Y) cannot subsume p(a)|q(b)|r(c).
  bool search(const std::vector<Literal>& c, const std::vector<Literal>& d, std::size_t i, const Bindings& b,
              std::vector<bool>& used) const {
    if (i == c.size()) return true;
    // Reached only while i is below c.size(), so a nonempty subsumer needs some literal to map to.
    if (d.empty()) return false;
    for (std::size_t k = 0; k < d.size(); ++k) {
      if (used[k] || d[k].polarity != c[i].polarity) continue;
      Bindings copy = b;
      if (args_match(c[i], d[k], copy)) {
        used[k] = true;
        if (search(c, d, i + 1, copy, used)) return true;
        // The partner is freed again when the rest of the search fails through it.
        used[k] = false;
      }
    }
    return false;
  }

  bool subsumes_small(const std::vector<Literal>& c, const std::vector<Literal>& d) const {
    if (d.size() < c.size()) return false;
    std::vector<bool> used(d.size(), false);
    return search(c, d, 0, Bindings{}, used);
  }

  // Greedy: each subsumer literal takes the first unused literal of d that fits and is never
  // reconsidered, so p(X)|q(X) fails on p(a)|p(b)|q(b)|r(c) once X=a.
  bool subsumes_multi(const std::vector<Literal>& c, const std::vector<Literal>& d) const {
    if (d.size() < c.size()) return false;
    Bindings b;
    std::vector<bool> used(d.size(), false);
    for (const Literal& lit : c) {
      bool accepted = false;
      for (std::size_t k = 0; k < d.size() && !accepted; ++k) {
        if (used[k] || d[k].polarity != lit.polarity) continue;
        Bindings copy = b;
        if (!args_match(lit, d[k], copy)) continue;
        // A match is accepted only when applying the bindings to both literals gives one term,
        // that is, when they leave the target as it is. With X->f(X) from matching p(X) onto
        // p(f(X)), the two become p(f(X)) and p(f(f(X))), and the pairing is refused.
        Substitution sigma;
        for (const auto& [variable, value] : copy) sigma.bind(variable, value);
        if (apply_substitution(bank_, lit, sigma) == apply_substitution(bank_, d[k], sigma)) {
          b = copy;
          used[k] = true;
          accepted = true;
        }
      }
      if (!accepted) return false;
    }
    return true;
  }

  // Sorted, so the order of literals does not matter; predicate names are compared as text.
  std::vector<std::pair<std::string, bool>> predicate_polarity_list(const Clause& c) const {
    std::vector<std::pair<std::string, bool>> list;
    for (const Literal& l : c.literals) list.emplace_back(std::string(bank_.name_text(l.atom)), l.polarity);
    std::sort(list.begin(), list.end());
    return list;
  }

  // Polarity is left out, so the set says nothing about signs.
  std::set<std::pair<NameId, std::uint32_t>> symbols(const Clause& c) const {
    std::set<std::pair<NameId, std::uint32_t>> set;
    for (const Literal& l : c.literals) set.emplace(bank_.name(l.atom), bank_.arity(l.atom));
    return set;
  }

  TermBank& bank_;
  std::vector<Clause> clauses_;
  // Copies of the indexed unit clauses with their ids, in indexing order.
  std::vector<std::pair<Clause, std::uint64_t>> units_;
  // The latest indexed id for each formatted text.
  std::unordered_map<std::string, std::uint64_t> text_to_id_;
  // Ids passed to add_clause; stored ids not in this set take part in no stage.
  std::set<std::uint64_t> indexed_;
};

// Random clauses over a small signature; half of the clauses of the test are
// variants of earlier ones, so that every stage fires often.
const testing::ClauseShape kShape{
    .variables = {"X", "Y", "Z"},
    .constants = {"a", "b"},
    .functions = {{"f", 1}, {"g", 2}},
    .atoms = {{"p", {2}}, {"p", {2}}, {"p", {2}}, {"p", {2}},
              {"q", {2, 1}}, {"q", {2, 1}}, {"q", {2, 1}}, {"q", {2, 1}},
              {"=", {2, 2}}, {"=", {2, 2}}, {"=", {2, 2}},
              {"s", {1}}, {"s", {1}}, {"s", {1}}, {"s", {1}},
              {"r", {}}},
    .negative = {1, 3},
    .lengths = {1, 2, 2, 3, 3, 4, 5, 6},
    .ground_unit = {7, 8},
};

// For each seed, 2500 clauses are each checked by both implementations before any is kept. When a
// stored clause exists, roughly half are variants of one. The answering id is compared only when
// the clause is redundant, since otherwise it carries no meaning.
TEST(SubsumptionDifferential, MatchesThePlainScan) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    TermBank bank;
    SubsumptionChecker checker;
    ReferenceIndex reference(bank);
    testing::RandomClauses generator(bank, kShape, seed);
    std::vector<std::uint64_t> pending;  // stored, indexed later and out of order
    // Indexed by last_stage, from 0 for no answer to 5 for greedy.
    std::size_t answers_by_stage[6] = {};
    for (int step = 0; step < 2500; ++step) {
      Clause c = (checker.stored_count() > 0 && generator.draw(2) == 0)
                     ? generator.variant_of(checker.stored(generator.draw(checker.stored_count())))
                     : generator.clause();
      auto expected = reference.is_redundant(c);
      auto actual = checker.is_redundant(bank, c);
      ASSERT_EQ(actual.first, expected.first) << "seed " << seed << " step " << step << ": " << format_clause(bank, c);
      ++answers_by_stage[reference.last_stage];
      if (expected.first) {
        ASSERT_EQ(actual.second, expected.second) << "seed " << seed << " step " << step << ": " << format_clause(bank, c);
      }
      // Keep most new clauses, redundant ones now and then too (as after a
      // forward rewrite), and index some in a shuffled order later.
      if (expected.first && generator.draw(4) != 0) continue;
      checker.store(c);
      reference.store(c);
      std::uint64_t id = checker.stored_count() - 1;
      // Roughly one stored clause in five waits in pending instead of being indexed at once.
      if (generator.draw(5) == 0) {
        pending.push_back(id);
      } else {
        checker.add_clause(bank, id);
        reference.add_clause(id);
      }
      // The batch is indexed in reverse, so ids enter the index out of ascending order, and the
      // stages must still agree on which id answers.
      if (pending.size() >= 8) {
        std::reverse(pending.begin(), pending.end());
        for (std::uint64_t p : pending) {
          checker.add_clause(bank, p);
          reference.add_clause(p);
        }
        pending.clear();
      }
      // On every tenth step that stores a clause, the newest clause is tried backward against 200
      // random stored ids, which may repeat or include itself.
      if (step % 10 == 0) {
        std::vector<std::uint64_t> candidates;
        for (std::size_t i = 0; i < 200; ++i) candidates.push_back(generator.draw(checker.stored_count()));
        ASSERT_EQ(checker.find_subsumed(bank, id, candidates), reference.find_subsumed(id, candidates))
            << "seed " << seed << " step " << step << ": " << format_clause(bank, c);
      }
    }
    // The generator must make every stage work, or the comparison means little.
    for (int stage = 0; stage < 6; ++stage) EXPECT_GT(answers_by_stage[stage], 20u) << "seed " << seed << " stage " << stage;
  }
}

// The filters in front of the exact tests (clause signatures with their
// feature vectors, literal shapes) may only refuse pairs that cannot
// subsume. Each subsumed clause here is built to be subsumed: every literal
// of the subsumer instantiated by one substitution, in shuffled order, with
// extra literals.
TEST(SubsumptionFilters, NeverRefuseAnInstanceWithExtraLiterals) {
  // Each step instantiates a random subsumer by a substitution binding some of X, Y and Z, then
  // adds extra literals and shuffles, so the result is subsumed by construction.
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    TermBank bank;
    testing::RandomClauses generator(bank, kShape, seed);
    std::vector<TermId> variables;
    for (const std::string& name : kShape.variables) variables.push_back(bank.variable(name));
    for (int step = 0; step < 2000; ++step) {
      const Clause subsumer = generator.clause();
      Substitution sigma;
      for (TermId v : variables) {
        if (generator.draw(3) != 0) sigma.bind(v, generator.term(static_cast<int>(generator.draw(3))));
      }
      Clause subsumed;
      std::vector<std::size_t> image;  // subsumer literal -> its instance's position
      for (const Literal& literal : subsumer.literals) {
        image.push_back(subsumed.literals.size());
        subsumed.literals.push_back(apply_substitution(bank, literal, sigma));
      }
      // A few extra literals, each the first literal of another random clause.
      for (std::size_t extra = generator.draw(3); extra > 0; --extra) subsumed.literals.push_back(generator.clause().literals.front());
      // Shuffles from the back, swapping position i-1 with a drawn j; image is updated for both
      // swapped positions, so it keeps pointing at each instance literal.
      for (std::size_t i = subsumed.literals.size(); i > 1; --i) {
        const std::size_t j = generator.draw(i);
        std::swap(subsumed.literals[i - 1], subsumed.literals[j]);
        for (std::size_t& at : image) at = at == i - 1 ? j : at == j ? i - 1 : at;
      }
      const std::string context = "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " +
                                  format_clause(bank, subsumer) + " / " + format_clause(bank, subsumed);
      ClauseSignature a;
      ClauseSignature b;
      std::vector<std::uint64_t> a_keys;
      std::vector<std::uint64_t> b_keys;
      // The key vectors come from the same call as the signature, and both go to may_subsume.
      compute_signature(bank, subsumer.literals, a, a_keys);
      compute_signature(bank, subsumed.literals, b, b_keys);
      ASSERT_TRUE(may_subsume(a, a_keys, b, b_keys)) << context;
      std::vector<LiteralShape> a_shapes;
      std::vector<LiteralShape> b_shapes;
      describe_literals(bank, subsumer.literals, a_shapes);
      describe_literals(bank, subsumed.literals, b_shapes);
      // Each subsumer literal must be accepted against its own instance; other pairings may be
      // refused.
      for (std::size_t i = 0; i < image.size(); ++i) ASSERT_TRUE(may_match(a_shapes[i], b_shapes[image[i]])) << context;
    }
  }
}

// The argument link mask refuses a clause whose literals do not share
// terms where the subsumer's do, and accepts one that does, wherever its
// literals stand.
TEST(SubsumptionFilters, ArgumentLinksFollowSharedTerms) {
  struct LinkCase {
    const char* subsumer;
    const char* subsumed;
    bool may;
  };
  // In the first row, p's second argument is b and q's first is c, so the link through Y is
  // broken; in the third, q's first argument is a. p(X,X) links two places of one literal. Ground
  // clauses link through a shared constant, so p(c)|q(c) against q(d)|p(c) is refused.
  std::vector<LinkCase> cases = {
      {"~p(X,Y) | q(Y,Z)", "~p(a,b) | q(c,d)", false},
      {"~p(X,Y) | q(Y,Z)", "q(b,c) | r(a) | ~p(a,b)", true},
      {"~p(X,Y) | q(Y,Z)", "~p(a,b) | q(a,b)", false},
      {"p(X,X) | q(Y)", "p(a,b) | q(c)", false},
      {"p(X,X) | q(Y)", "q(c) | p(f(a),f(a))", true},
      {"p(X) | p(X)", "p(a) | p(b)", false},
      {"p(c) | q(c)", "q(c) | p(c)", true},
      {"p(c) | q(c)", "q(d) | p(c)", false},
  };
  // Long clauses (more places than are compared pairwise, and than fit
  // inline) hold the linked pair among unlinked fillers.
  std::string filler;
  // Forty filler literals, each with its own constants, so none links to another or to p and q.
  for (int i = 0; i < 40; ++i) filler += " | r" + std::to_string(i) + "(e" + std::to_string(i) + ",g" + std::to_string(i) + ")";
  const std::string linked = "~p(a,b)" + filler + " | q(b,c)";
  const std::string unlinked = "~p(a,b)" + filler + " | q(c,b)";
  const std::string long_subsumer = "~p(X,Y) | r3(e3,Z) | q(Y,W)";
  // The c_str pointers stay valid because linked, unlinked and long_subsumer outlive the loop.
  cases.push_back({"~p(X,Y) | q(Y,Z)", linked.c_str(), true});
  cases.push_back({"~p(X,Y) | q(Y,Z)", unlinked.c_str(), false});
  // The longer subsumer adds r3(e3,Z), which matches a filler literal, and still links only
  // through Y.
  cases.push_back({long_subsumer.c_str(), linked.c_str(), true});
  for (const LinkCase& c : cases) {
    TermBank bank;
    ClauseSignature a;
    ClauseSignature b;
    std::vector<std::uint64_t> keys;
    compute_signature(bank, clause(bank, c.subsumer).literals, a, keys);
    // keys is shared and never compared; only the two masks are.
    compute_signature(bank, clause(bank, c.subsumed).literals, b, keys);
    EXPECT_EQ(may_link(a.argument_link_mask, b.argument_link_mask), c.may) << c.subsumer << " / " << c.subsumed;
  }
}

// Matching flattened literals gives the answer and the bindings of
// match_term, and fixed_by says whether applying those bindings leaves the
// instance literal as it is; half of the pairs are built to match.
TEST(FlatMatching, AgreesWithMatchingInTheBank) {
  // Half of the pairs are built to match: every variable is bound, and each pattern literal's
  // instance stands at the same position. Every pattern literal is then tried against every
  // instance literal.
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    TermBank bank;
    testing::RandomClauses generator(bank, kShape, seed);
    std::vector<TermId> variables;
    for (const std::string& name : kShape.variables) variables.push_back(bank.variable(name));
    std::size_t matched = 0;
    for (int step = 0; step < 3000; ++step) {
      const Clause pattern = generator.clause();
      Clause instance = generator.clause();
      if (generator.draw(2) == 0) {
        Substitution sigma;
        for (TermId v : variables) sigma.bind(v, generator.term(static_cast<int>(generator.draw(3))));
        instance.literals.clear();
        for (const Literal& literal : pattern.literals) instance.literals.push_back(apply_substitution(bank, literal, sigma));
      }
      FlatClauses flat;
      const FlatClauseView p = flat.view(flat.add(bank, pattern.literals));
      LazyFlatLiterals lazy;
      lazy.reset(bank, instance.literals);
      SlotBindings slots;
      for (std::size_t i = 0; i < pattern.literals.size(); ++i) {
        for (std::size_t k = 0; k < instance.literals.size(); ++k) {
          const std::string context = "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " +
                                      format_clause(bank, pattern) + " / " + format_clause(bank, instance);
          Substitution sigma;
          // The reference answer: match_term on the two atoms with fresh bindings.
          const bool expected = match_term(bank, pattern.literals[i].atom, instance.literals[k].atom, sigma);
          // One slot per pattern variable; p.variables gives each slot's variable TermId.
          slots.reset(p.variables.size());
          ASSERT_EQ(match_flat(p.literal(i), lazy.literal(k), slots), expected) << context;
          if (!expected) continue;
          ++matched;
          std::size_t bound = 0;
          for (std::size_t slot = 0; slot < p.variables.size(); ++slot) {
            const TermId* value = sigma.find(p.variables[slot]);
            // A slot must hold a value exactly when match_term bound its variable, and it must
            // hold the same value.
            ASSERT_EQ(value != nullptr, slots.value[slot].valid()) << context;
            if (value == nullptr) continue;
            ++bound;
            ASSERT_EQ(*value, slots.value[slot]) << context;
          }
          // Counting bound slots against sigma.size() shows that match_term bound nothing beyond
          // the slots.
          ASSERT_EQ(bound, sigma.size()) << context;
          const Literal& target = instance.literals[k];
          // fixed_by must say whether applying the bindings leaves the instance literal unchanged,
          // which is the condition the greedy test uses.
          ASSERT_EQ(fixed_by(lazy.literal(k), p.variables, slots), apply_substitution(bank, target, sigma) == target)
              << context;
        }
      }
    }
    // Guards that the built-to-match half really produced many matches.
    EXPECT_GT(matched, 1000u) << "seed " << seed;
  }
}

// ---------------------------------------------------------------------------
// The retrieval indexes under the checker and the loop, each against a plain
// scan over random clause sets, with insertions and deletions interleaved.

// `pattern` matches `t` when each occurrence of a pattern variable may stand
// for a different term: what a discrimination tree checks.
bool matches_linearly(const TermBank& bank, TermId pattern, TermId t) {
  // A pattern variable matches any subterm, and repeated variables are not compared, so f(X,X)
  // matches f(a,b) here.
  if (bank.kind(pattern) == TermKind::Variable) return true;
  // Otherwise kind, name and arity must agree, so an instance variable is matched only by a
  // pattern variable.
  if (bank.kind(t) != bank.kind(pattern) || bank.name(t) != bank.name(pattern) || bank.arity(t) != bank.arity(pattern)) {
    return false;
  }
  for (std::size_t i = 0; i < bank.arity(pattern); ++i) {
    if (!matches_linearly(bank, bank.args(pattern)[i], bank.args(t)[i])) return false;
  }
  return true;
}

TEST(DiscriminationTreeDifferential, InstancesMatchThePlainScan) {
  // Each step either removes a random filed atom (about one step in four, when any is filed) or
  // files the first atom of a random clause under the step number. It then queries with another
  // random atom, and the tree must return exactly the filed ids whose atoms are instances of the
  // query under linear matching.
  for (std::uint32_t seed : {11u, 12u}) {
    TermBank bank;
    testing::RandomClauses generator(bank, kShape, seed);
    DiscriminationTree tree;
    std::map<std::uint64_t, TermId> filed;  // id -> atom
    for (int step = 0; step < 1500; ++step) {
      const Clause c = generator.clause();
      const TermId atom = c.literals.front().atom;
      if (!filed.empty() && generator.draw(4) == 0) {
        auto victim = filed.begin();
        std::advance(victim, static_cast<std::ptrdiff_t>(generator.draw(filed.size())));
        tree.remove(bank, victim->second, victim->first);
        filed.erase(victim);
      } else {
        tree.insert(bank, atom, static_cast<std::uint64_t>(step));
        filed.emplace(step, atom);
      }
      FlatTerm query;
      query.append(bank, generator.clause().literals.front().atom);
      std::vector<std::uint64_t> found;
      tree.instances(query, 0, found);
      // Results come back unordered, so they are sorted before being compared with the ascending
      // ids of filed.
      std::sort(found.begin(), found.end());
      std::vector<std::uint64_t> expected;
      for (const auto& [id, term] : filed) {
        if (matches_linearly(bank, query.terms[0], term)) expected.push_back(id);
      }
      ASSERT_EQ(found, expected) << "seed " << seed << " step " << step << ": " << format_term(bank, query.terms[0]);
    }
    // pattern_count must track insertions less removals.
    EXPECT_EQ(tree.pattern_count(), filed.size());
  }
}

TEST(KeySubsetIndexDifferential, SubsetsMatchThePlainScan) {
  // A fixed seed, so failures repeat.
  std::mt19937 random(5);
  // Draws up to most keys from 1 to 12, then sorts and deduplicates them, because std::includes
  // below needs sorted ranges. An empty set, which is a subset of every query, can come up.
  const auto key_set = [&](std::size_t most) {
    std::vector<std::uint64_t> keys;
    const std::size_t count = std::uniform_int_distribution<std::size_t>(0, most)(random);
    for (std::size_t i = 0; i < count; ++i) keys.push_back(std::uniform_int_distribution<std::uint64_t>(1, 12)(random));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
  };
  KeySubsetIndex index;
  std::map<std::uint64_t, std::vector<std::uint64_t>> filed;
  // Sets of up to four keys are filed and removed under step numbers; queries of up to eight keys
  // must return exactly the filed ids whose keys all occur in the query.
  for (std::uint64_t step = 0; step < 3000; ++step) {
    if (!filed.empty() && random() % 4 == 0) {
      auto victim = filed.begin();
      std::advance(victim, static_cast<std::ptrdiff_t>(random() % filed.size()));
      index.remove(victim->second, victim->first);
      filed.erase(victim);
    } else {
      const std::vector<std::uint64_t> keys = key_set(4);
      index.insert(keys, step);
      filed.emplace(step, keys);
    }
    const std::vector<std::uint64_t> query = key_set(8);
    std::vector<std::uint64_t> found;
    index.subsets_of(query, found);
    std::sort(found.begin(), found.end());
    std::vector<std::uint64_t> expected;
    for (const auto& [id, keys] : filed) {
      if (std::includes(query.begin(), query.end(), keys.begin(), keys.end())) expected.push_back(id);
    }
    ASSERT_EQ(found, expected) << "step " << step;
  }
  EXPECT_EQ(index.size(), filed.size());
}

// The loop's backward subsumption, candidates and exact test together,
// against the exact test over every kept clause in the loop's order:
// processed clauses first, then the queue, each ascending.
TEST(BackwardSubsumptionDifferential, MatchesTheScanOverKeptClauses) {
  // 600 input clauses, about half of them variants of earlier ones, go into a saturation state;
  // ids are then made kept one by one in ascending order.
  for (std::uint32_t seed : {31u, 32u}) {
    TermBank bank;
    testing::RandomClauses generator(bank, kShape, seed);
    std::vector<Clause> input;
    for (int i = 0; i < 600; ++i) {
      input.push_back(input.empty() || generator.draw(2) == 0
                          ? generator.clause()
                          : generator.variant_of(input[generator.draw(input.size())]));
    }
    SaturationConfig config;
    config.timeout = RunTimeout{300, 0};
    SaturationState state(bank, config, input, std::make_unique<AgeWeightSelector>(0.5));
    ReferenceIndex reference(bank);
    for (const Clause& c : state.clauses) reference.store(c);  // equations oriented
    std::size_t subsumed = 0;
    for (std::uint64_t id = 0; id < input.size(); ++id) {
      std::vector<std::uint64_t> scan;
      // The scan lists processed ids below the current one, then unprocessed ones, each ascending;
      // deleted clauses match neither status and drop out.
      for (const bool processed : {true, false}) {
        for (std::uint64_t other = 0; other < id; ++other) {
          const ClauseStatus status = state.status[other];
          if (status == (processed ? ClauseStatus::Processed : ClauseStatus::Unprocessed)) scan.push_back(other);
        }
      }
      // The expected list is the plain exact test over that scan, in scan order.
      const std::vector<std::uint64_t> expected = reference.find_subsumed(id, scan);
      const std::vector<std::uint64_t> candidates = state.backward_subsumption_candidates(id);
      // The state's candidates, filtered by the checker's exact test, must give exactly the scan's
      // subsumed ids in the same order.
      ASSERT_EQ(state.subsumption_checker().find_subsumed(bank, id, candidates), expected)
          << "seed " << seed << " clause " << id << ": " << format_clause(bank, state.clauses[id]);
      subsumed += expected.size();
      // Subsumed clauses are deleted before the new one is kept, so later ids see the shrunken
      // set.
      state.delete_kept(expected);
      state.mark_kept(id);
      // Some kept clauses become processed, as given clauses would.
      if (generator.draw(3) == 0 && !state.unprocessed().empty()) {
        // The waiting ids are copied before one is removed from the queue.
        const std::deque<std::uint64_t> waiting = state.unprocessed().ids();
        const std::uint64_t given = waiting[generator.draw(waiting.size())];
        state.unprocessed().remove(given);
        state.mark_processed(given);
      }
    }
    // Checks that the run deleted enough clauses for the comparison to mean something.
    EXPECT_GT(subsumed, 50u) << "seed " << seed;
  }
}

}  // namespace
}  // namespace kestrimund
