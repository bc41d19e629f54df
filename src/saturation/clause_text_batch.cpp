#include "saturation/clause_text_batch.h"

#include <limits>
#include <string_view>

#include "fol/format.h"
#include "fol/internal_error.h"
#include "fol/small_stack.h"
#include "fol/string_cursor.h"

namespace kestrimund {

namespace {

// Subterms with fewer symbols are written out: copying them saves nothing.
constexpr std::uint64_t kCachedSymbols = 8;

class CachingFormatter {
 public:
  CachingFormatter(const TermBank& bank, std::deque<std::string>& texts)
      : bank_(bank), texts_(texts), written_(bank.term_count()) {}

  void format(std::uint32_t text_id, const Clause& clause) {
    std::string& out = texts_[text_id];
    if (clause.literals.empty()) {
      out.assign(kEmptyClauseText);
      return;
    }
    StringCursor cursor(out, text_bytes_bound(bank_, clause.literals));
    for (std::size_t i = 0; i < clause.literals.size(); ++i) {
      if (i > 0) piece(cursor, kDisjunctionSeparator);
      const Literal& literal = clause.literals[i];
      if (!literal.polarity) piece(cursor, "~");
      if (bank_.is_equation(literal.atom)) {
        const auto sides = bank_.args(literal.atom);
        write(text_id, cursor, sides[0]);
        piece(cursor, " = ");
        write(text_id, cursor, sides[1]);
      } else {
        write(text_id, cursor, literal.atom);
      }
    }
  }

 private:
  struct Range {
    std::uint32_t text_id = 0;
    std::uint32_t start = 0;
    std::uint32_t length = 0;  // 0: not written yet
  };
  struct Frame {
    TermId term;
    std::uint32_t next;
    std::size_t start;
  };

  static void piece(StringCursor& out, std::string_view text) {
    out.reserve(text.size());
    out.put(text);
  }

  // Appends the text of a subterm written before; false when there is none.
  bool copy_written(std::uint32_t text_id, StringCursor& out, TermId term) {
    const Range range = written_[term.index];
    if (range.length == 0) return false;
    out.reserve(range.length);
    // The source may be the text being written (an earlier part of it): its
    // bytes are taken after the room is made, when they no longer move.
    const char* source = texts_[range.text_id].data() + range.start;
    if (range.text_id == text_id) source = out.position() - out.size() + range.start;
    out.put(std::string_view(source, range.length));
    return true;
  }

  // Writes the name and, for a compound, its opening parenthesis; answers
  // whether arguments follow.
  bool open(std::uint32_t text_id, StringCursor& out, TermId term) {
    const TermNode& node = bank_.node(term);
    // Small subterms are never remembered: no need to look.
    if (node.symbol_count >= kCachedSymbols && copy_written(text_id, out, term)) return false;
    const std::size_t start = out.size();
    const std::string_view name = bank_.names().text(node.name);
    out.reserve(name.size() + 1);
    out.put(name);
    if (node.kind == TermKind::Variable || node.kind == TermKind::Constant) return false;
    out.put('(');
    stack_.push({term, 0, start});
    return true;
  }

  void write(std::uint32_t text_id, StringCursor& out, TermId root) {
    open(text_id, out, root);
    while (!stack_.empty()) {
      Frame& frame = stack_.top();
      const TermNode& node = bank_.node(frame.term);
      if (frame.next == node.arity) {
        piece(out, ")");
        remember(text_id, out, frame);
        stack_.pop();
        continue;
      }
      if (frame.next > 0) piece(out, ",");
      open(text_id, out, node.args[frame.next++]);  // may invalidate `frame`
    }
  }

  void remember(std::uint32_t text_id, const StringCursor& out, const Frame& frame) {
    if (bank_.node(frame.term).symbol_count < kCachedSymbols) return;
    const std::size_t length = out.size() - frame.start;
    if (frame.start > std::numeric_limits<std::uint32_t>::max() || length > std::numeric_limits<std::uint32_t>::max()) {
      return;
    }
    written_[frame.term.index] =
        Range{text_id, static_cast<std::uint32_t>(frame.start), static_cast<std::uint32_t>(length)};
  }

  const TermBank& bank_;
  std::deque<std::string>& texts_;
  std::vector<Range> written_;  // by term index
  SmallStack<Frame, 32> stack_;
};

}  // namespace

void format_missing_texts(const TermBank& bank, const std::vector<Clause>& clauses, std::deque<std::string>& texts) {
  if (texts.size() != clauses.size()) throw InternalError("clause texts out of step with the clauses");
  if (clauses.size() > std::numeric_limits<std::uint32_t>::max()) {
    for (std::size_t id = 0; id < clauses.size(); ++id) {
      if (texts[id].empty()) texts[id] = format_clause(bank, clauses[id]);
    }
    return;
  }
  CachingFormatter formatter(bank, texts);
  for (std::size_t id = 0; id < clauses.size(); ++id) {
    if (texts[id].empty()) formatter.format(static_cast<std::uint32_t>(id), clauses[id]);
  }
}

}  // namespace kestrimund
