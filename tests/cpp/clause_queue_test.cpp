/*
 * Checks ClauseQueue, a queue of waiting clause ids that keeps admission order while ids leave
 * from the middle (remove), from the front (pop_front) or by least key (pop_least). The tests read
 * it back through ids, size and front. A randomized test replays the same operations on a plain
 * deque, used as the reference. The last test shows a ClauseSelector that only knows deques
 * picking from a ClauseQueue through select_from_queue.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "fol/internal_error.h"
#include "selection/clause_queue.h"
#include "selection/clause_selector.h"

namespace kestrimund {
namespace {

// Each case admits ids and removes some. Removing an id a second time, or removing 100, which was
// never admitted, must both report false, and the remaining ids must keep their admission order.
TEST(ClauseQueue, KeepsAdmissionOrderThroughRemovals) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> admitted;
    std::vector<std::uint64_t> removed;
    std::deque<std::uint64_t> waiting;
  };
  const Case cases[] = {
      {"ascending", {1, 4, 6, 9}, {6, 1}, {4, 9}},
      {"out of order", {9, 2, 7, 3}, {7, 9}, {2, 3}},
      {"everything", {3, 5}, {5, 3}, {}},
  };
  for (const Case& c : cases) {
    ClauseQueue queue;
    for (std::uint64_t id : c.admitted) queue.push_back(id);
    for (std::uint64_t id : c.removed) EXPECT_TRUE(queue.remove(id)) << c.what << " " << id;
    EXPECT_FALSE(queue.remove(c.removed.front())) << c.what;
    EXPECT_FALSE(queue.remove(100)) << c.what;
    EXPECT_EQ(queue.ids(), c.waiting) << c.what;
    EXPECT_EQ(queue.size(), c.waiting.size()) << c.what;
    // The everything case empties the queue, so front is read only while something waits.
    if (!c.waiting.empty()) {
      EXPECT_EQ(queue.front(), c.waiting.front()) << c.what;
    }
  }
}

TEST(ClauseQueue, LeastKeyNearestTheFrontWins) {
  ClauseQueue queue{10, 11, 12, 13, 14};
  // Keys: 10→5, 11→1, 12→0, 13→1, 14→0. The first pick finds key 0 at both 12 and 14 and takes 12,
  // the one nearer the front.
  const auto key = [](std::uint64_t id) { return id == 10 ? 5u : id % 2; };
  std::vector<std::uint64_t> keyed;
  const auto counting_key = [&](std::uint64_t id) {
    keyed.push_back(id);
    return key(id);
  };
  EXPECT_EQ(queue.pop_least(counting_key), 12u);
  EXPECT_TRUE(queue.remove(14));
  queue.push_back(20);
  EXPECT_EQ(queue.pop_front(), 10u);
  // After 14 is removed, 20 (key 0) is admitted and 10 is popped, so 20 holds the only key 0.
  // Next, 11 beats 13 (both key 1) by standing nearer the front.
  EXPECT_EQ(queue.pop_least(counting_key), 20u);
  EXPECT_EQ(queue.pop_least(counting_key), 11u);
  EXPECT_EQ(queue.ids(), (std::deque<std::uint64_t>{13}));
  // Each entry is keyed once, when a pick first needs it.
  EXPECT_EQ(keyed, (std::vector<std::uint64_t>{10, 11, 12, 13, 14, 20}));
}

TEST(ClauseQueue, CompactionKeepsOrderAndKeys) {
  ClauseQueue queue;
  std::deque<std::uint64_t> expected;
  for (std::uint64_t id = 0; id < 1000; ++id) {
    queue.push_back(id);
    expected.push_back(id);
  }
  const auto key = [](std::uint64_t id) { return id % 7; };
  // This first pick keys all 1000 entries; 0 has key 0 and stands at the front.
  EXPECT_EQ(queue.pop_least(key), 0u);
  expected.pop_front();
  // Removing most of the queue compacts it several times over.
  for (std::uint64_t id = 1; id < 1000; ++id) {
    if (id % 10 != 3) {
      EXPECT_TRUE(queue.remove(id));
      std::erase(expected, id);
    }
  }
  EXPECT_EQ(queue.ids(), expected);
  // Only the 100 ids ending in 3 still wait, so at most 263 stored entries are allowed; removed
  // slots must not pile up.
  EXPECT_LT(queue.stored_entries(), 2 * expected.size() + 64);
  // 3, 13, 23, ...: keys 3, 6, 2, 5, 1, 4, 0 for 63 first.
  EXPECT_EQ(queue.pop_least(key), 63u);
  // 133 is the next id ending in 3 that is divisible by 7. 3, never picked, is still at the front
  // after the compactions.
  EXPECT_EQ(queue.pop_least(key), 133u);
  EXPECT_EQ(queue.front(), 3u);
}

// Random admissions, removals and picks against a plain deque scanned for
// the least key nearest the front, as the loop's scan picks.
TEST(ClauseQueue, MatchesThePlainScanOverRandomOperations) {
  for (const bool ascending : {true, false}) {
    std::mt19937_64 random(ascending ? 7 : 11);
    ClauseQueue queue;
    std::deque<std::uint64_t> scan;
    // The key spreads ids over only 13 values, so ties are frequent and the nearest-front rule is
    // exercised.
    const auto key = [](std::uint64_t id) { return (id * 2654435761u) % 13; };
    std::uint64_t next_id = 0;
    for (int step = 0; step < 20000; ++step) {
      const std::uint64_t roll = random() % 10;
      // Rolls 0–3 admit (as does any roll on an empty scan), 4–5 remove a random waiting id, 6
      // pops the front, and 7–9 pick the least key.
      if (roll < 4 || scan.empty()) {
        const std::uint64_t id = ascending ? next_id++ : random() % 1000000;
        // Random ids can repeat; an id already waiting is not admitted a second time.
        if (std::find(scan.begin(), scan.end(), id) != scan.end()) continue;
        queue.push_back(id);
        scan.push_back(id);
      } else if (roll < 6) {
        const std::uint64_t id = scan[random() % scan.size()];
        ASSERT_TRUE(queue.remove(id)) << step;
        std::erase(scan, id);
      } else if (roll < 7) {
        ASSERT_EQ(queue.pop_front(), scan.front()) << step;
        scan.pop_front();
      } else {
        auto least = scan.begin();
        for (auto it = scan.begin(); it != scan.end(); ++it) {
          // Strict < keeps the first of several equal keys, the one nearest the front.
          if (key(*it) < key(*least)) least = it;
        }
        ASSERT_EQ(queue.pop_least(key), *least) << step;
        scan.erase(least);
      }
      ASSERT_EQ(queue.size(), scan.size()) << step;
    }
    EXPECT_EQ(queue.ids(), scan);
  }
}

// Picks the last waiting id, or one that never waited.
class LastOrStrangerSelector final : public ClauseSelector {
 public:
  explicit LastOrStrangerSelector(bool stranger) : stranger_(stranger) {}
  // With stranger set, it answers 999, an id that is not waiting, whenever the deque is non-empty.
  // Otherwise it takes the back id off the deque it is handed.
  std::optional<std::uint64_t> select(const TermBank&, std::deque<std::uint64_t>& queue,
                                      const std::vector<Clause>&) override {
    if (queue.empty()) return std::nullopt;
    if (stranger_) return 999;
    const std::uint64_t last = queue.back();
    queue.pop_back();
    return last;
  }
  std::string name() const override { return "LastOrStranger"; }
  void reset() override {}
  std::optional<SelectorStats> stats() const override { return std::nullopt; }

 private:
  bool stranger_;
};

TEST(ClauseQueue, SelectorsWithoutAQueuePickFromTheWaitingIds) {
  TermBank bank;
  const std::vector<Clause> clauses;
  ClauseQueue queue{1, 2, 3};
  EXPECT_TRUE(queue.remove(3));
  LastOrStrangerSelector last(false);
  // The selector sees only 1 and 2, since 3 was removed, and takes 2. The ClauseQueue then holds 1
  // alone, so what select takes off the deque is taken off the queue too.
  EXPECT_EQ(last.select_from_queue(bank, queue, clauses), 2u);
  EXPECT_EQ(queue.ids(), (std::deque<std::uint64_t>{1}));
  LastOrStrangerSelector stranger(true);
  // An answer that names an id which was never waiting is reported as an InternalError.
  EXPECT_THROW(stranger.select_from_queue(bank, queue, clauses), InternalError);
  ClauseQueue empty;
  EXPECT_EQ(last.select_from_queue(bank, empty, clauses), std::nullopt);
}

}  // namespace
}  // namespace kestrimund
