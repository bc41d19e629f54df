#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "../../bench/clause_batch.h"
#include "fol/format.h"
#include "inference/resolution.h"
#include "inference/superposition.h"
#include "saturation/generating_partner_index.h"
#include "saturation/state.h"
#include "selection/age_weight.h"
#include "selection/literal_selector.h"

namespace kestrimund {
namespace {

// The given clause meets only the processed clauses the state hands it, with
// the rules it names for each: every live processed clause that some
// resolution or superposition with the given clause concludes from must be
// among them, with that rule allowed; none may be a clause that is not live
// and processed. Checked for every literal selection, after deletions.
TEST(GeneratingPartners, CoverEveryProcessedClauseARuleConcludesFrom) {
  for (const LiteralSelection selection :
       {LiteralSelection::All, LiteralSelection::Maximal, LiteralSelection::Unique, LiteralSelection::NegMaxWeight}) {
    TermBank bank;
    testing::RandomClauses factory(bank, bench::batch_shape(), 5 + static_cast<std::uint64_t>(selection));
    std::mt19937_64 rng(31 + static_cast<std::uint64_t>(selection));
    std::vector<Clause> input;
    for (int i = 0; i < 400; ++i) input.push_back(factory.clause());
    SaturationConfig config;
    config.timeout = RunTimeout{300, 0};
    config.literal_selection = selection;
    SaturationState state(bank, config, std::move(input), std::make_unique<AgeWeightSelector>(0.5));
    const std::uint64_t total = state.clauses.size();
    for (std::uint64_t id = 0; id < total; ++id) state.mark_kept(id);
    std::size_t concluding_pairs = 0;
    for (std::uint64_t id = 0; id < total; ++id) {
      if (rng() % 3 != 0) continue;
      state.mark_processed(id);
      if (rng() % 6 == 0) state.delete_kept(std::span<const std::uint64_t>(&id, 1));

      const std::uint64_t g = rng() % total;
      const Clause& given = state.clauses[g];
      const SelectedLiterals given_selected = state.literal_selector->select(bank, given);
      const std::vector<SaturationState::Partner> partners = state.generating_partners(given, given_selected);
      for (std::size_t k = 0; k < partners.size(); ++k) {
        ASSERT_EQ(state.status[partners[k].id], ClauseStatus::Processed) << partners[k].id;
        if (k > 0) {
          ASSERT_LT(partners[k - 1].id, partners[k].id);
        }
      }
      for (std::uint64_t p = 0; p < total; ++p) {
        if (state.status[p] != ClauseStatus::Processed) continue;
        const Clause& other = state.clauses[p];
        const SelectedLiterals& other_selected = state.processed_selection(p);
        const bool resolves = !resolution(bank, given, other, g, p, given_selected, other_selected).empty() ||
                              !resolution(bank, other, given, p, g, other_selected, given_selected).empty();
        const bool from_given = !superposition(bank, given, other, g, p, given_selected, other_selected).empty();
        const bool into_given = !superposition(bank, other, given, p, g, other_selected, given_selected).empty();
        if (!resolves && !from_given && !into_given) continue;
        ++concluding_pairs;
        const auto partner = std::find_if(partners.begin(), partners.end(),
                                          [&](const SaturationState::Partner& x) { return x.id == p; });
        ASSERT_NE(partner, partners.end()) << format_clause(bank, given) << " with " << format_clause(bank, other);
        EXPECT_TRUE(!resolves || partner->resolution) << format_clause(bank, given) << " with " << format_clause(bank, other);
        EXPECT_TRUE(!from_given || partner->superposition_from_given)
            << format_clause(bank, given) << " into " << format_clause(bank, other);
        EXPECT_TRUE(!into_given || partner->superposition_into_given)
            << format_clause(bank, other) << " into " << format_clause(bank, given);
      }
    }
    EXPECT_GT(concluding_pairs, 100u) << static_cast<int>(selection);
  }
}

bool same_partners(const std::vector<GeneratingPartner>& a, const std::vector<GeneratingPartner>& b) {
  return std::ranges::equal(a, b, [](const GeneratingPartner& x, const GeneratingPartner& y) {
    return x.id == y.id && x.resolution == y.resolution && x.superposition_from_given == y.superposition_from_given &&
           x.superposition_into_given == y.superposition_into_given;
  });
}

// Processed clauses join and leave the index in a random churn that nearly
// empties it now and then, so its lists are compacted many times: after
// every round of moves it answers a random given clause exactly as an index
// filed with only the clauses still in it, and once all have left it holds
// a small part of the entries ever filed.
TEST(GeneratingPartnerIndex, ChurnAnswersAsTheRemainingClausesAloneAndDropsLeftEntries) {
  for (const LiteralSelection selection : {LiteralSelection::All, LiteralSelection::Maximal}) {
    SCOPED_TRACE(static_cast<int>(selection));
    TermBank bank;
    testing::RandomClauses factory(bank, bench::batch_shape(), 17 + static_cast<std::uint64_t>(selection));
    const std::unique_ptr<LiteralSelector> selector = make_literal_selector(selection);
    std::vector<Clause> clauses;
    std::vector<SelectedLiterals> selections;
    for (int i = 0; i < 1000; ++i) {
      clauses.push_back(factory.clause());
      selections.push_back(selector->select(bank, clauses.back()));
    }
    const auto indexed = [&](std::uint64_t id) { return IndexedClause{bank, id, clauses[id], {}, &selections[id]}; };
    const auto answer = [&](const GeneratingPartnerIndex& index, std::uint64_t given) {
      return index.retrieve(bank, clauses[given], selections[given]);
    };

    GeneratingPartnerIndex index;
    std::vector<std::uint64_t> members;  // ascending
    std::size_t filed = 0;
    std::mt19937_64 rng(3);
    const auto check = [&] {
      GeneratingPartnerIndex fresh;
      for (std::uint64_t id : members) fresh.insert(indexed(id));
      const std::uint64_t given = rng() % clauses.size();
      ASSERT_TRUE(same_partners(answer(index, given), answer(fresh, given))) << "given " << given;
    };
    for (std::uint64_t id = 0; id < clauses.size(); ++id) {
      index.insert(indexed(id));
      members.push_back(id);
      GeneratingPartnerIndex alone;
      alone.insert(indexed(id));
      filed += alone.entry_count();
      // About as many leave as join, and every 100 joins nearly all leave.
      std::size_t leaving = id % 100 == 99 ? members.size() - members.size() / 10 : rng() % 3;
      for (; leaving > 0 && !members.empty(); --leaving) {
        const auto victim = members.begin() + static_cast<std::ptrdiff_t>(rng() % members.size());
        index.remove(indexed(*victim));
        members.erase(victim);
      }
      ASSERT_NO_FATAL_FAILURE(check());
    }
    for (std::uint64_t id : members) index.remove(indexed(id));
    EXPECT_LT(index.entry_count() * 10, filed) << index.entry_count() << " of " << filed;
  }
}

}  // namespace
}  // namespace kestrimund
