#include "parser/tptp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <span>
#include <sstream>

#include "formula_text.h"
#include "large_stack.h"
#include "parser/include_file.h"

namespace kestrimund {
namespace {

namespace fs = std::filesystem;
using testing::clauses_text;

// Loads and renders "[p(a)] [~q]" or "error: ...".
std::string load(std::string_view text, const std::vector<std::string>& dirs = {}, LoadDeadline deadline = std::nullopt) {
  TermBank bank;
  auto clauses = load_problem(bank, text, dirs, deadline);
  if (!clauses.ok()) return "error: " + clauses.error();
  return clauses_text(bank, clauses.value());
}

std::vector<ClauseRole> roles(std::string_view text, const std::vector<std::string>& dirs = {}) {
  TermBank bank;
  std::vector<ClauseRole> out;
  auto clauses = load_problem(bank, text, dirs, std::nullopt);
  for (const Clause& c : clauses.value()) out.push_back(c.role);
  return out;
}

class TempDir {
 public:
  TempDir() {
    static int counter = 0;  // test-local naming only
    path_ = fs::temp_directory_path() /
            ("kestrimund_loader_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  void write(const std::string& relative, std::string_view content) const {
    fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

 private:
  fs::path path_;
};

struct Case {
  const char* input;
  const char* expected;
};

void expect_loads(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(load(c.input), c.expected);
  }
}

TEST(TptpReader, StatementsLinesAndComments) {
  const Case cases[] = {
      {"cnf(a, axiom, p(X) | ~q(X)).", "[p(X), ~q(X)]"},
      {"cnf(a, axiom,\n  p(X)\n% a comment inside\n  | q).", "[p(X), q]"},
      {"cnf(a,axiom,p).\r\ncnf(b,axiom,q).\r\n", "[p] [q]"},
      // Several statements on one line, and comments after a statement, lose nothing.
      {"cnf(a,axiom,p). cnf(b,axiom,q).\ncnf(c,axiom,r).", "[p] [q] [r]"},
      {"cnf(a,axiom,p). % note\ncnf(b,axiom,q).\ncnf(c,axiom,r).", "[p] [q] [r]"},
      {"cnf(a,axiom,p). % note.\ncnf(b,axiom,q).", "[p] [q]"},
      {"cnf(a,axiom,p).cnf(b,axiom,'%q'). % c1\n% c2\nfof(c,axiom,r). include('x'). cnf(d,axiom,s). thf(e,axiom,t). cnf(f,axiom,u).\ncnf(g,axiom,v).",
       "error: Include file 'x' not found"},
      {"cnf(a,axiom,p).cnf(b,axiom,'%q'). % c1\n% c2\nfof(c,axiom,r). cnf(d,axiom,s). thf(e,axiom,t). cnf(f,axiom,u).\ncnf(g,axiom,v).",
       "[p] [%q] [s] [u] [v] [r]"},
      {"  % comment\n\t\xC2\xA0 cnf(a,axiom,p).\xE2\x80\x83", "[p]"},  // Unicode spaces trim lines
      {"\xEF\xBB\xBF" "cnf(a,axiom,p).\ncnf(b,axiom,q).", "[p] [q]"},  // a byte-order mark is skipped
      {"tff(a,axiom,p).\nthf(b,axiom,q).\ntcf(c,axiom,r).\ntpi(d,axiom,s).\ncnf(e,axiom,t).", "[t]"},
      {"fof(a, axiom, p ).", "[p]"},
      {"fof(12, axiom, p).\nfof('my name', axiom, q).", "[p] [q]"},
      {"fof(a,axiom,p,[x],y).", "[p]"},
      {"cnf(a,axiom,p,inference(r,[status(thm)],[a,b])).", "[p]"},
      {"cnf(a, axiom, a = f(b)).", "[f(b) = a]"},
      {"fof(a, axiom, ~ f(b) = a).", "[~f(b) = a]"},
      {"", ""},
  };
  expect_loads(cases);
}

// Statements are read by their own syntax: where lines break, where
// comments stand and which kinds are skipped never decide what is read.
TEST(TptpReader, StatementsWhateverTheLineLayout) {
  const Case cases[] = {
      // Comments after the full stop, on the last line too, with or without a final line feed.
      {"cnf(a,axiom,p). % c", "[p]"},
      {"cnf(a,axiom,p). % c\n", "[p]"},
      {"cnf(a,axiom,p).% c\ncnf(b,axiom,q). % d", "[p] [q]"},
      {"% head\ncnf(a,axiom,p). % c\n\ncnf(b,axiom,q).\t% d\n% tail", "[p] [q]"},
      {"cnf(a,axiom,p). % it's\ncnf(b,axiom,q). % \"x", "[p] [q]"},  // quotes in comments quote nothing
      // Skipped kinds before and after, on one line and on several.
      {"tff(x,type,t:$o). cnf(b,axiom,q).", "[q]"},
      {"cnf(a,axiom,p). tff(x,type,t:$o). cnf(b,axiom,q). thf(y,axiom,r).", "[p] [q]"},
      {"tff(x,type,\n  t: $i > $o). cnf(b,axiom,q). thf(y,axiom,\n  (p = q)).\nfof(c,axiom,r).", "[q] [r]"},
      {"tff(x,axiom,$less(1.5,2)). cnf(b,axiom,q).", "[q]"},
      // Comments inside a statement, at the end of any of its lines.
      {"cnf(a,axiom, % first\n  p | % second\n  q). % third", "[p, q]"},
      {"fof(a,axiom,( p % one\n & q ) ).cnf(b,axiom,r).", "[r] [p] [q]"},
      // A percent sign inside a quoted name or a distinct object is no comment.
      {"cnf(a,axiom,'50%'(\"x%y\")). % c\ncnf(b,axiom,'it''s'). cnf(c,axiom,'\\'%'). % d", "[50%(\"x%y)] [it's] ['%]"},
      // Full stops inside quotes end nothing.
      {"cnf(a,axiom,'p).'). cnf(b,axiom,\"q).\" = c).", "[p).] [c = \"q).]"},
      // Byte-order mark and CRLF line ends.
      {"\xEF\xBB\xBF" "cnf(a,axiom,p). % c\r\ncnf(b,axiom,\r\n  q). tff(x,type,t:$o).\r\n", "[p] [q]"},
      {"\xEF\xBB\xBF" "% c\r\ncnf(a,axiom,p).", "[p]"},
      {"cnf(a,axiom,p).\r\n% c\r\ncnf(b,axiom,q). % d\r\n", "[p] [q]"},
  };
  expect_loads(cases);
}

// Text the reader does not read fails the load, naming its line and its
// first characters, in the given text and in an included file alike: only
// white space, comments and complete statements of other kinds are passed
// over.
TEST(TptpReader, TextNotReadFailsTheLoad) {
  struct NotRead {
    std::string text;
    std::string error;  // before "at line N"
    std::size_t line;
    std::string excerpt;  // after it (and after the included file's path)
  };
  const std::string not_statement = "Not a statement";
  const std::string no_full_stop = "Statement without its final \".\"";
  const std::string forty_x(40, 'x');
  std::string forty_eng;
  for (int i = 0; i < 40; ++i) forty_eng += "\u014B";
  const NotRead cases[] = {
      {"fof(a, axiom, p).\nthis is junk\nfof(b, conjecture, p).", not_statement, 2, "this is junk fof(b, conjecture, p)."},
      {"junk\nfof(a, axiom, p).\nfof(b, conjecture, p).", not_statement, 1, "junk fof(a, axiom, p)."},
      {"fof(a, axiom, p).\nfof(b, conjecture, p)", no_full_stop, 2, "fof(b, conjecture, p)"},
      {"fof(a, axiom, p).\nfof(b, conjecture, p) % no full stop\n", no_full_stop, 2, "fof(b, conjecture, p)"},
      {"problem.p", not_statement, 1, "problem."},
      {"fof (a, axiom, p).", not_statement, 1, "fof (a, axiom, p)."},
      {"FOF(a, axiom, p).", not_statement, 1, "FOF(a, axiom, p)."},
      {"% c\n\nHello world.", not_statement, 3, "Hello world."},
      {"cnf(a,axiom,p)..", not_statement, 1, "."},
      {"cnf(a,axiom,p). tff(x,type,(t).", not_statement, 1, "tff(x,type,(t)."},
      {"tff(x,type,t) junk.\ncnf(a,axiom,p).", not_statement, 1, "tff(x,type,t) junk."},
      {"cnf(a,axiom,p).\n" + forty_x + "yyy.", not_statement, 2, forty_x + "..."},
      {"cnf(a,axiom,p).\n" + forty_eng + "\u014B.", not_statement, 2, forty_eng + "..."},
  };
  TempDir dir;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const NotRead& c = cases[i];
    SCOPED_TRACE(c.text);
    const std::string line = "at line " + std::to_string(c.line);
    EXPECT_EQ(load(c.text), "error: " + c.error + " " + line + ": \"" + c.excerpt + "\"");
    const std::string file = "f" + std::to_string(i) + ".ax";
    dir.write(file, c.text);
    EXPECT_EQ(load("cnf(x,axiom,x).\ninclude('" + file + "').\ncnf(y,axiom,y).", {dir.str()}),
              "error: " + c.error + " " + line + " of '" + (dir.path() / file).string() + "': \"" + c.excerpt + "\"");
  }
  // White space, comments and statements of other kinds alone are no error.
  const std::string passed_over = "\xEF\xBB\xBF % c\r\n\t\xC2\xA0\n"
                                  "tff(x,type,t: $i > $o). thf(y,axiom,(p = q)).\n"
                                  "tcf(z,axiom,'a)b'). tpi(w,axiom,f(\"(\")).\n% end";
  EXPECT_EQ(load(passed_over), "");
  dir.write("other.ax", passed_over);
  EXPECT_EQ(load("include('other.ax').\ncnf(a,axiom,p).", {dir.str()}), "[p]");
}

// One problem written in many layouts loads to the same clauses.
TEST(TptpReader, LayoutsOfOneProblemLoadAlike) {
  const std::vector<std::string> statements = {
      "cnf(a, axiom, p(X) | ~ q(X, 'b%c'))", "tff(t, type, s: $i > $o)", "fof(f, axiom, ! [X] : (r(X) => s(X)))",
      "thf(h, axiom, (p = q))",              "cnf(b, negated_conjecture, ~ p(\"d.e\"))",
      "fof(g, conjecture, ? [Y] : s(Y))"};
  // Each layout joins the statements (with their full stops) and may break lines at blanks.
  struct Layout {
    const char* name;
    std::string between;     // after each full stop
    std::string blank;       // in place of each blank inside a statement
    std::string prefix;
  };
  const Layout layouts[] = {
      {"one per line", "\n", " ", ""},
      {"all on one line", " ", " ", ""},
      {"no blanks between", "", " ", ""},
      {"comments after each", " % note\n", " ", ""},
      {"comments after each, CRLF", " % it's\r\n", " ", ""},
      {"broken at every blank", "\n", "\n  ", ""},
      {"commented at every blank", "% after\n", " % inside\n  ", ""},
      {"byte-order mark, CRLF", "\r\n", "\r\n", "\xEF\xBB\xBF"},
  };
  std::string expected;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::string text = layout.prefix;
    for (const std::string& statement : statements) {
      for (char c : statement) {
        if (c == ' ') {
          text += layout.blank;
        } else {
          text.push_back(c);
        }
      }
      text += "." + layout.between;
    }
    std::string loaded = load(text);
    if (expected.empty()) expected = loaded;
    EXPECT_EQ(loaded, expected) << text;
  }
  EXPECT_EQ(expected, "[p(X), ~q(X,b%c)] [~p(\"d.e)] [~r(V0), s(V0)] [~s(V0)]");
}

TEST(TptpReader, ParseErrorMessagesAreVerbatim) {
  const Case cases[] = {
      {"fof( a,axiom,p).",
       "error: Parse error in FOF: Error(Error { input: \" a,axiom,p).\", code: Alpha })\nStatement: fof( a,axiom,p)."},
      {"fof(a ,axiom,p).",
       "error: Parse error in FOF: Error(Error { input: \" ,axiom,p).\", code: Char })\nStatement: fof(a ,axiom,p)."},
      {"fof(a,axiom,p) .",
       "error: Parse error in FOF: Error(Error { input: \" .\", code: Char })\nStatement: fof(a,axiom,p) ."},
      {"fof(a,axiom,).",
       "error: Parse error in FOF: Error(Error { input: \").\", code: TakeWhile1 })\nStatement: fof(a,axiom,)."},
      {"fof(a,plain,p).",
       "error: Parse error in FOF: Error(Error { input: \"plain,p).\", code: Tag })\nStatement: fof(a,plain,p)."},
      {"cnf(a,Axiom,p).",
       "error: Parse error in CNF: Error(Error { input: \"Axiom,p).\", code: Tag })\nStatement: cnf(a,Axiom,p)."},
      {"cnf(a,axioms,p).",
       "error: Parse error in CNF: Error(Error { input: \"s,p).\", code: Char })\nStatement: cnf(a,axioms,p)."},
      {"cnf(a,axiom,(p | q) | r).",
       "error: Parse error in CNF: Error(Error { input: \"| r).\", code: Char })\nStatement: cnf(a,axiom,(p | q) | r)."},
      {"cnf(a,axiom,\n  p |\n  q\n  .",
       "error: Parse error in CNF: Error(Error { input: \".\", code: Char })\nStatement: cnf(a,axiom, p | q ."},
      {"cnf(a,axiom,$trueness).",
       "error: Parse error in CNF: Error(Error { input: \"ness).\", code: Char })\nStatement: cnf(a,axiom,$trueness)."},
      {"include('a.ax',[x]).",
       "error: Failed to parse include directive: Error(Error { input: \",[x]).\", code: Char })"},
      {"include( 'a.ax').",
       "error: Failed to parse include directive: Error(Error { input: \" 'a.ax').\", code: Char })"},
      {"include('a.ax).", "error: Failed to parse include directive: Error(Error { input: \"a.ax).\", code: TakeUntil })"},
      {"include('nope/missing.ax').", "error: Include file 'nope/missing.ax' not found"},
      // A failing statement is quoted alone, without the statements after it.
      {"cnf(a,axiom,p | ). cnf(b,axiom,q).",
       "error: Parse error in CNF: Error(Error { input: \"| ).\", code: Char })\nStatement: cnf(a,axiom,p | )."},
      {"cnf(a,axiom,p | % why\n  ). % c\ncnf(b,axiom,q).",
       "error: Parse error in CNF: Error(Error { input: \"| ).\", code: Char })\nStatement: cnf(a,axiom,p | )."},
      {"fof(a,axiom,'it's fine').\nfof(b,axiom,q).",
       "error: Parse error in FOF: Error(Error { input: \"s fine').\", code: Char })\nStatement: fof(a,axiom,'it's fine')."},
      {"cnf(a,axiom,p(\"x\\\"\t)).",
       "error: Parse error in CNF: " R"e(Error(Error { input: "\"x\\\"\t)).", code: Char }))e"
       "\nStatement: cnf(a,axiom,p(\"x\\\"\t))."},
  };
  expect_loads(cases);
}

