/*
 * A hand-written backtracking parser for TPTP terms, atoms, names and annotations, plus failure
 * formatting and name unquoting. Each parser method takes the remaining input by reference and
 * advances it only on success; on failure it returns false or nothing and records the place and
 * kind in `failure_` through `fail`. Callers try alternatives in order from a saved copy of the
 * input, so a failure normally costs nothing but the record. A nesting counter guarded by `enter`
 * and `leave` bounds recursion through parenthesised argument lists, and once it trips every later
 * failure reports that same overflow. The last term parse is memoised by input position, so
 * alternatives that restart at the same point do not parse it again.
 */
#include "parser/tptp_grammar.h"

#include <cstdio>

#include "fol/internal_error.h"
#include "parser/tptp_chars.h"

namespace kestrimund {

using tptp_chars::decode;

namespace {

// The first character of `in`, or nothing at its end.
std::optional<char32_t> peek(std::string_view in, std::size_t& length) {
  if (in.empty()) return std::nullopt;
  return decode(in, 0, length);
}

// Length in bytes of the leading run of characters satisfying `pred`.
template <typename Pred>
std::size_t run_length(std::string_view in, std::size_t from, Pred pred) {
  std::size_t pos = from;
  while (pos < in.size()) {
    std::size_t length;
    char32_t c = decode(in, pos, length);
    if (!pred(c)) break;
    pos += length;
  }
  return pos - from;
}

// Scans a single-quoted token starting at in[0] == '\''. Returns its byte
// length with both quotes, or nothing when it is not closed.
std::optional<std::size_t> quoted_token_length(std::string_view in) {
  std::size_t pos = 1;
  while (pos < in.size()) {
    char c = in[pos];
    // A backslash escapes the whole next character, so an escaped quote does not close the token.
    if (c == '\\') {
      if (pos + 1 >= in.size()) return std::nullopt;
      std::size_t length;
      decode(in, pos + 1, length);
      pos += 1 + length;
    } else if (c == '\'') {
      // A doubled quote stands for one quote inside the token: for 'a''b' the scan skips the pair
      // and returns 6.
      if (pos + 1 < in.size() && in[pos + 1] == '\'') {
        pos += 2;
      } else {
        return pos + 1;
      }
    } else {
      ++pos;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string_view failure_code_name(FailureCode code) {
  switch (code) {
    case FailureCode::Tag: return "Tag";
    case FailureCode::Char: return "Char";
    case FailureCode::Alpha: return "Alpha";
    case FailureCode::TakeWhile1: return "TakeWhile1";
    case FailureCode::Satisfy: return "Satisfy";
    case FailureCode::SeparatedList: return "SeparatedList";
    case FailureCode::TakeUntil: return "TakeUntil";
    case FailureCode::TooLarge: return "TooLarge";
  }
  // Reached only for a value outside the listed enumerators.
  throw InternalError("unknown failure code");
}

std::string describe_failure(const ParseFailure& failure) {
  // The text has the form Error(Error { input: "...", code: Name }), with the remaining input
  // escaped inside the quotes.
  std::string out = "Error(Error { input: \"";
  std::string_view in = failure.input;
  std::size_t pos = 0;
  while (pos < in.size()) {
    std::size_t length;
    char32_t c = decode(in, pos, length);
    switch (c) {
      case '\\': out.append("\\\\"); break;
      case '"': out.append("\\\""); break;
      case '\t': out.append("\\t"); break;
      case '\r': out.append("\\r"); break;
      case '\n': out.append("\\n"); break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out.append(buf);
        } else if (c == tptp_chars::kReplacement && length == 1) {
          out.append("\xEF\xBF\xBD");  // a stray byte is shown as U+FFFD
        } else {
          out.append(in.substr(pos, length));
        }
    }
    pos += length;
  }
  out.append("\", code: ").append(failure_code_name(failure.code)).append(" })");
  return out;
}

std::string unquote_name(std::string_view text) {
  // Text without a quote at both ends is returned as written.
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::string(text);
  std::string_view inner = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    // Only an escaped quote or backslash loses its backslash; any other backslash is kept: '\\'
    // gives one backslash and 'it''s' gives it's.
    if (c == '\\' && i + 1 < inner.size() && (inner[i + 1] == '\'' || inner[i + 1] == '\\')) {
      out.push_back(inner[++i]);
    } else if (c == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') {
      out.push_back('\'');
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

TptpGrammar::TptpGrammar(TermBank& bank)
    : bank_(bank),
      true_name_(bank.intern("$true")),
      false_name_(bank.intern("$false")),
      true_atom_(bank.atom(true_name_, {})),
      false_atom_(bank.atom(false_name_, {})) {}

// After the nesting limit has been hit, the stored overflow failure replaces every later one, so
// the reported error names that overflow and not the last alternative tried.
bool TptpGrammar::fail(std::string_view at, FailureCode code) {
  failure_ = too_deep_ ? *too_deep_ : ParseFailure{at, code};
  return false;
}

bool TptpGrammar::enter(std::string_view at) {
  // Each successful `enter` raises the depth and must be paired with one `leave`; a failed `enter`
  // changes nothing.
  if (fatal()) return fail(at, FailureCode::TooLarge);
  if (depth_ >= kMaxNestingDepth) {
    too_deep_ = ParseFailure{at, FailureCode::TooLarge};
    return fail(at, FailureCode::TooLarge);
  }
  ++depth_;
  return true;
}

// ---- primitives ----

void TptpGrammar::whitespace(std::string_view& in) {
  std::size_t n = 0;
  while (n < in.size() && tptp_chars::is_grammar_space(static_cast<unsigned char>(in[n]))) ++n;
  in.remove_prefix(n);
}

bool TptpGrammar::tag(std::string_view& in, std::string_view text) {
  if (fatal() || !in.starts_with(text)) return fail(in, FailureCode::Tag);
  in.remove_prefix(text.size());
  return true;
}

bool TptpGrammar::character(std::string_view& in, char c) {
  if (fatal() || in.empty() || in.front() != c) return fail(in, FailureCode::Char);
  in.remove_prefix(1);
  return true;
}

bool TptpGrammar::separator(std::string_view& in, char c) {
  std::string_view rest = in;
  whitespace(rest);
  // Works on a copy, so a missing separator leaves `in` and its surrounding white space
  // unconsumed.
  if (!character(rest, c)) return false;
  whitespace(rest);
  in = rest;
  return true;
}

// ---- names ----

std::optional<std::string_view> TptpGrammar::single_quoted(std::string_view& in) {
  if (fatal() || in.empty() || in.front() != '\'') return fail(in, FailureCode::Tag), std::nullopt;
  auto length = quoted_token_length(in);
  if (!length) return fail(in, FailureCode::Tag), std::nullopt;
  std::string_view token = in.substr(0, *length);
  in.remove_prefix(*length);
  return token;
}

std::optional<NameId> TptpGrammar::functor_name(std::string_view& in) {
  // A quoted functor is interned by its unquoted text, so 'f' and f give the same name.
  if (auto quoted = single_quoted(in)) return bank_.intern(unquote_name(*quoted));
  std::size_t length;
  auto first = peek(in, length);
  if (fatal() || !first || !tptp_chars::is_lowercase_letter(*first)) {
    return fail(in, FailureCode::Satisfy), std::nullopt;
  }
  // A functor is a lower-case letter followed by any run of letters, digits and underscores.
  std::size_t n = length + run_length(in, length, tptp_chars::is_word_character);
  NameId name = bank_.intern(in.substr(0, n));
  in.remove_prefix(n);
  return name;
}

std::optional<std::string_view> TptpGrammar::predicate_name(std::string_view& in) {
  if (auto quoted = single_quoted(in)) return quoted;
  // Unlike a functor, a predicate name may start with any word character, including an upper-case
  // letter or digit.
  std::size_t n = fatal() ? 0 : run_length(in, 0, tptp_chars::is_word_character);
  if (n == 0) return fail(in, FailureCode::TakeWhile1), std::nullopt;
  std::string_view name = in.substr(0, n);
  in.remove_prefix(n);
  return name;
}

std::optional<std::string_view> TptpGrammar::variable_name(std::string_view& in) {
  std::size_t length;
  auto first = peek(in, length);
  if (fatal() || !first || !tptp_chars::is_uppercase_letter(*first)) {
    return fail(in, FailureCode::TakeWhile1), std::nullopt;
  }
  std::size_t n = length + run_length(in, length, tptp_chars::is_word_character);
  std::string_view name = in.substr(0, n);
  in.remove_prefix(n);
  return name;
}

// ---- terms ----

std::optional<TermId> TptpGrammar::term(std::string_view& in) {
  // A hit requires the same start pointer and the same remaining length, and replays a stored
  // failure as well as a stored success.
  if (!fatal() && term_memo_ && term_memo_->start == in.data() && term_memo_->size == in.size()) {
    if (!term_memo_->term) return fail(term_memo_->failure.input, term_memo_->failure.code), std::nullopt;
    in = term_memo_->rest;
    return term_memo_->term;
  }
  const std::string_view start = in;
  std::optional<TermId> result;
  // A function term comes before a bare constant, since the constant alternative would take just
  // the name of f(...) and leave the argument list.
  if (auto t = function_term(in)) {
    result = t;
  } else if (auto v = variable_name(in)) {
    result = bank_.variable(*v);
  } else if (auto d = distinct_object(in)) {
    result = d;
  } else if (auto c = functor_name(in)) {
    result = bank_.constant(*c);
  }
  // Nothing is cached once parsing is fatal, so a hit never replays a result taken after the
  // overflow.
  if (!fatal()) term_memo_ = TermMemo{start.data(), start.size(), result, in, failure_};
  return result;
}

std::optional<TermId> TptpGrammar::function_term(std::string_view& in) {
  std::string_view rest = in;
  auto name = functor_name(rest);
  if (!name) return std::nullopt;
  // The opening parenthesis must follow the name directly, with no white space in between.
  if (!character(rest, '(')) return std::nullopt;
  if (!enter(rest)) return std::nullopt;
  std::vector<TermId> args;
  auto first = term(rest);
  bool closed = false;
  if (first) {
    args.push_back(*first);
    // A function term needs at least one argument; without one, `term` falls back to reading the
    // name as a constant.
    closed = term_arguments(rest, args) && character(rest, ')');
  }
  leave();
  // `leave` is called before this check, so the depth is restored on every path that passed
  // `enter`.
  if (!closed) return std::nullopt;
  in = rest;
  return bank_.function(*name, args);
}

// Any number of "," term after the first argument; the list ends before a
// separator that no term follows.
bool TptpGrammar::term_arguments(std::string_view& in, std::vector<TermId>& args) {
  while (true) {
    std::string_view rest = in;
    // A comma with no term after it ends the list without being consumed, leaving it for the
    // caller to reject or use.
    if (!separator(rest, ',')) return true;
    auto t = term(rest);
    if (!t) return true;
    args.push_back(*t);
    in = rest;
  }
}

std::optional<TermId> TptpGrammar::distinct_object(std::string_view& in) {
  if (fatal() || in.empty() || in.front() != '"') return fail(in, FailureCode::Char), std::nullopt;
  std::string name = "\"";
  std::size_t pos = 1;
  while (true) {
    if (pos >= in.size()) return fail(in, FailureCode::Char), std::nullopt;
    char c = in[pos];
    if (c == '"') break;
    if (c == '\\') {
      if (pos + 1 >= in.size()) return fail(in, FailureCode::Char), std::nullopt;
      char next = in[pos + 1];
      // An escaped quote or backslash is stored without its backslash; any other escape keeps the
      // backslash and the whole escaped character.
      if (next == '"' || next == '\\') {
        name.push_back(next);
        pos += 2;
      } else {
        std::size_t length;
        decode(in, pos + 1, length);
        name.append(in.substr(pos, 1 + length));
        pos += 1 + length;
      }
      continue;
    }
    name.push_back(c);
    ++pos;
  }
  // Consumes through the closing quote. The constant's name starts with the opening quote, so "a"
  // and a name different constants.
  in.remove_prefix(pos + 1);
  return bank_.constant(name);
}

// ---- atoms ----

std::optional<AtomId> TptpGrammar::atom(std::string_view& in) {
  // The equation is tried first because a predicate name would also match the left-hand term of s
  // = t.
  if (auto a = equation_atom(in)) return a;
  return predicate_atom(in);
}

std::optional<AtomId> TptpGrammar::equation_atom(std::string_view& in) {
  std::string_view rest = in;
  // The left term is memoised, so when `=` does not follow, later alternatives at this spot reuse
  // it.
  auto left = term(rest);
  if (!left) return std::nullopt;
  whitespace(rest);
  if (!character(rest, '=')) return std::nullopt;
  whitespace(rest);
  auto right = term(rest);
  if (!right) return std::nullopt;
  in = rest;
  return bank_.equation(*left, *right);
}

std::optional<AtomId> TptpGrammar::predicate_atom(std::string_view& in) {
  std::string_view rest = in;
  auto written = predicate_name(rest);
  if (!written) return std::nullopt;
  // Only a quoted name is unquoted before interning; others are interned exactly as written.
  NameId name = written->front() == '\'' ? bank_.intern(unquote_name(*written)) : bank_.intern(*written);
  std::vector<TermId> args;
  // A predicate with no "(" directly after its name is an atom with no arguments.
  if (!rest.empty() && rest.front() == '(') {
    rest.remove_prefix(1);
    if (!enter(rest)) return std::nullopt;
    std::string_view list = rest;
    if (auto first = term(list)) {
      args.push_back(*first);
      // Extra arguments are optional; any text they leave behind is left for the closing
      // parenthesis check.
      term_arguments(list, args);
      rest = list;
    }
    // Empty parentheses are accepted, giving an atom with no arguments.
    bool closed = character(rest, ')');
    leave();
    if (!closed) return std::nullopt;
  }
  in = rest;
  return bank_.atom(name, args);
}

// ---- statement pieces ----

std::optional<std::string_view> TptpGrammar::statement_name(std::string_view& in) {
  if (auto quoted = single_quoted(in)) return quoted;
  if (!fatal()) {
    // A run of digits, including non-ASCII numerics, is a name only when no letter or underscore
    // follows, so 123 is read but 12ab fails.
    std::size_t digits = run_length(in, 0, tptp_chars::is_numeric);
    if (digits > 0) {
      std::size_t length;
      auto after = peek(in.substr(digits), length);
      if (!after || (!tptp_chars::is_letter(*after) && *after != '_')) {
        std::string_view name = in.substr(0, digits);
        in.remove_prefix(digits);
        return name;
      }
    }
    std::size_t length;
    auto first = peek(in, length);
    if (first && tptp_chars::is_lowercase_letter(*first)) {
      std::size_t n = length + run_length(in, length, tptp_chars::is_word_character);
      std::string_view name = in.substr(0, n);
      in.remove_prefix(n);
      return name;
    }
  }
  return fail(in, FailureCode::Alpha), std::nullopt;
}

std::optional<std::pair<std::string_view, FormulaRole>> TptpGrammar::role(std::string_view& in) {
  static constexpr std::pair<std::string_view, FormulaRole> kRoles[] = {
      {"axiom", FormulaRole::Axiom},
      {"hypothesis", FormulaRole::Hypothesis},
      {"definition", FormulaRole::Definition},
      {"assumption", FormulaRole::Assumption},
      {"lemma", FormulaRole::Lemma},
      {"theorem", FormulaRole::Theorem},
      {"corollary", FormulaRole::Corollary},
      {"conjecture", FormulaRole::Conjecture},
      {"negated_conjecture", FormulaRole::NegatedConjecture},
  };
  for (const auto& [word, role] : kRoles) {
    // Words match as prefixes in table order, so any text following the word stays in the input
    // for the caller.
    if (tag(in, word)) return std::pair{word, role};
  }
  return std::nullopt;
}

bool TptpGrammar::skip_annotations(std::string_view& in) {
  // With no comma there are no annotations, which succeeds unless parsing is already fatal.
  if (in.empty() || in.front() != ',') return !fatal() || fail(in, FailureCode::Char);
  std::string_view rest = in;
  character(rest, ',');
  whitespace(rest);
  // The first annotation item is required once the comma is seen; the second is optional and only
  // consumed when it parses.
  if (!annotation_item(rest, true)) return false;
  std::string_view second = rest;
  if (separator(second, ',')) {
    if (!annotation_item(second, false)) return false;
    rest = second;
  }
  in = rest;
  return true;
}

bool TptpGrammar::annotation_item(std::string_view& in, bool first) {
  if (first) {
    // A function is tried before a bare word so that a whole call such as inference(...) is taken,
    // not just its name.
    return annotation_function(in) || single_quoted(in).has_value() || annotation_word(in) ||
           annotation_list(in);
  }
  return annotation_list(in) || annotation_function(in) || single_quoted(in).has_value() || annotation_word(in);
}

bool TptpGrammar::annotation_list(std::string_view& in) {
  // Brackets are counted for nesting; a quoted stretch is skipped up to the next quote so brackets
  // inside it are not counted.
  if (fatal() || in.empty() || in.front() != '[') return fail(in, FailureCode::Char);
  std::size_t depth = 1;
  std::size_t pos = 1;
  while (pos < in.size()) {
    char c = in[pos++];
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      // Breaking after the matching "]" leaves pos just past it, so the whole list is removed.
      if (--depth == 0) break;
    } else if (c == '\'') {
      std::size_t close = in.find('\'', pos);
      pos = close == std::string_view::npos ? in.size() : close + 1;
    }
  }
  in.remove_prefix(pos);
  return true;
}

bool TptpGrammar::annotation_function(std::string_view& in) {
  std::string_view rest = in;
  // The opening parenthesis is consumed here, so a ")" found at depth 0 closes the call.
  if (!predicate_name(rest) || !character(rest, '(')) return false;
  std::size_t depth = 0;
  std::size_t pos = 0;
  while (true) {
    // Running out of input before the closing parenthesis fails and leaves `in` unchanged.
    if (pos >= rest.size()) return fail(rest.substr(pos), FailureCode::Char);
    char c = rest[pos++];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) break;
      --depth;
    } else if (c == '\'') {
      std::size_t close = rest.find('\'', pos);
      pos = close == std::string_view::npos ? rest.size() : close + 1;
    }
  }
  rest.remove_prefix(pos);
  in = rest;
  return true;
}

bool TptpGrammar::annotation_word(std::string_view& in) {
  // Any run of word characters counts, including one that starts with a digit or upper-case
  // letter.
  std::size_t n = fatal() ? 0 : run_length(in, 0, tptp_chars::is_word_character);
  if (n == 0) return fail(in, FailureCode::TakeWhile1);
  in.remove_prefix(n);
  return true;
}

}  // namespace kestrimund
