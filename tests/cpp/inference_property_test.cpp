// The rules skip, rename lazily and prune for speed. Over many random small
// clauses their conclusions must equal those of a plain transcription of the
// rules that renames first and collects every position before unifying.

#include <gtest/gtest.h>

#include <string>

#include "fol/substitution.h"
#include "fol/term_queries.h"
#include "inference/demodulation.h"
#include "inference/factoring.h"
#include "inference/resolution.h"
#include "inference/superposition.h"
#include "inference_test_support.h"
#include "random_clauses.h"

namespace kestrimund {
namespace {

using testing::conclusion_texts;

// Every random clause in the test is drawn from this one shape. The counts checked at the end show
// that it yields enough pairs on which the rules fire.
const testing::ClauseShape kShape{
    .variables = {"X", "Y", "Z"},
    .constants = {"a", "b", "c"},
    .functions = {{"f", 1}, {"f", 1}, {"g", 2}},
    .atoms = {{"p", {2}}, {"q", {2, 1}}, {"=", {2, 2}}, {"=", {2, 2}}},
    .negative = {1, 2},
    .lengths = {1, 2, 3},
};

// Reference resolution renames the whole of c2 before looking at any pair, then tries each
// selected literal of c1 against each selected literal of c2 in that nested order. The fast rule
// must reproduce this list of conclusions, including its order.
std::vector<Inference> plain_resolution(TermBank& bank, const Clause& c1, const Clause& c2, std::uint64_t id1,
                                        std::uint64_t id2, const LiteralSelector& selector) {
  std::vector<Inference> out;
  SelectedLiterals s1 = selector.select(bank, c1), s2 = selector.select(bank, c2);
  if (s1.empty() || s2.empty()) return out;
  // The renaming keeps c2's variables apart from c1's, even when both premises are the same clause
  // under the same id.
  std::vector<Literal> renamed = rename_literals(bank, c2.literals, bank.intern("c" + std::to_string(id2)));
  for (std::uint32_t i : s1) {
    for (std::uint32_t j : s2) {
      const Literal& l = c1.literals[i];
      const Literal& m = renamed[j];
      // Only literals of opposite polarity resolve.
      if (l.polarity == m.polarity) continue;
      auto sigma = unify_atoms(bank, l.atom, m.atom);
      if (!sigma) continue;
      std::vector<Literal> literals;
      // The conclusion keeps every other literal of both premises under the unifier. Repeats are
      // merged and tautologies dropped before it is kept.
      for (std::uint32_t k = 0; k < c1.literals.size(); ++k) {
        if (k != i) literals.push_back(apply_substitution(bank, c1.literals[k], *sigma));
      }
      for (std::uint32_t k = 0; k < renamed.size(); ++k) {
        if (k != j) literals.push_back(apply_substitution(bank, renamed[k], *sigma));
      }
      Inference inference;
      inference.conclusion.literals = dedup_literals(literals);
      inference.derivation = {InferenceRule::Resolution, id1, id2};
      if (!is_tautology(bank, inference.conclusion)) out.push_back(inference);
    }
  }
  return out;
}

// Only Less and Equal count as not greater; any other comparison result lets the inference go
// ahead.
bool not_greater(TermOrdering o) { return o == TermOrdering::Less || o == TermOrdering::Equal; }

// Reference superposition renames both premises first and tries each selected positive equation of
// c1 in both orientations. It collects every position in each selected literal of c2 before
// unifying, and it applies the ordering checks only to instantiated terms.
std::vector<Inference> plain_superposition(TermBank& bank, const Clause& c1, const Clause& c2, std::uint64_t id1,
                                           std::uint64_t id2, const LiteralSelector& selector) {
  std::vector<Inference> out;
  KnuthBendixOrdering ordering;
  SelectedLiterals s1 = selector.select(bank, c1), s2 = selector.select(bank, c2);
  if (s1.empty() || s2.empty()) return out;
  std::vector<Literal> d2 = rename_literals(bank, c2.literals, bank.intern("2"));
  std::vector<Literal> d1 = rename_literals(bank, c1.literals, bank.intern("1"));
  for (std::uint32_t i : s1) {
    const Literal& e = d1[i];
    if (!e.polarity || !bank.is_equation(e.atom)) continue;
    for (int orientation = 0; orientation < 2; ++orientation) {
      // Orientation 0 rewrites with the left side of the equation; orientation 1 rewrites with the
      // right side.
      TermId l = bank.args(e.atom)[orientation];
      TermId r = bank.args(e.atom)[1 - orientation];
      for (std::uint32_t j : s2) {
        const Literal& f = d2[j];
        std::vector<SubtermPosition> positions;
        auto args = bank.args(f.atom);
        // Each collected position has a path that starts with k, the index of the atom argument it
        // lies in.
        for (std::uint32_t k = 0; k < args.size(); ++k) subterm_positions(bank, args[k], l, {k}, positions);
        for (const SubtermPosition& position : positions) {
          // Positions at variables are never rewritten into.
          if (bank.is_variable(position.term)) continue;
          Substitution sigma;
          if (!unify(bank, l, position.term, sigma)) continue;
          TermId l_inst = apply_substitution(bank, l, sigma);
          TermId r_inst = apply_substitution(bank, r, sigma);
          // After unification, the instance of l must not compare Less than or Equal to the
          // instance of r.
          if (not_greater(ordering.compare(bank, l_inst, r_inst))) continue;
          if (bank.is_equation(f.atom)) {
            TermId a = apply_substitution(bank, args[0], sigma);
            TermId b = apply_substitution(bank, args[1], sigma);
            // When the target is itself an equation, the side holding the position, named by
            // path[0], must not compare Less than or Equal to the other side after instantiation.
            if (position.path[0] == 0 && not_greater(ordering.compare(bank, a, b))) continue;
            if (position.path[0] == 1 && not_greater(ordering.compare(bank, b, a))) continue;
          }
          std::vector<Literal> literals;
          for (std::uint32_t k = 0; k < d1.size(); ++k) {
            if (k != i) literals.push_back(apply_substitution(bank, d1[k], sigma));
          }
          for (std::uint32_t k = 0; k < d2.size(); ++k) {
            if (k != j) {
              literals.push_back(apply_substitution(bank, d2[k], sigma));
              continue;
            }
            // Only literal j changes. In the argument named by path[0], the subterm at the rest of
            // the path becomes r_inst. Then every argument is instantiated and the atom is rebuilt
            // with the same predicate and polarity.
            std::vector<TermId> new_args(args.begin(), args.end());
            std::span<const std::uint32_t> rest(position.path.begin() + 1, position.path.end());
            new_args[position.path[0]] = replace_at_position(bank, new_args[position.path[0]], rest, r_inst);
            for (TermId& arg : new_args) arg = apply_substitution(bank, arg, sigma);
            literals.push_back({bank.atom(bank.name(f.atom), new_args), f.polarity});
          }
          Inference inference;
          inference.conclusion.literals = dedup_literals(literals);
          inference.derivation = {InferenceRule::Superposition, id1, id2};
          if (!is_tautology(bank, inference.conclusion)) out.push_back(inference);
        }
      }
    }
  }
  return out;
}

// Reference rewrite: l is matched onto t at the top, and t becomes the instance of r only when the
// instance of l is Greater. Otherwise a function term is rebuilt from its rewritten arguments, and
// any other term kind is returned unchanged. A rewrite at the top is returned without a second
// pass into r_inst.
TermId plain_rewrite(TermBank& bank, TermId t, TermId l, TermId r, const KnuthBendixOrdering& ordering) {
  Substitution sigma;
  if (match_term(bank, l, t, sigma)) {
    TermId l_inst = apply_substitution(bank, l, sigma);
    TermId r_inst = apply_substitution(bank, r, sigma);
    if (ordering.compare(bank, l_inst, r_inst) == TermOrdering::Greater) return r_inst;
  }
  if (bank.kind(t) != TermKind::Function) return t;
  std::vector<TermId> args(bank.args(t).begin(), bank.args(t).end());
  for (TermId& arg : args) arg = plain_rewrite(bank, arg, l, r, ordering);
  return bank.function(bank.name(t), args);
}

// Renders the rule name with both premise ids, so derivations are compared in order alongside the
// conclusions.
std::vector<std::string> derivation_texts(const std::vector<Inference>& inferences) {
  std::vector<std::string> out;
  for (const Inference& i : inferences) {
    out.push_back(std::string(rule_name(i.derivation)) + "(" + std::to_string(i.derivation.first) + "," +
                  std::to_string(i.derivation.second) + ")");
  }
  return out;
}

TEST(InferenceProperties, RulesAgreeWithPlainTranscriptions) {
  TermBank bank;
  // A fixed seed makes any failing round reproducible.
  testing::RandomClauses random(bank, kShape, 20240611);
  SelectAll select_all;
  SelectMaximal select_maximal;
  const LiteralSelector* selectors[] = {&select_all, &select_maximal};
  std::size_t resolvents = 0, superpositions = 0;
  for (int round = 0; round < 3000; ++round) {
    Clause c1 = random.clause();
    // Every seventh round pairs a clause with itself under one id, which exercises inferences
    // between a clause and a renamed copy of it.
    Clause c2 = round % 7 == 0 ? c1 : random.clause();
    // In the other rounds the ids differ; for example, round 3 uses 3 and 1003.
    const std::uint64_t id1 = round, id2 = round % 7 == 0 ? round : round + 1000;
    for (const LiteralSelector* selector : selectors) {
      // Each selector is checked in turn. The fast rule and the plain transcription must give the
      // same conclusions in the same order.
      auto fast = resolution(bank, c1, c2, id1, id2, *selector);
      auto plain = plain_resolution(bank, c1, c2, id1, id2, *selector);
      ASSERT_EQ(conclusion_texts(bank, fast), conclusion_texts(bank, plain))
          << format_clause(bank, c1) << " against " << format_clause(bank, c2);
      ASSERT_EQ(derivation_texts(fast), derivation_texts(plain));
      resolvents += fast.size();
      // Selecting beforehand changes nothing.
      const SelectedLiterals s1 = selector->select(bank, c1), s2 = selector->select(bank, c2);
      ASSERT_EQ(conclusion_texts(bank, resolution(bank, c1, c2, id1, id2, s1, s2)), conclusion_texts(bank, fast));
      ASSERT_EQ(conclusion_texts(bank, superposition(bank, c1, c2, id1, id2, s1, s2)),
                conclusion_texts(bank, superposition(bank, c1, c2, id1, id2, *selector)));

      auto fast_sup = superposition(bank, c1, c2, id1, id2, *selector);
      auto plain_sup = plain_superposition(bank, c1, c2, id1, id2, *selector);
      ASSERT_EQ(conclusion_texts(bank, fast_sup), conclusion_texts(bank, plain_sup))
          << format_clause(bank, c1) << " into " << format_clause(bank, c2);
      ASSERT_EQ(derivation_texts(fast_sup), derivation_texts(plain_sup));
      superpositions += fast_sup.size();
      // Every variable in a superposition conclusion ends in _1 or _2, so no variable of either
      // premise survives without renaming.
      for (const Inference& inference : fast_sup) {
        for (const Literal& l : inference.conclusion.literals) {
          for (TermId arg : bank.args(l.atom)) {
            for (TermId v : term_variables(bank, arg)) {
              std::string_view name = bank.name_text(v);
              ASSERT_TRUE(name.ends_with("_1") || name.ends_with("_2")) << name;
            }
          }
        }
        // Conclusions keep the default age 0 and the role Axiom.
        EXPECT_EQ(inference.conclusion.age, 0u);
        EXPECT_EQ(inference.conclusion.role, ClauseRole::Axiom);
      }
    }
    // Every factor is an instance of the premise with one literal fewer,
    // before removal of repeats.
    for (const Inference& inference : factoring(bank, c1, id1, select_all)) {
      // Factoring has a single premise, so the second id is 0.
      EXPECT_EQ(inference.derivation, (Derivation{InferenceRule::Factoring, id1, 0}));
      EXPECT_LT(inference.conclusion.literals.size(), c1.literals.size());
    }
    // Demodulation with a random unit against the plain rewrite.
    Literal unit_literal{bank.equation(random.term(2), random.term(1)), true};
    Clause unit;
    unit.literals.push_back(unit_literal);
    KnuthBendixOrdering ordering;
    auto sides = bank.args(unit_literal.atom);
    TermOrdering orientation = ordering.compare(bank, sides[0], sides[1]);
    std::vector<Literal> expected;
    bool changed = false;
    // Only an orientable unit rewrites, with its Greater side as l. For any other comparison
    // result, expected stays empty and changed stays false, so demodulate must return nothing.
    if (orientation == TermOrdering::Greater || orientation == TermOrdering::Less) {
      TermId l = orientation == TermOrdering::Greater ? sides[0] : sides[1];
      TermId r = orientation == TermOrdering::Greater ? sides[1] : sides[0];
      for (const Literal& lit : c2.literals) {
        std::vector<TermId> args(bank.args(lit.atom).begin(), bank.args(lit.atom).end());
        for (TermId& arg : args) arg = plain_rewrite(bank, arg, l, r, ordering);
        Literal rewritten{bank.atom(bank.name(lit.atom), args), lit.polarity};
        // changed records whether any literal differs after rewriting.
        changed = changed || rewritten != lit;
        expected.push_back(rewritten);
      }
    }
    auto demodulated = demodulate(bank, unit, c2, 1, 2);
    // There must be exactly one inference when some literal changed and none otherwise. In the
    // first case, its literals must equal the plain rewrite in order.
    ASSERT_EQ(demodulated.size(), changed ? 1u : 0u) << format_clause(bank, unit) << " on " << format_clause(bank, c2);
    if (changed) {
      EXPECT_EQ(demodulated[0].conclusion.literals, expected);
    }
  }
  // The random clauses must exercise the rules, not only their rejections.
  EXPECT_GT(resolvents, 300u);
  // A superposition count above 300 shows the ordering checks do not reject every candidate.
  EXPECT_GT(superpositions, 300u);
}

}  // namespace
}  // namespace kestrimund