TEST(TptpReader, FormulaSizeLimitAndDeadline) {
  std::string body = "fof(a,axiom,p";
  std::string exact = body + std::string(kMaxFormulaBytes - body.size() - 2, ' ') + ").";
  ASSERT_EQ(exact.size(), 100000u);
  EXPECT_EQ(load(exact), "[p]");
  std::string over = body + std::string(kMaxFormulaBytes - body.size() - 1, ' ') + ").";
  EXPECT_EQ(load(over), "error: Formula too large to parse (100001 bytes, max 100KB)");
  // A cnf statement has no limit.
  std::string long_cnf = "cnf(a,axiom,p" + std::string(200000, ' ') + ").";
  EXPECT_EQ(load(long_cnf), "[p]");

  auto passed = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  EXPECT_EQ(load("", {}, passed), "");
  EXPECT_EQ(load("% only a comment", {}, passed), "error: Parsing timed out");
  auto later = std::chrono::steady_clock::now() + std::chrono::hours(1);
  EXPECT_EQ(load("cnf(a,axiom,p).", {}, later), "[p]");
}

TEST(TptpLoader, OutputOrderRolesAndConjectures) {
  EXPECT_EQ(load("fof(f, axiom, p).\ncnf(c, axiom, q).\nfof(g, conjecture, r).\nfof(h, hypothesis, s)."),
            "[q] [p] [s] [~r]");
  EXPECT_EQ(roles("fof(f, axiom, p).\ncnf(c, axiom, q).\nfof(g, conjecture, r).\nfof(h, hypothesis, s)."),
            (std::vector{ClauseRole::Axiom, ClauseRole::Axiom, ClauseRole::Hypothesis, ClauseRole::NegatedConjecture}));
  EXPECT_EQ(roles("fof(a,lemma,p).\nfof(b,definition,q).\nfof(c,negated_conjecture,r).\ncnf(d,conjecture,s)."),
            (std::vector{ClauseRole::NegatedConjecture, ClauseRole::Axiom, ClauseRole::Definition,
                         ClauseRole::NegatedConjecture}));
  EXPECT_EQ(load("fof(c, negated_conjecture, p).\nfof(d, conjecture, q)."), "[p] [~q]");
  // Several conjectures are negated together: Or(Not c1, Not c2).
  EXPECT_EQ(load("fof(c1, conjecture, p & q).\nfof(c2, conjecture, r)."), "[~p, ~q, ~r]");
  EXPECT_EQ(load("fof(c, conjecture, $true)."), "[]");
  EXPECT_EQ(roles("fof(c, conjecture, $true)."), std::vector{ClauseRole::NegatedConjecture});
  EXPECT_EQ(load("fof(c, conjecture, $false)."), "");
}

