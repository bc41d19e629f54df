#include "parser/tptp_statements.h"

#include <optional>

#include "parser/tptp_chars.h"

namespace kestrimund {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Whether nothing but White_Space and perhaps a comment follows.
bool ends_line(std::string_view rest) {
  rest = tptp_chars::skip_white_space(rest);
  return rest.empty() || rest.front() == '%';
}

}  // namespace

StatementSplitter::StatementSplitter(std::string_view text) : text_(text) {
  if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
}

void StatementSplitter::append_piece(std::string_view piece) {
  piece = tptp_chars::trim_white_space(piece);
  if (piece.empty()) return;
  if (open_statement_.empty()) {
    open_line_ = line_;
  } else {
    open_statement_.push_back(' ');
  }
  open_statement_.append(piece);
}

std::optional<SplitStatement> StatementSplitter::open_statement() const {
  if (open_statement_.empty()) return std::nullopt;
  return SplitStatement{open_statement_, open_line_};
}

void StatementSplitter::read_line(std::vector<SplitStatement>& completed) {
  ++line_;
  std::size_t end = text_.find('\n', position_);
  std::string_view line = text_.substr(position_, end == std::string_view::npos ? end : end - position_);
  position_ = end == std::string_view::npos ? text_.size() : end + 1;
  if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

  // Where the quote being read opened, with the state before it: an open
  // quote at the end of the line is read again as a plain character, and so
  // is every later quote of its kind on this line, which keeps the reading
  // linear whatever the quotes.
  struct OpenQuote {
    std::size_t at;
    std::size_t depth;
    char last;
  };
  std::optional<OpenQuote> quote;
  bool plain_quote[2] = {false, false};  // single, double
  std::size_t piece_start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (quote) {
      char opening = line[quote->at];
      if (i == line.size()) {
        plain_quote[opening == '"'] = true;
        i = quote->at;
        depth_ = quote->depth;
        last_ = opening;
        quote.reset();
        continue;
      }
      char c = line[i];
      if (c == '\\') {
        if (i + 1 < line.size()) ++i;  // a backslash escapes the next character, whatever it is
      } else if (c == opening) {
        if (opening == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
          ++i;  // a doubled single quote stands for one
        } else {
          quote.reset();
        }
      }
      continue;
    }
    if (i == line.size()) break;
    char c = line[i];
    switch (c) {
      case '%':
        append_piece(line.substr(piece_start, i - piece_start));
        return;
      case '\'':
      case '"':
        if (!plain_quote[c == '"']) quote = OpenQuote{i, depth_, last_};
        break;
      case '(':
        ++depth_;
        break;
      case ')':
        if (depth_ > 0) --depth_;
        break;
      case '.':
        if (last_ == ')' || depth_ == 0 || ends_line(line.substr(i + 1))) {
          append_piece(line.substr(piece_start, i + 1 - piece_start));
          completed.push_back(SplitStatement{std::move(open_statement_), open_line_});
          open_statement_.clear();
          piece_start = i + 1;
          depth_ = 0;
          last_ = 0;
          continue;
        }
        break;
      default:
        break;
    }
    if (!is_blank(c)) last_ = c;
  }
  append_piece(line.substr(piece_start));
}

}  // namespace kestrimund
