/*
 * Keeps the waiting-clause queue. Entries are appended in admission order and taken out by turning
 * them into tombstones, while head_ skips past tombstones so that the front stays at hand. take is
 * the one removal path shared by pop_front, remove and pop_least. It resets all state when the
 * last entry leaves and compacts the storage when tombstones grow too many.
 */
#include "selection/clause_queue.h"

namespace kestrimund {

namespace {

// Tombstones are cleared out once they outnumber the waiting entries and
// this many.
constexpr std::size_t kCompactionFloor = 64;

}  // namespace

void ClauseQueue::push_back(std::uint64_t id) {
  // An equal id also clears ascending_, after which remove searches linearly.
  if (!entries_.empty() && id <= entries_.back().id) ascending_ = false;
  entries_.push_back(Entry{id});
  ++waiting_;
}

bool ClauseQueue::remove(std::uint64_t id) {
  const auto waiting_from = entries_.begin() + static_cast<std::ptrdiff_t>(head_);
  // Tombstones keep their ids, so the stored ids stay sorted and bisection stays valid; the entry
  // found must still be checked for waiting.
  auto it = ascending_ ? std::lower_bound(waiting_from, entries_.end(), id,
                                          [](const Entry& entry, std::uint64_t value) { return entry.id < value; })
                       : std::find_if(waiting_from, entries_.end(),
                                      [id](const Entry& entry) { return entry.waiting && entry.id == id; });
  if (it == entries_.end() || it->id != id || !it->waiting) return false;
  take(static_cast<std::size_t>(it - entries_.begin()));
  return true;
}

std::uint64_t ClauseQueue::pop_front() { return take(head_); }

std::uint64_t ClauseQueue::take(std::size_t position) {
  const std::uint64_t id = entries_[position].id;
  entries_[position].waiting = false;
  --waiting_;
  while (head_ < entries_.size() && !entries_[head_].waiting) ++head_;
  if (waiting_ == 0) {
    entries_.clear();
    heap_.clear();
    head_ = 0;
    keyed_until_ = 0;
  } else if (entries_.size() - waiting_ > std::max(waiting_, kCompactionFloor)) {
    compact();
  }
  return id;
}

void ClauseQueue::compact() {
  // Positions shift, so the heap is built again from the keyed entries;
  // their relative order, and so every tie, stays as it was.
  std::size_t kept = 0;
  std::size_t keyed = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // keyed_until_ is remapped to the number of waiting entries before it; the check after the
    // loop covers keyed_until_ at the end of storage, which the loop never reaches.
    if (i == keyed_until_) keyed = kept;
    if (entries_[i].waiting) entries_[kept++] = entries_[i];
  }
  if (keyed_until_ == entries_.size()) keyed = kept;
  entries_.resize(kept);
  head_ = 0;
  keyed_until_ = keyed;
  heap_.clear();
  for (std::size_t i = 0; i < keyed_until_; ++i) heap_.push_back(Keyed{entries_[i].key, i});
  std::make_heap(heap_.begin(), heap_.end(), later);
}

std::deque<std::uint64_t> ClauseQueue::ids() const {
  std::deque<std::uint64_t> out;
  for_each([&out](std::uint64_t id) { out.push_back(id); });
  return out;
}

}  // namespace kestrimund