TEST(TptpLoader, SkolemAndDefinitionSymbolsAreNumberedAcrossTheLoad) {
  // Satisfiable together; one shared sk0 would make them refute each other.
  EXPECT_EQ(load("fof(a, axiom, ?[X]: p(X)).\nfof(b, axiom, ?[X]: ~p(X))."), "[p(sk0)] [~p(sk1)]");
  // The problem's own symbols are never reused.
  EXPECT_EQ(load("cnf(c, axiom, q(sk0)).\nfof(a, axiom, ?[X]: p(X))."), "[q(sk0)] [p(sk1)]");
  EXPECT_EQ(load("fof(a, axiom, sk0(b) & def0).\nfof(b, axiom, ?[X]: p(X)).\nfof(c, axiom, p <=> ?[X]: q(X))."),
            "[sk0(b)] [def0] [p(sk1)] [def1] [~def1, ~p, q(sk2)] [~def1, ~q(V1), p]");
  // The negated conjectures continue the numbering as well.
  EXPECT_EQ(load("fof(a, axiom, ?[X]: p(X)).\nfof(c, conjecture, ![X]: p(X))."), "[p(sk0)] [~p(sk1)]");
}

TEST(TptpLoader, ConjecturesAreClosedBeforeNegation) {
  // p(a) does not entail p(X) for every X: the negation is ~p(sk0), not ~p(X).
  EXPECT_EQ(load("fof(a, axiom, p(a)).\nfof(c, conjecture, p(X))."), "[p(a)] [~p(sk0)]");
  EXPECT_EQ(load("fof(c, conjecture, q(Y) => r(X,Y))."), "[q(sk0)] [~r(sk1,sk0)]");
}

