#include "parser/tptp.h"

#include "parser/cnf_conversion.h"
#include "parser/include_file.h"
#include "parser/orient_equalities.h"
#include "parser/rename_apart.h"
#include "parser/tptp_chars.h"
#include "parser/tptp_grammar.h"
#include "parser/tptp_statements.h"

namespace kestrimund {
namespace {

namespace fs = std::filesystem;

const std::string kTimedOut = "Parsing timed out";

// Whether `path` names an existing file or directory. A path with a NUL
// names nothing: the system would look only at the part before the NUL.
bool names_existing(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos) return false;
  std::error_code ec;
  return fs::exists(path, ec);
}

bool is_ascii_word_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A complete statement of a kind the reader does not read (tff, thf, ...):
// a lower-case word directly followed by "(", whose parenthesis closes just
// before the final full stop. Parentheses inside quotes do not count; a
// quote that never closes is a plain character, as to the splitter.
bool is_statement_of_other_kind(std::string_view statement) {
  if (statement.empty() || statement[0] < 'a' || statement[0] > 'z') return false;
  std::size_t i = 0;
  while (i < statement.size() && is_ascii_word_character(statement[i])) ++i;
  if (i == statement.size() || statement[i] != '(') return false;
  bool unclosed_quote[2] = {false, false};  // single, double
  std::size_t depth = 0;
  for (; i < statement.size(); ++i) {
    const char c = statement[i];
    if ((c == '\'' || c == '"') && !unclosed_quote[c == '"']) {
      std::size_t close = i + 1;
      while (close < statement.size() && statement[close] != c) close += statement[close] == '\\' ? 2 : 1;
      if (close < statement.size()) {
        i = close;
      } else {
        unclosed_quote[c == '"'] = true;
      }
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return tptp_chars::trim_white_space(statement.substr(i + 1)) == ".";
    }
  }
  return false;
}

// The first few dozen characters of a statement, for a message.
std::string excerpt(std::string_view text) {
  constexpr std::size_t kCharacters = 40;
  std::size_t end = 0;
  for (std::size_t n = 0; end < text.size() && n < kCharacters; ++n) {
    std::size_t length = 0;
    tptp_chars::decode(text, end, length);
    end += length;
  }
  std::string shown(text.substr(0, end));
  if (end < text.size()) shown += "...";
  return shown;
}

class StatementReader {
 public:
  // `source` names an included file in messages; the text handed to the
  // loader has none.
  StatementReader(TermBank& bank, const std::vector<std::string>& include_dirs, const fs::path& base_dir,
                  std::unordered_set<std::string>& visited, LoadDeadline deadline, std::size_t include_depth,
                  std::optional<std::string> source = std::nullopt)
      : bank_(bank),
        grammar_(bank),
        include_dirs_(include_dirs),
        base_dir_(base_dir),
        visited_(visited),
        deadline_(deadline),
        include_depth_(include_depth),
        source_(std::move(source)) {}

  Result<ParsedProblem> run(std::string_view content) {
    StatementSplitter splitter(content);
    std::vector<SplitStatement> completed;
    while (splitter.has_line()) {
      if (deadline_passed(deadline_)) return Result<ParsedProblem>::failure(kTimedOut);
      completed.clear();
      splitter.read_line(completed);
      for (const SplitStatement& statement : completed) {
        if (auto error = statements(statement)) return Result<ParsedProblem>::failure(std::move(*error));
      }
    }
    // Dropping it would lose a statement whose full stop was forgotten.
    if (auto open = splitter.open_statement()) {
      return Result<ParsedProblem>::failure(not_read("Statement without its final \".\"", open->line, open->text));
    }
    return Result<ParsedProblem>::success(std::move(problem_));
  }

 private:
  // Reads a statement the splitter cut out. Should the grammar end it
  // before the splitter's end (the two read quotes alike except in broken
  // text), what follows is read as the next statement rather than dropped.
  std::optional<std::string> statements(const SplitStatement& split) {
    std::string_view text = split.text;
    while (true) {
      text = tptp_chars::trim_white_space(text);
      if (text.empty()) return std::nullopt;
      if (deadline_passed(deadline_)) return kTimedOut;
      rest_.reset();
      if (auto error = statement_(text, split.line)) return error;
      if (!rest_) return std::nullopt;
      text = *rest_;
    }
  }

  std::optional<std::string> statement_(std::string_view statement, std::size_t line) {
    grammar_.forget();
    if (statement.starts_with("include(")) return include(statement);
    if (statement.starts_with("cnf(")) return cnf(statement);
    if (statement.starts_with("fof(")) return fof(statement);
    if (is_statement_of_other_kind(statement)) return std::nullopt;
    // Stray text would otherwise vanish, and with it any statement it
    // swallowed up to its full stop.
    return not_read("Not a statement", line, statement);
  }

