/*
 * Exercises the substitution module: unification and one-way matching into a Substitution, plain
 * application, application of a name-keyed variable map, composition, marks with undo, renaming by
 * suffix and the occurs check. Terms and literals are built from text with the term_builder
 * helpers. Each table case or script gets its own TermBank, so ids never carry over between cases.
 * Bindings are compared as texts: as a name-sorted map where order does not matter, and as a
 * listing in binding order where it does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fol/format.h"
#include "fol/substitution.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::literal;
using testing::term;

// A substitution as sorted "X->t" texts, independent of binding order.
std::map<std::string, std::string> texts(const TermBank& bank, const Substitution& sigma) {
  // Keyed by variable name, so two substitutions with the same bindings compare equal whatever
  // order they were bound in; values are formatted in the bank they were built in.
  std::map<std::string, std::string> out;
  for (const auto& [variable, value] : sigma) out[std::string(bank.name_text(variable))] = format_term(bank, value);
  return out;
}

using Bindings = std::map<std::string, std::string>;

// Each unifiable pair must yield exactly the listed bindings, and those are fully resolved: f(X,Y)
// against f(Y,a) gives X->a, Y->a rather than X->Y, Y->a. For f(X,g(Y)) against f(g(Z),X), the
// first argument gives X->g(Z), then g(Y) against g(Z) gives Y->Z. X against f(X) fails by the
// occurs check, and a against a() fails because a constant is not a zero-argument function.
TEST(Unify, Table) {
  struct Case {
    const char* s;
    const char* t;
    bool unifies;
    Bindings expected;
  };
  const Case cases[] = {
      {"X", "X", true, {}},
      {"X", "Y", true, {{"X", "Y"}}},
      {"a", "X", true, {{"X", "a"}}},
      {"X", "f(X)", false, {}},
      {"f(X)", "X", false, {}},
      {"X", "f(Y)", true, {{"X", "f(Y)"}}},
      {"f(X,Y)", "f(Y,a)", true, {{"X", "a"}, {"Y", "a"}}},
      {"f(X,g(Y))", "f(g(Z),X)", true, {{"X", "g(Z)"}, {"Y", "Z"}}},
      {"a", "b", false, {}},
      {"f(a)", "g(a)", false, {}},
      {"f(a)", "f(a,b)", false, {}},
      {"a", "f(a)", false, {}},
      {"a", "a()", false, {}},
      {"f(X,X)", "f(Y,g(Y))", false, {}},
      {"f(X,Y,Z)", "f(Y,Z,a)", true, {{"X", "a"}, {"Y", "a"}, {"Z", "a"}}},
      {"h(X,f(X))", "h(g(Y),Z)", true, {{"X", "g(Y)"}, {"Z", "f(g(Y))"}}},
  };
  // Each case builds its terms in a fresh bank and substitution, so bindings and variable ids of
  // earlier cases cannot leak in.
  for (const Case& c : cases) {
    TermBank bank;
    Substitution sigma;
    TermId s = term(bank, c.s), t = term(bank, c.t);
    bool ok = unify(bank, s, t, sigma);
    EXPECT_EQ(ok, c.unifies) << c.s << " vs " << c.t;
    if (ok) {
      EXPECT_EQ(texts(bank, sigma), c.expected) << c.s << " vs " << c.t;
      // Checks that the result really unifies: both sides must become the same TermId, so the test
      // relies on equal terms getting one id in the bank.
      EXPECT_EQ(apply_substitution(bank, s, sigma), apply_substitution(bank, t, sigma)) << c.s << " vs " << c.t;
    }
  }
}

// unify_atoms returns an optional substitution, empty on a different predicate or arity; an atom
// against itself succeeds with no bindings. In p(X,Y,Y) against p(Y,Z,f(a)), the chain X to Y to Z
// ends in f(a), and every variable ends up bound to f(a) directly.
TEST(Unify, AtomsCheckPredicateAndArity) {
  TermBank bank;
  auto sigma = unify_atoms(bank, literal(bank, "p(X,a)").atom, literal(bank, "p(b,Y)").atom);
  ASSERT_TRUE(sigma);
  EXPECT_EQ(texts(bank, *sigma), (Bindings{{"X", "b"}, {"Y", "a"}}));
  EXPECT_FALSE(unify_atoms(bank, literal(bank, "p(X)").atom, literal(bank, "q(X)").atom));
  EXPECT_FALSE(unify_atoms(bank, literal(bank, "p(X)").atom, literal(bank, "p(X,Y)").atom));
  auto same = unify_atoms(bank, literal(bank, "p(X)").atom, literal(bank, "p(X)").atom);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());
  auto chained = unify_atoms(bank, literal(bank, "p(X,Y,Y)").atom, literal(bank, "p(Y,Z,f(a))").atom);
  ASSERT_TRUE(chained);
  EXPECT_EQ(texts(bank, *chained), (Bindings{{"X", "f(a)"}, {"Y", "f(a)"}, {"Z", "f(a)"}}));
}

// Given a caller's substitution, unify_atoms adds to it on success. In p(X,a) against p(b,c), X->b
// is bound before a meets c, yet sigma must come back empty; the later success then binds into
// that same sigma.
TEST(Unify, AtomsIntoAKeptSubstitutionLeaveItOnFailure) {
  TermBank bank;
  Substitution sigma;
  // The first argument binds X before the second fails.
  EXPECT_FALSE(unify_atoms(bank, literal(bank, "p(X,a)").atom, literal(bank, "p(b,c)").atom, sigma));
  EXPECT_TRUE(sigma.empty());
  ASSERT_TRUE(unify_atoms(bank, literal(bank, "p(X,Y)").atom, literal(bank, "p(Y,a)").atom, sigma));
  EXPECT_EQ(texts(bank, sigma), (Bindings{{"X", "a"}, {"Y", "a"}}));
}

// Bindings are not chased when applying: with X->Y and Y->a, X becomes Y, not a, and the unbound Z
// stays. The substitution is built with bind, so it can hold a chain that unify would have
// resolved.
TEST(Substitution, ApplyIsOnePass) {
  TermBank bank;
  Substitution sigma;
  sigma.bind(term(bank, "X"), term(bank, "Y"));
  sigma.bind(term(bank, "Y"), term(bank, "a"));
  EXPECT_EQ(format_term(bank, apply_substitution(bank, term(bank, "X"), sigma)), "Y");
  EXPECT_EQ(format_term(bank, apply_substitution(bank, term(bank, "f(X,Y,Z)"), sigma)), "f(Y,a,Z)");
}

// The map is keyed by interned names rather than variable terms and is applied in one pass: X
// becomes Y and Y becomes g(a), without X going on to g(a). A ground term, or any term under an
// empty map, comes back as the same TermId.
TEST(Substitution, VariableMapIsOnePassByName) {
  TermBank bank;
  const VariableNameMap map{{bank.intern("X"), term(bank, "Y")}, {bank.intern("Y"), term(bank, "g(a)")}};
  EXPECT_EQ(format_term(bank, apply_variable_map(bank, term(bank, "f(X,h(Y),Z,b)"), map)), "f(Y,h(g(a)),Z,b)");
  const TermId ground = term(bank, "f(a)");
  EXPECT_EQ(apply_variable_map(bank, ground, map), ground);
  const TermId open = term(bank, "f(X)");
  EXPECT_EQ(apply_variable_map(bank, open, {}), open);
}

// Composing applies the second substitution to the values of the first and adds the second's
// bindings for variables the first leaves unbound, so X->Y then Y->a gives X->a and Y->a. Where
// both bind X, the first's binding stays and X->b is dropped.
TEST(Substitution, Compose) {
  TermBank bank;
  Substitution first, second;
  first.bind(term(bank, "X"), term(bank, "Y"));
  second.bind(term(bank, "Y"), term(bank, "a"));
  EXPECT_EQ(texts(bank, compose_substitution(bank, first, second)), (Bindings{{"X", "a"}, {"Y", "a"}}));

  Substitution xa, xb;
  xa.bind(term(bank, "X"), term(bank, "a"));
  xb.bind(term(bank, "X"), term(bank, "b"));
  EXPECT_EQ(texts(bank, compose_substitution(bank, xa, xb)), (Bindings{{"X", "a"}}));
}

// Terms, and atoms (marked `p:`), which match on predicate and arguments.
TEST(Match, Table) {
  // Matching is one-way: only pattern variables bind, and the instance's variables are fixed
  // symbols. So a onto X and f(X) onto X fail, f(X) onto f(X) binds X->X, and f(X,Y) onto f(Y,X)
  // swaps them with no occurs problem. f(g(X),h(Y,X)) onto f(g(a),h(b,c)) fails because X would
  // need both a and c.
  struct Case {
    const char* pattern;
    const char* t;
    bool matches;
    Bindings expected;
  };
  const Case cases[] = {
      {"f(X,X)", "f(a,a)", true, {{"X", "a"}}},
      {"f(X,X)", "f(a,b)", false, {}},
      {"X", "Y", true, {{"X", "Y"}}},
      {"a", "X", false, {}},
      {"f(X)", "X", false, {}},
      {"f(X)", "f(X)", true, {{"X", "X"}}},
      {"f(X,Y)", "f(Y,X)", true, {{"X", "Y"}, {"Y", "X"}}},
      {"f(a,X)", "f(a,g(b))", true, {{"X", "g(b)"}}},
      {"f(a)", "f(b)", false, {}},
      {"g(X)", "f(a)", false, {}},
      {"f(X)", "f(a,b)", false, {}},
      {"f(g(X),h(Y,X))", "f(g(a),h(b,c))", false, {}},
      {"p:p(X,f(Y))", "p(a,f(b))", true, {{"X", "a"}, {"Y", "b"}}},
      {"p:p(X,X)", "p(a,b)", false, {}},
      {"p:p(X)", "q(X)", false, {}},
      {"p:p(X)", "p(X,Y)", false, {}},
      {"p:p(a,f(X))", "p(a,f(a))", true, {{"X", "a"}}},
  };
  for (const Case& c : cases) {
    TermBank bank;
    Substitution sigma;
    const std::string_view pattern_text = c.pattern;
    // A pattern prefixed with p: is read as a literal and its atom is taken, so predicate and
    // arity take part in matching; the instance text is then read the same way.
    const bool atoms = pattern_text.starts_with("p:");
    const TermId p = atoms ? literal(bank, pattern_text.substr(2)).atom : term(bank, c.pattern);
    const TermId t = atoms ? literal(bank, c.t).atom : term(bank, c.t);
    const bool ok = match_term(bank, p, t, sigma);
    EXPECT_EQ(ok, c.matches) << c.pattern << " onto " << c.t;
    // A failed match leaves no binding behind.
    EXPECT_EQ(texts(bank, sigma), c.expected) << c.pattern << " onto " << c.t;
    if (ok) {
      // Applying the bindings to the pattern must give back the very instance term.
      EXPECT_EQ(apply_substitution(bank, p, sigma), t);
    }
  }
}

// The bindings in binding order, which is what undo restores: "X->a, Y->f(X)".
std::string listing(const TermBank& bank, const Substitution& sigma) {
  std::string out;
  for (const auto& [variable, value] : sigma) {
    if (!out.empty()) out += ", ";
    out += std::string(bank.name_text(variable)) + "->" + format_term(bank, value);
  }
  return out;
}

// Scripts of operations on one substitution. Every undo must bring back the
// bindings seen when its mark was taken; matching and unification that fail
// must leave the bindings as they found them, however far they got.
TEST(SubstitutionMarks, Scripts) {
  // Each step is one operation on the shared substitution; left and right are term texts, except
  // for Expect, where left is the expected listing.
  enum class Op {
    Bind,     // left := right, replacing
    Extend,   // left := right, left unbound
    Mark,     // marks are numbered 0, 1, ... in the order taken
    Undo,     // back to mark number `mark`; later marks are dropped
    Unify,    // unify(left, right), expecting `succeeds`
    Match,    // match_term(left onto right), expecting `succeeds`
    Expect,   // the listing is `left`
    Unbound,  // variable `left` has no binding
  };
  struct Step {
    Op op;
    const char* left = "";
    const char* right = "";
    bool succeeds = true;
    std::size_t mark = 0;
  };
  struct Script {
    const char* name;
    std::vector<Step> steps;
  };
  // In the rewrite script, X->f(Y) is bound first; unifying g(Y,Z) with g(W,a) binds Y->W and also
  // rewrites X to f(W), and undo must bring back f(Y). In the last script, unify treats X bound to
  // X as free and rebinds it to a, while matching keeps X->X, so X onto b fails and f(Y,X) onto
  // f(a,X) succeeds.
  const Script scripts[] = {
      {"undo drops later bindings",
       {{Op::Bind, "X", "a"},
        {Op::Mark},
        {Op::Bind, "Y", "b"},
        {Op::Extend, "Z", "f(Y)"},
        {Op::Expect, "X->a, Y->b, Z->f(Y)"},
        {Op::Undo, "", "", true, 0},
        {Op::Unbound, "Y"},
        {Op::Unbound, "Z"}}},
      {"rebinding an older binding is undone",
       {{Op::Bind, "X", "a"}, {Op::Bind, "Y", "b"}, {Op::Mark}, {Op::Bind, "X", "c"},
        {Op::Expect, "X->c, Y->b"}, {Op::Undo, "", "", true, 0}}},
      {"nested marks",
       {{Op::Bind, "X", "a"},
        {Op::Mark},
        {Op::Bind, "Y", "b"},
        {Op::Mark},
        {Op::Bind, "Z", "c"},
        {Op::Bind, "X", "d"},
        {Op::Bind, "Y", "e"},
        {Op::Undo, "", "", true, 1},
        {Op::Expect, "X->a, Y->b"},
        {Op::Bind, "U", "e"},
        {Op::Bind, "Y", "c"},
        {Op::Undo, "", "", true, 1},
        {Op::Undo, "", "", true, 0},
        {Op::Unbound, "Y"}}},
      {"undo to an older mark skips the newer",
       {{Op::Mark}, {Op::Bind, "X", "a"}, {Op::Mark}, {Op::Bind, "X", "b"}, {Op::Bind, "Y", "b"},
        {Op::Undo, "", "", true, 0}, {Op::Expect, ""}}},
      {"matching that fails halfway",
       {{Op::Bind, "Z", "c"},
        {Op::Mark},
        {Op::Match, "f(X,Y,a)", "f(b,c,d)", false},
        {Op::Expect, "Z->c"},
        {Op::Unbound, "X"},
        {Op::Match, "f(Y,Z)", "f(a,b)", false},  // Z is bound to c already
        {Op::Expect, "Z->c"},
        {Op::Match, "f(Y,g(X))", "f(a,g(b))"},
        {Op::Expect, "Z->c, Y->a, X->b"},
        {Op::Undo, "", "", true, 0}}},
      {"unification that fails halfway",
       {{Op::Bind, "Z", "c"},
        {Op::Mark},
        {Op::Unify, "f(X,Y,X)", "f(a,b,b)", false},
        {Op::Expect, "Z->c"},
        {Op::Unify, "h(Y,X)", "h(a,g(X))", false},  // occurs check after Y->a
        {Op::Expect, "Z->c"},
        {Op::Undo, "", "", true, 0}}},
      {"unification rewrites older bindings, and undo restores them",
       {{Op::Bind, "X", "f(Y)"},
        {Op::Mark},
        {Op::Unify, "g(Y,Z)", "g(W,a)"},
        {Op::Expect, "X->f(W), Y->W, Z->a"},
        {Op::Undo, "", "", true, 0},
        {Op::Unify, "Y", "Z"},
        {Op::Expect, "X->f(Z), Y->Z"}}},
      {"a variable bound to itself is rebound",
       {{Op::Bind, "X", "X"}, {Op::Mark}, {Op::Unify, "X", "a"}, {Op::Expect, "X->a"}, {Op::Undo, "", "", true, 0},
        {Op::Match, "X", "b", false}, {Op::Match, "f(Y,X)", "f(a,X)"}, {Op::Expect, "X->X, Y->a"}}},
  };
  // Each script runs on a fresh bank and substitution; marks pairs each mark handle with the
  // listing taken when it was made, which is what undo must restore.
  for (const Script& script : scripts) {
    TermBank bank;
    Substitution sigma;
    std::vector<std::pair<Substitution::Mark, std::string>> marks;
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      const Step& step = script.steps[i];
      const std::string where = std::string(script.name) + ", step " + std::to_string(i);
      switch (step.op) {
        case Op::Bind:
          sigma.bind(term(bank, step.left), term(bank, step.right));
          break;
        case Op::Extend:
          sigma.extend(term(bank, step.left), term(bank, step.right));
          break;
        case Op::Mark:
          marks.emplace_back(sigma.mark(), listing(bank, sigma));
          break;
        case Op::Undo:
          // An undo naming a mark that was never taken is a broken script, so this stops the
          // script.
          ASSERT_LT(step.mark, marks.size()) << where;
          sigma.undo(marks[step.mark].first);
          EXPECT_EQ(listing(bank, sigma), marks[step.mark].second) << where;
          // Marks after the target are dropped but the target itself stays, so the same mark can
          // be undone again, as the nested script does twice with mark 1.
          marks.resize(step.mark + 1);
          break;
        case Op::Unify:
        case Op::Match: {
          // The listing from before the attempt is kept, so a failure, however far it got, can be
          // checked to leave the bindings exactly as they were.
          const std::string before = listing(bank, sigma);
          const TermId left = term(bank, step.left);
          const TermId right = term(bank, step.right);
          const bool ok = step.op == Op::Unify ? unify(bank, left, right, sigma) : match_term(bank, left, right, sigma);
          // ASSERT rather than EXPECT: after an unexpected answer, the later steps would run on
          // bindings the script did not plan for.
          ASSERT_EQ(ok, step.succeeds) << where;
          if (!ok) {
            EXPECT_EQ(listing(bank, sigma), before) << where;
          }
          break;
        }
        case Op::Expect:
          EXPECT_EQ(listing(bank, sigma), step.left) << where;
          // Besides the listing, each iterated binding must be returned by find with the same
          // value, so lookup and iteration agree.
          for (const auto& [variable, value] : sigma) {
            const TermId* found = sigma.find(variable);
            ASSERT_NE(found, nullptr) << where;
            EXPECT_EQ(*found, value) << where;
          }
          break;
        case Op::Unbound:
          EXPECT_FALSE(sigma.binds(term(bank, step.left))) << where;
          break;
      }
    }
  }
}

// Renaming appends an underscore and the suffix name to each variable, and renaming again appends
// again, so X renamed by 1 then 2 is X_1_2. A ground term comes back as the same TermId.
// rename_literals renames across the whole list, the equality literal included, so X gets the same
// new name in both literals.
TEST(Rename, SuffixesAccumulate) {
  TermBank bank;
  TermId t = term(bank, "f(X,a,g(Y))");
  EXPECT_EQ(format_term(bank, rename_variables(bank, t, bank.intern("c4"))), "f(X_c4,a,g(Y_c4))");
  TermId once = rename_variables(bank, term(bank, "X"), bank.intern("1"));
  EXPECT_EQ(format_term(bank, rename_variables(bank, once, bank.intern("2"))), "X_1_2");
  EXPECT_EQ(rename_variables(bank, term(bank, "f(a)"), bank.intern("1")), term(bank, "f(a)"));
  auto lits = rename_literals(bank, std::vector<Literal>{literal(bank, "~p(X)"), literal(bank, "X = Y")},
                              bank.intern("c9"));
  EXPECT_EQ(format_literals(bank, lits), "~p(X_c9) ∨ X_c9 = Y_c9");
}

// occurs_check is true when the variable appears anywhere in the term, including when the term is
// the variable itself.
TEST(Occurs, Check) {
  TermBank bank;
  EXPECT_TRUE(occurs_check(bank, term(bank, "X"), term(bank, "f(a,g(X))")));
  EXPECT_TRUE(occurs_check(bank, term(bank, "X"), term(bank, "X")));
  EXPECT_FALSE(occurs_check(bank, term(bank, "X"), term(bank, "f(Y,a)")));
}

}  // namespace
}  // namespace kestrimund