// A free variable is universal in its formula whatever the role, so the
// Skolem term of an existential in its scope takes it as an argument.
TEST(TptpLoader, FreeVariablesAreUniversalInEveryRole) {
  const Case cases[] = {
      {"fof(a, axiom, ?[Y]: r(X,Y)).", "[r(V0,sk0(V0))]"},
      {"fof(a, hypothesis, ?[Y]: r(X,Y)).", "[r(V0,sk0(V0))]"},
      {"fof(a, definition, ?[Y]: r(X,Y)).", "[r(V0,sk0(V0))]"},
      {"fof(a, assumption, ?[Y]: r(X,Y)).", "[r(V0,sk0(V0))]"},
      {"fof(a, lemma, ?[Y]: r(X,Y)).", "[r(V0,sk0(V0))]"},
      {"fof(a, theorem, ?[Y]: r(X,Y)).", "[r(V0,sk0(V0))]"},
      {"fof(a, corollary, ?[Y]: r(X,Y)).", "[r(V0,sk0(V0))]"},
      {"fof(a, negated_conjecture, ?[Y]: r(X,Y)).", "[r(V0,sk0(V0))]"},
      // The conjecture's negation: for some X, no Y.
      {"fof(c, conjecture, ?[Y]: r(X,Y)).", "[~r(sk0,V1)]"},
      // Several free variables, and one that is also bound elsewhere.
      {"fof(a, axiom, ?[Z]: r(X,Y,Z)).", "[r(V0,V1,sk0(V0,V1))]"},
      {"fof(a, axiom, p(X) & ![X]: ?[Y]: q(X,Y)).", "[p(V0)] [q(V1,sk0(V0,V1))]"},
      // Without an existential the clause is the same up to variable names.
      {"fof(a, axiom, p(X)).", "[p(V0)]"},
  };
  expect_loads(cases);
}