  // Names text that is not read by its place and its first characters.
  std::string not_read(std::string_view what, std::size_t line, std::string_view text) const {
    std::string message = std::string(what) + " at line " + std::to_string(line);
    if (source_) message += " of '" + *source_ + "'";
    return message + ": \"" + excerpt(text) + "\"";
  }

  std::string parse_error(const char* kind, std::string_view statement) const {
    return std::string("Parse error in ") + kind + ": " + describe_failure(grammar_.failure()) +
           "\nStatement: " + std::string(statement);
  }

  std::optional<std::string> cnf(std::string_view statement) {
    std::string_view in = statement;
    auto g = [&]() -> std::optional<Clause> {
      if (!grammar_.tag(in, "cnf") || !grammar_.character(in, '(')) return std::nullopt;
      if (!grammar_.statement_name(in) || !grammar_.character(in, ',')) return std::nullopt;
      TptpGrammar::whitespace(in);
      auto role = grammar_.role(in);
      if (!role || !grammar_.character(in, ',')) return std::nullopt;
      TptpGrammar::whitespace(in);
      auto clause = grammar_.cnf_clause(in);
      if (!clause) return std::nullopt;
      TptpGrammar::whitespace(in);
      if (!grammar_.skip_annotations(in) || !grammar_.character(in, ')') || !grammar_.character(in, '.')) {
        return std::nullopt;
      }
      clause->role = role_from_name(role->first);
      rest_ = in;
      return clause;
    }();
    if (!g) return parse_error("CNF", statement);
    problem_.clauses.push_back(std::move(*g));
    return std::nullopt;
  }

  std::optional<std::string> fof(std::string_view statement) {
    if (deadline_passed(deadline_)) return kTimedOut;
    if (statement.size() > kMaxFormulaBytes) {
      return "Formula too large to parse (" + std::to_string(statement.size()) + " bytes, max 100KB)";
    }
    std::string_view in = statement;
    std::string_view name;
    auto parsed = [&]() -> std::optional<std::pair<Formula, FormulaRole>> {
      if (!grammar_.tag(in, "fof") || !grammar_.character(in, '(')) return std::nullopt;
      auto n = grammar_.statement_name(in);
      if (!n || !grammar_.character(in, ',')) return std::nullopt;
      name = *n;
      TptpGrammar::whitespace(in);
      auto role = grammar_.role(in);
      if (!role || !grammar_.character(in, ',')) return std::nullopt;
      TptpGrammar::whitespace(in);
      auto formula = grammar_.binary_formula(in);
      if (!formula) return std::nullopt;
      if (!grammar_.skip_annotations(in) || !grammar_.character(in, ')') || !grammar_.character(in, '.')) {
        return std::nullopt;
      }
      rest_ = in;
      return std::pair{std::move(*formula), role->second};
    }();
    if (!parsed) return parse_error("FOF", statement);
    problem_.formulas.push_back(AnnotatedFormula{std::string(name), std::move(parsed->first), parsed->second});
    return std::nullopt;
  }

  std::optional<std::string> include(std::string_view statement) {
    std::string_view in = statement;
    std::string_view path_text;
    bool ok = grammar_.tag(in, "include") && grammar_.character(in, '(') && grammar_.character(in, '\'');
    if (ok) {
      std::size_t close = in.find('\'');
      if (close == std::string_view::npos) {
        ok = false;
        include_failure_ = ParseFailure{in, FailureCode::TakeUntil};
      } else {
        path_text = in.substr(0, close);
        in.remove_prefix(close);
        ok = grammar_.character(in, '\'') && grammar_.character(in, ')') && grammar_.character(in, '.');
        if (ok) rest_ = in;
      }
    }
    if (!ok) {
      ParseFailure failure = include_failure_ ? *include_failure_ : grammar_.failure();
      include_failure_.reset();
      return "Failed to parse include directive: " + describe_failure(failure);
    }

    std::optional<fs::path> resolved;
    if (fs::path candidate = base_dir_ / fs::path(path_text); names_existing(candidate)) {
      resolved = candidate;
    } else {
      for (const std::string& dir : include_dirs_) {
        candidate = fs::path(dir) / fs::path(path_text);
        if (names_existing(candidate)) {
          resolved = candidate;
          break;
        }
      }
    }
    if (!resolved) return "Include file '" + std::string(path_text) + "' not found";
    std::string key = resolved->string();
    if (!visited_.insert(key).second) return std::nullopt;
    if (include_depth_ + 1 > kMaxIncludeDepth) {
      return "Include files nested more than " + std::to_string(kMaxIncludeDepth) + " deep at '" +
             std::string(path_text) + "' (an include cycle?)";
    }
    auto text = read_include_file(*resolved, include_file_byte_limit(), deadline_);
    if (!text.ok()) {
      if (deadline_passed(deadline_)) return kTimedOut;
      return "Failed to read file " + key + ": " + text.error();
    }
    fs::path parent = resolved->parent_path();
    if (parent.empty()) parent = ".";
    auto nested = StatementReader(bank_, include_dirs_, parent, visited_, deadline_, include_depth_ + 1, key)
                      .run(text.value());
    if (!nested.ok()) return nested.error();
    ParsedProblem& inner = nested.value();
    for (Clause& c : inner.clauses) problem_.clauses.push_back(std::move(c));
    for (AnnotatedFormula& f : inner.formulas) problem_.formulas.push_back(std::move(f));
    return std::nullopt;
  }

