#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fol/clause.h"
#include "fol/result.h"
#include "fol/term.h"
#include "parser/deadline.h"
#include "parser/formula.h"

namespace kestrimund {

// One `fof` statement as read.
struct AnnotatedFormula {
  std::string name;  // as written; a quoted name keeps its quotes
  Formula formula;
  FormulaRole role;
};

struct ParsedProblem {
  std::vector<Clause> clauses;             // one per `cnf` statement, reading order
  std::vector<AnnotatedFormula> formulas;  // one per `fof` statement, reading order
};

// Included files nest at most this deep; a file including itself through
// ever different path texts would otherwise recurse until the deadline.
inline constexpr std::size_t kMaxIncludeDepth = 64;

// The largest `fof` statement read, in bytes.
inline constexpr std::size_t kMaxFormulaBytes = 100000;

// Reads the statements of `content`: `cnf` and `fof` statements, `include`
// directives (resolved against `base_dir` first, then each of
// `include_dirs`). Complete statements of other kinds (a lower-case word
// directly followed by "(", ending at its ").") are skipped; any other text
// outside comments, a statement left without its full stop included, fails
// the read. `visited` holds the joined paths already read in this load and
// is extended.
Result<ParsedProblem> parse_annotated_formulas(TermBank& bank, std::string_view content,
                                               const std::vector<std::string>& include_dirs,
                                               const std::filesystem::path& base_dir,
                                               std::unordered_set<std::string>& visited, LoadDeadline deadline,
                                               std::size_t include_depth = 0);

// The problem loader: the input clauses of a TPTP text (id unset, age 0),
// in this order: `cnf` clauses, the clauses of each non-conjecture `fof`
// formula, the clauses of all conjectures negated together; equalities
// oriented. Includes are resolved against the current directory first, then
// against `include_dirs` in order. Returns the error text on failure.
Result<std::vector<Clause>> load_problem(TermBank& bank, std::string_view content,
                                         const std::vector<std::string>& include_dirs, LoadDeadline deadline);

// Not(f) for each formula, in order.
std::vector<Formula> negate_conjectures(std::vector<Formula> conjectures);

}  // namespace kestrimund