TEST(TptpLoader, NegativeTruthConstantsAreEvaluated) {
  EXPECT_EQ(load("cnf(a, axiom, ~$true)."), "[]");
  EXPECT_EQ(load("cnf(a, axiom, ~$false | p)."), "[$true]");
  EXPECT_EQ(load("fof(a, axiom, $true <~> $true)."), "[]");
  EXPECT_EQ(load("fof(a, axiom, $false <=> $false)."), "");
}

TEST(TptpLoader, IncludesResolveAgainstBaseThenIncludeDirectories) {
  TempDir dir;
  dir.write("Axioms/a.ax", "cnf(a1, axiom, a).\ninclude('b.ax').\ninclude('b.ax').\n");
  dir.write("Axioms/b.ax", "cnf(b1, axiom, b).\n");
  dir.write("b.ax", "cnf(wrong, axiom, wrong).\n");
  dir.write("other/c.ax", "fof(c1, conjecture, c).\n");
  dir.write("first/d.ax", "cnf(d1, axiom, first).\n");
  dir.write("second/d.ax", "cnf(d2, axiom, second).\n");
  std::vector<std::string> dirs{dir.str(), (dir.path() / "other").string()};

  // Inside a.ax, b.ax is found beside a.ax before the include directories,
  // and the second include of the same joined path adds nothing.
  EXPECT_EQ(load("include('Axioms/a.ax').\ncnf(p1, axiom, p).", dirs), "[a] [b] [p]");
  // The same file included twice from the text is read once.
  EXPECT_EQ(load("include('Axioms/b.ax').\ninclude('Axioms/b.ax').", dirs), "[b]");
  // Conjectures of the text and of included files are negated together.
  EXPECT_EQ(load("fof(c0, conjecture, z).\ninclude('c.ax').", dirs), "[~z, ~c]");
  EXPECT_EQ(load("include('d.ax').", {(dir.path() / "first").string(), (dir.path() / "second").string()}),
            "[first]");
  EXPECT_EQ(load("include('d.ax').", {(dir.path() / "second").string(), (dir.path() / "first").string()}),
            "[second]");
  // An absolute path replaces the base directory.
  EXPECT_EQ(load("include('" + (dir.path() / "Axioms" / "b.ax").string() + "')."), "[b]");
}