  TermBank& bank_;
  // What follows the final "." of the statement just read.
  std::optional<std::string_view> rest_;
  TptpGrammar grammar_;
  const std::vector<std::string>& include_dirs_;
  fs::path base_dir_;
  std::unordered_set<std::string>& visited_;
  LoadDeadline deadline_;
  std::size_t include_depth_;
  std::optional<ParseFailure> include_failure_;
  std::optional<std::string> source_;
  ParsedProblem problem_;
};

ClauseRole clause_role(FormulaRole role) {
  switch (role) {
    case FormulaRole::Hypothesis: return ClauseRole::Hypothesis;
    case FormulaRole::Definition: return ClauseRole::Definition;
    case FormulaRole::Conjecture:
    case FormulaRole::NegatedConjecture: return ClauseRole::NegatedConjecture;
    default: return ClauseRole::Axiom;
  }
}

}  // namespace

Result<ParsedProblem> parse_annotated_formulas(TermBank& bank, std::string_view content,
                                               const std::vector<std::string>& include_dirs,
                                               const std::filesystem::path& base_dir,
                                               std::unordered_set<std::string>& visited, LoadDeadline deadline,
                                               std::size_t include_depth) {
  return StatementReader(bank, include_dirs, base_dir, visited, deadline, include_depth).run(content);
}

std::vector<Formula> negate_conjectures(std::vector<Formula> conjectures) {
  std::vector<Formula> negated;
  negated.reserve(conjectures.size());
  for (Formula& c : conjectures) negated.push_back(make_not(std::move(c)));
  return negated;
}

Result<std::vector<Clause>> load_problem(TermBank& bank, std::string_view content,
                                         const std::vector<std::string>& include_dirs, LoadDeadline deadline) {
  using Output = Result<std::vector<Clause>>;
  // Text handed in from Python is always UTF-8; other callers get the same
  // guarantee checked here, so every message built from it is UTF-8 too.
  if (!tptp_chars::is_valid_utf8(content)) return Output::failure(std::string(kInvalidUtf8));
  std::unordered_set<std::string> visited;
  auto parsed = parse_annotated_formulas(bank, content, include_dirs, ".", visited, deadline);
  if (!parsed.ok()) return Output::failure(parsed.error());
  ParsedProblem& problem = parsed.value();

  std::vector<Clause> output = std::move(problem.clauses);
  FreshSymbols symbols;
  // The bound on converted literals holds for the whole load.
  std::uint64_t converted_literals = 0;
  auto convert = [&](Formula formula, ClauseRole role) -> std::optional<std::string> {
    auto clauses = formula_to_clauses(bank, std::move(formula), role, deadline, symbols,
                                      kMaxConvertedLiterals - converted_literals);
    if (!clauses.ok()) return clauses.error();
    for (Clause& c : clauses.value()) {
      converted_literals += c.literals.size();
      output.push_back(std::move(c));
    }
    return std::nullopt;
  };
  std::vector<Formula> conjectures;
  for (AnnotatedFormula& annotated : problem.formulas) {
    // A free variable of a formula is universal in it, whatever the role.
    // Closed before conversion, it becomes an argument of every Skolem term
    // in its scope; left free it would be universal in the clauses but
    // missing from those Skolem terms. A conjecture closed here stays
    // universal under its negation.
    std::vector<NameId> free = free_variables(bank, annotated.formula);
    Formula closed = universal_closure(std::move(annotated.formula), free);
    if (annotated.role == FormulaRole::Conjecture) {
      conjectures.push_back(std::move(closed));
      continue;
    }
    if (auto error = convert(std::move(closed), clause_role(annotated.role))) {
      return Output::failure(std::move(*error));
    }
  }
  if (!conjectures.empty()) {
    std::vector<Formula> negated = negate_conjectures(std::move(conjectures));
    Formula combined = std::move(negated.back());
    for (std::size_t i = negated.size() - 1; i-- > 0;) combined = make_or(std::move(negated[i]), std::move(combined));
    if (auto error = convert(std::move(combined), ClauseRole::NegatedConjecture)) return Output::failure(std::move(*error));
  }
  for (Clause& c : output) orient_equalities(bank, c);
  return Output::success(std::move(output));
}

}  // namespace kestrimund
