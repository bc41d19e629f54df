#pragma once

#include <cstddef>
#include <optional>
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
struct SplitStatement {
  std::string text;
  std::size_t line = 0;  // where its first piece stands, counted from 1
};

class StatementSplitter {
 public:
  // A leading byte-order mark is no part of the first statement.
  explicit StatementSplitter(std::string_view text);

  bool has_line() const { return position_ < text_.size(); }

  // Reads the next line (a line feed ends it, together with a carriage
  // return just before it) and appends the statements it completes, in
  // order.
  void read_line(std::vector<SplitStatement>& completed);

  // The statement still open after the last line read, if any text of one
  // was read: at the end of the text, a statement without its full stop.
  std::optional<SplitStatement> open_statement() const;

 private:
  void append_piece(std::string_view piece);

  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t line_ = 0;           // the line being read, counted from 1
  std::string open_statement_;     // the pieces read so far of the statement not yet ended
  std::size_t open_line_ = 0;      // the line of its first piece
  std::size_t depth_ = 0;          // parentheses open in it
  char last_ = 0;                  // its last character outside comments that is no blank
};

}  // namespace kestrimund