TEST(TptpLoader, IncludeFailures) {
  TempDir dir;
  dir.write("bad.ax", "cnf(a, axiom, p).\ncnf(b, axiom, \xC3\x28).\n");
  dir.write("broken.ax", "cnf(a, axiom, p | ).\n");
  dir.write("loop.ax", "include('./loop.ax').\n");
  dir.write("dir.ax/x", "");
  std::vector<std::string> dirs{dir.str()};
  EXPECT_EQ(load("include('bad.ax').", dirs),
            "error: Failed to read file " + (dir.path() / "bad.ax").string() + ": stream did not contain valid UTF-8");
  // Errors inside included files come through unchanged.
  EXPECT_EQ(load("include('broken.ax').", dirs),
            "error: Parse error in CNF: Error(Error { input: \"| ).\", code: Char })\nStatement: cnf(a, axiom, p | ).");
  EXPECT_EQ(load("include('missing.ax').", dirs), "error: Include file 'missing.ax' not found");
  // The same file under ever longer path texts ends at the nesting bound.
  std::string cycle = load("include('loop.ax').", dirs);
  EXPECT_EQ(cycle.rfind("error: Include files nested more than 64 deep", 0), 0u) << cycle;
  std::string directory = load("include('dir.ax').", dirs);
  EXPECT_EQ(directory.rfind("error: Failed to read file ", 0), 0u) << directory;
}

