#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrimund {

// Cuts a TPTP text into statements by their own syntax, so that the line
// layout never decides what is read: several statements may share a line,
// and one statement may span many.
//
// A comment runs from "%" outside a quoted name to the end of its line. A
// statement ends at a full stop outside quotes and comments that directly
// follows its closing ")" (blanks between them allowed), that stands outside
// every parenthesis, or that is the last character of its line before
// blanks or a comment. The last two rules only matter for broken text: they
// keep a stray word or an unbalanced statement from swallowing the
// statements after it. A quote left open at the end of its line quotes
// nothing, since no quoted name spans lines.
//
// Each statement comes out as the pieces of its lines outside comments,
// each trimmed of White_Space at both ends, empty ones dropped, joined by
// single blanks: the text the grammar reads and error messages quote.
class StatementSplitter {
 public:
  // A leading byte-order mark is no part of the first statement.
  explicit StatementSplitter(std::string_view text);

  bool has_line() const { return position_ < text_.size(); }

  // Reads the next line (a line feed ends it, together with a carriage
  // return just before it) and appends the statements it completes, in
  // order. Text of a statement still open at the end of the text never
  // comes out.
  void read_line(std::vector<std::string>& completed);

 private:
  void append_piece(std::string_view piece);

  std::string_view text_;
  std::size_t position_ = 0;
  std::string open_statement_;     // the pieces read so far of the statement not yet ended
  std::size_t depth_ = 0;          // parentheses open in it
  char last_ = 0;                  // its last character outside comments that is no blank
};

}  // namespace kestrimund
