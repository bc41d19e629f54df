#pragma once

// Pieces shared by the generating rules: checking selected positions,
// renaming a premise apart on demand, and recording conclusions.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fol/clause.h"
#include "fol/substitution.h"
#include "inference/conclusion_limits.h"
#include "selection/literal_selector.h"

namespace kestrimund::inference_detail {

// A selector that names a position outside its clause has broken the
// selection contract; continuing would read past the literal list.
void require_positions_in_clause(const SelectedLiterals& selected, const Clause& clause, std::string_view rule);

// `selected` is ascending.
bool is_selected(const SelectedLiterals& selected, std::uint32_t position);

// A premise copy whose variables carry a suffix, built literal by literal
// when a literal is first asked for, so that pairs rejected early cost no
// renaming. Every literal it hands out equals the corresponding literal of
// the fully renamed copy. The suffix is interned on first use.
class RenamedClause {
 public:
  // Variables get the suffix "{prefix}{number}".
  RenamedClause(TermBank& bank, const Clause& clause, std::string_view prefix, std::uint64_t number)
      : bank_(bank), source_(clause.literals), suffix_prefix_(prefix), suffix_number_(number) {}

  const Literal& at(std::uint32_t position);
  std::size_t size() const { return source_.size(); }

 private:
  // The renamed literals, atom invalid until renamed: inline for the usual
  // short clauses, since the rules make a copy per pair of premises.
  Literal* slots();

  static constexpr std::size_t kInline = 8;
  TermBank& bank_;
  std::span<const Literal> source_;
  std::string_view suffix_prefix_;
  std::uint64_t suffix_number_;
  NameId suffix_{};
  bool interned_ = false;
  Literal inline_[kInline];
  std::vector<Literal> heap_;
};

// A copy of an argument list that stays on the stack for the usual small
// arities.
class ArgumentBuffer {
 public:
  explicit ArgumentBuffer(std::span<const TermId> args) : size_(args.size()) {
    if (size_ > kInline)
      heap_.assign(args.begin(), args.end());
    else
      std::copy(args.begin(), args.end(), inline_);
  }
  TermId& operator[](std::size_t i) { return data()[i]; }
  std::span<const TermId> span() const { return {size_ > kInline ? heap_.data() : inline_, size_}; }

 private:
  static constexpr std::size_t kInline = 8;
  TermId* data() { return size_ > kInline ? heap_.data() : inline_; }
  std::size_t size_;
  TermId inline_[kInline];
  std::vector<TermId> heap_;
};

// Removes repeated literals in place, first occurrence kept, order kept.
void dedup_in_place(std::vector<Literal>& literals);

// Builds a conclusion literal by literal with repeated literals removed
// (first occurrence kept, order kept), and notes when more distinct literals
// arrive than the limit allows, so that the caller stops building a
// conclusion that would be refused. Short conclusions are searched
// linearly; long ones through a hash set, so that a clause of thousands of
// literals costs no quadratic scan.
class ConclusionBuilder {
 public:
  ConclusionBuilder(std::size_t max_literals, std::size_t expected_literals);

  // False once the conclusion is over the limit: the caller stops adding.
  bool add(Literal literal);
  bool over_limit() const { return over_limit_; }
  std::vector<Literal> take() { return std::move(literals_); }

 private:
  static constexpr std::size_t kLinearScanLimit = 32;
  static std::uint64_t key(Literal literal) {
    return (std::uint64_t{literal.atom.index} << 1) | (literal.polarity ? 1U : 0U);
  }

  std::size_t max_literals_;
  std::vector<Literal> literals_;
  std::unordered_set<std::uint64_t> seen_;  // in use once literals_ outgrows the linear scan
  bool over_limit_ = false;
};

// Appends a generated conclusion (age 0, role axiom) unless it went over
// the limit (noted in `limits`) or is a tautology.
void push_deduplicated_conclusion(const TermBank& bank, ConclusionBuilder&& conclusion, Derivation derivation,
                                  const ConclusionLimits& limits, std::vector<Inference>& out);

// Appends a generated conclusion (age 0, role axiom) exactly as built.
void push_conclusion(std::vector<Literal>&& literals, Derivation derivation, std::vector<Inference>& out);

}  // namespace kestrimund::inference_detail