// A NUL ends a path for the system: a path that holds one names no file.
// Messages quote names and statements whole, NULs and all.
TEST(TptpLoader, NulsInPathsAndStatements) {
  TempDir dir;
  dir.write("x.ax", "cnf(x, axiom, p).\n");
  std::vector<std::string> dirs{dir.str()};
  ASSERT_EQ(load("include('x.ax').", dirs), "[p]");
  const std::string name("x.ax\0junk", 9);
  EXPECT_EQ(load("include('" + name + "').", dirs), "error: Include file '" + name + "' not found");
  EXPECT_EQ(load("include('x.ax').", {dir.str() + std::string("\0/elsewhere", 11)}),
            "error: Include file 'x.ax' not found");
  // A later directory without a NUL is still tried.
  EXPECT_EQ(load("include('x.ax').", {dir.str() + std::string("\0", 1), dir.str()}), "[p]");
  const std::string statement("cnf(a,axiom,p\0q).", 17);
  EXPECT_EQ(load(statement), "error: Parse error in CNF: Error(Error { input: \"\\u{0}q).\", code: Char })\nStatement: " +
                                 statement);
}

// Only regular files are read, and each is read whole or the load fails:
// nothing waits for a writer, reads without end or passes a failed read
// off as a shorter file.
TEST(TptpLoader, IncludesReadWholeRegularFilesOnly) {
  TempDir dir;
  dir.write("sub/x.ax", "");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.ax").c_str(), 0600), 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string pipe_path = "/proc/self/fd/" + std::to_string(pipe_ends[0]);
  struct ReadCase {
    std::string written;
    std::string read;
    const char* reason;
  };
  const ReadCase cases[] = {
      {"fifo.ax", (dir.path() / "fifo.ax").string(), "not a regular file"},  // opening would wait for a writer
      {pipe_path, pipe_path, "not a regular file"},                          // a pipe with its writer open
      {"/dev/zero", "/dev/zero", "not a regular file"},                      // endless
      {"/dev/null", "/dev/null", "not a regular file"},
      {"sub", (dir.path() / "sub").string(), "Is a directory (os error 21)"},
      {"/proc/self/mem", "/proc/self/mem", "Input/output error (os error 5)"},  // opens, then fails to read
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(load("include('" + c.written + "').", {dir.str()}),
              "error: Failed to read file " + c.read + ": " + c.reason);
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST(TptpLoader, IncludedFilesAreBoundedInLength) {
  TempDir dir;
  dir.write("ten.ax", "cnf(a,p).\n");
  const fs::path ten = dir.path() / "ten.ax";
  EXPECT_EQ(read_include_file(ten, 10, std::nullopt).value(), "cnf(a,p).\n");
  auto over = read_include_file(ten, 9, std::nullopt);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "longer than the 9 bytes an included file may have");
  // Files of the proc file system report no size: the bound holds while reading.
  auto unsized = read_include_file("/proc/self/maps", 64, std::nullopt);
  ASSERT_FALSE(unsized.ok());
  EXPECT_EQ(unsized.error(), "longer than the 64 bytes an included file may have");
  EXPECT_FALSE(read_include_file(ten, 10, std::chrono::steady_clock::now() - std::chrono::seconds(1)).ok());

  // The bound of the loader: an eighth of the memory the process may use.
  const std::uint64_t memory = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
  EXPECT_GT(include_file_byte_limit(), 0u);
  EXPECT_LE(include_file_byte_limit(), memory / 8);
}

TEST(TptpLoader, DeepNestingFailsCleanly) {
  testing::run_with_large_stack([] {
    const int depth = 1000000;
    std::string term;
    term.reserve(3 * depth);
    for (int i = 0; i < depth; ++i) term += "f(";
    term += "a" + std::string(depth, ')');
    std::string result = load("cnf(a, axiom, p(" + term + ")).");
    EXPECT_EQ(result.rfind("error: Parse error in CNF: Error(Error { input: \"", 0), 0u);
    EXPECT_NE(result.find("code: TooLarge })"), std::string::npos);

    std::string parens = "cnf(a, axiom, " + std::string(depth, '(') + "p" + std::string(depth, ')') + ").";
    EXPECT_NE(load(parens).find("code: TooLarge })"), std::string::npos);

    std::string negations = "fof(a, axiom, " + std::string(50000, '~') + "p).";
    EXPECT_NE(load(negations).find("code: TooLarge })"), std::string::npos);

    // Within the bound deep formulas read and convert.
    std::string deep = "fof(a, axiom, " + std::string(5000, '(') + "p" + std::string(5000, ')') + ").";
    EXPECT_EQ(load(deep), "[p]");
    std::string chain = "fof(a, axiom, p";
    for (int i = 0; i < 20000; ++i) chain += "&p";
    std::string expected = "[p]";
    for (int i = 0; i < 20000; ++i) expected += " [p]";
    EXPECT_EQ(load(chain + ")."), expected);
  });
}

TEST(TptpLoader, InvalidUtf8TextIsRejected) {
  EXPECT_EQ(load("cnf(a, axiom, \xFF)."), "error: stream did not contain valid UTF-8");
}

// Real problems, when the shared corpus is present: every statement the
// corpus manifest counts is read, and the problems of the smoke list load.
TEST(TptpLoader, CorpusProblemsLoad) {
  fs::path corpus = KESTRIMUND_SHARED_DIR "/corpus";
  if (!fs::exists(corpus / "manifest.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  auto read_file = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  std::ifstream manifest(corpus / "manifest.tsv");
  std::string line;
  std::getline(manifest, line);
  int checked = 0;
  testing::run_with_large_stack([&] {
    while (std::getline(manifest, line)) {
      std::istringstream fields(line);
      std::string file, status, statements;
      std::getline(fields, file, '\t');
      std::getline(fields, status, '\t');
      std::getline(fields, statements, '\t');
      if (checked >= 60) break;
      SCOPED_TRACE(file);
      fs::path problem = corpus / file;
      std::vector<std::string> dirs{problem.parent_path().string()};
      TermBank bank;
      std::unordered_set<std::string> visited;
      auto parsed = parse_annotated_formulas(bank, read_file(problem), dirs, ".", visited, std::nullopt);
      ASSERT_TRUE(parsed.ok()) << parsed.error();
      EXPECT_EQ(std::to_string(parsed.value().clauses.size() + parsed.value().formulas.size()), statements);
      ++checked;
    }
    std::ifstream smoke(corpus / "smoke.txt");
    while (std::getline(smoke, line)) {
      if (line.empty()) continue;
      SCOPED_TRACE(line);
      fs::path problem = corpus / line;
      TermBank bank;
      auto clauses = load_problem(bank, read_file(problem), {problem.parent_path().string()}, std::nullopt);
      ASSERT_TRUE(clauses.ok()) << clauses.error();
      EXPECT_FALSE(clauses.value().empty());
    }
  });
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace kestrimund
