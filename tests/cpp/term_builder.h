/*
 * Parses the compact test notation into terms, literals and clauses stored in a TermBank, using
 * recursive descent with one cursor over a string_view. clause() reads literals separated by '|'.
 * literal() reads an optional '~', then a term, then an optional '=' followed by a second term.
 * term() reads a name followed by an optional parenthesised argument list. Each free helper builds
 * a fresh reader for its one call, and only clause() reads on to the end of the text.
 */
#pragma once

// Reads terms, literals and clauses from a compact notation for tests:
//   X, Y1        variables (upper-case first letter)
//   a, b         constants
//   f(X,a), f()  functions (f() has no arguments)
//   p(X), q      atoms (q has no arguments)
//   a = b, ~a = b, ~p(X)   literals
//   p(X) | ~q(a)            clauses ("" or "$false" for the empty clause)

#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fol/clause.h"
#include "fol/term.h"

namespace kestrimund::testing {

class TermReader {
 public:
  TermReader(TermBank& bank, std::string_view text) : bank_(bank), text_(text) {}

  TermId term() {
    skip_blanks();
    std::string name = identifier();
    if (peek() == '(') {
      std::vector<TermId> args = arguments();
      return bank_.function(bank_.intern(name), args);
    }
    // A name without parentheses is a variable if it starts with an upper-case letter or '_', and
    // a constant otherwise; "f()" took the function branch above with an empty argument list.
    if (std::isupper(static_cast<unsigned char>(name[0])) || name[0] == '_') return bank_.variable(name);
    return bank_.constant(name);
  }

  Literal literal() {
    skip_blanks();
    bool positive = true;
    if (peek() == '~') {
      ++pos_;
      positive = false;
    }
    TermId left = term();
    skip_blanks();
    // The '=' is looked for only after the whole left term is read, so in "~f(a) = b" the '~'
    // negates the equation.
    if (peek() == '=') {
      ++pos_;
      TermId right = term();
      return {bank_.equation(left, right), positive};
    }
    // Without '=' the term just read is turned into an atom: its name and arguments are read back
    // from the bank, so "q" becomes an atom with no arguments.
    if (bank_.is_variable(left)) throw std::runtime_error("a variable is not an atom: " + std::string(text_));
    return {bank_.atom(bank_.name(left), bank_.args(left)), positive};
  }

  Clause clause() {
    Clause c;
    skip_blanks();
    // Text holding only spaces also ends here with no literals.
    if (at_end()) return c;
    while (true) {
      c.literals.push_back(literal());
      skip_blanks();
      if (at_end()) break;
      // After each literal anything other than the end must be '|', otherwise expect throws
      // runtime_error.
      expect('|');
    }
    return c;
  }

  bool at_end() {
    skip_blanks();
    return pos_ >= text_.size();
  }

 private:
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  // Only the space character is skipped; a tab is left in place and makes identifier throw.
  void skip_blanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  void expect(char c) {
    skip_blanks();
    if (peek() != c) throw std::runtime_error("expected '" + std::string(1, c) + "' in " + std::string(text_));
    ++pos_;
  }
  // Accepts letters, digits, '_' and '$', and throws when none is present, such as at '(' or at
  // the end of the text.
  std::string identifier() {
    skip_blanks();
    std::size_t start = pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' ||
                                   text_[pos_] == '$')) {
      ++pos_;
    }
    if (start == pos_) throw std::runtime_error("expected a name in " + std::string(text_));
    return std::string(text_.substr(start, pos_ - start));
  }
  std::vector<TermId> arguments() {
    expect('(');
    std::vector<TermId> args;
    skip_blanks();
    // "f()" closes here with an empty argument list.
    if (peek() == ')') {
      ++pos_;
      return args;
    }
    while (true) {
      args.push_back(term());
      skip_blanks();
      if (peek() == ')') {
        ++pos_;
        return args;
      }
      expect(',');
    }
  }

  TermBank& bank_;
  std::string_view text_;
  std::size_t pos_ = 0;
};

inline TermId term(TermBank& bank, std::string_view text) { return TermReader(bank, text).term(); }
inline Literal literal(TermBank& bank, std::string_view text) { return TermReader(bank, text).literal(); }
inline Clause clause(TermBank& bank, std::string_view text) { return TermReader(bank, text).clause(); }

}  // namespace kestrimund::testing
