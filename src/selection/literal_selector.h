#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "fol/clause.h"
#include "fol/ordering.h"
#include "selection/literal_selection.h"

namespace kestrimund {

// Positions of the selected literals, ascending.
using SelectedLiterals = std::vector<std::uint32_t>;

// Decides which literals of a clause may take part in generating inferences.
class LiteralSelector {
 public:
  virtual ~LiteralSelector() = default;
  virtual SelectedLiterals select(const TermBank& bank, const Clause& clause) const = 0;
  virtual std::string_view name() const = 0;
};

// "sel0": every literal.
class SelectAll final : public LiteralSelector {
 public:
  SelectedLiterals select(const TermBank& bank, const Clause& clause) const override;
  std::string_view name() const override { return "sel0"; }
};

// "sel20": the maximal literals.
class SelectMaximal final : public LiteralSelector {
 public:
  SelectedLiterals select(const TermBank& bank, const Clause& clause) const override;
  std::string_view name() const override { return "sel20"; }

 private:
  KnuthBendixOrdering ordering_;
};

// "sel21": the maximal literal when it is unique, otherwise as sel22.
class SelectUnique final : public LiteralSelector {
 public:
  SelectedLiterals select(const TermBank& bank, const Clause& clause) const override;
  std::string_view name() const override { return "sel21"; }

 private:
  KnuthBendixOrdering ordering_;
};

// "sel22": the first negative literal of greatest weight, otherwise the
// maximal literals.
class SelectNegMaxWeight final : public LiteralSelector {
 public:
  SelectedLiterals select(const TermBank& bank, const Clause& clause) const override;
  std::string_view name() const override { return "sel22"; }

 private:
  KnuthBendixOrdering ordering_;
};

std::unique_ptr<LiteralSelector> make_literal_selector(LiteralSelection selection);

// Positions that no other position exceeds (see literal_selector.cpp).
SelectedLiterals maximal_literals(const TermBank& bank, std::span<const Literal> literals,
                                  const KnuthBendixOrdering& ordering);

// (position, literal weight) of every negative literal, in clause order.
std::vector<std::pair<std::uint32_t, std::uint64_t>> negative_literal_weights(const TermBank& bank,
                                                                              std::span<const Literal> literals);

}  // namespace kestrimund
