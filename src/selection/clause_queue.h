#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

namespace kestrimund {

// The clauses of a run that wait to be selected, in order of admission.
//
// Besides the front, the queue offers the least entry by a key its selector
// gives each entry (the age-weight selector's weight), nearest the front
// among equal keys; entries are keyed when that is first asked for, so a
// selector that never asks pays nothing. Removal from the middle leaves a
// tombstone; the storage is compacted once tombstones outnumber the waiting
// entries. The loop admits ascending ids, so an entry is found by
// bisection; other orders are kept too, and then searched for.
class ClauseQueue {
 public:
  ClauseQueue() = default;
  ClauseQueue(std::initializer_list<std::uint64_t> ids) {
    for (std::uint64_t id : ids) push_back(id);
  }

  bool empty() const { return waiting_ == 0; }
  std::size_t size() const { return waiting_; }
  // Waiting entries and tombstones.
  std::size_t stored_entries() const { return entries_.size(); }

  void push_back(std::uint64_t id);
  // Answers whether `id` was waiting (and is now removed).
  bool remove(std::uint64_t id);
  std::uint64_t front() const { return entries_[head_].id; }  // not when empty
  std::uint64_t pop_front();                                 // not when empty

  // Removes and answers the waiting entry with the least (key, admission)
  // (not when empty). `key_of(id)` is asked once for every entry admitted
  // since the previous call: the keys must stay the same for the queue's life.
  template <typename KeyOf>
  std::uint64_t pop_least(KeyOf&& key_of) {
    for (; keyed_until_ < entries_.size(); ++keyed_until_) {
      Entry& entry = entries_[keyed_until_];
      if (!entry.waiting) continue;
      entry.key = key_of(entry.id);
      heap_.push_back(Keyed{entry.key, keyed_until_});
      std::push_heap(heap_.begin(), heap_.end(), later);
    }
    // Entries that left the queue another way leave the heap when they surface.
    while (!entries_[heap_.front().position].waiting) {
      std::pop_heap(heap_.begin(), heap_.end(), later);
      heap_.pop_back();
    }
    const std::size_t position = heap_.front().position;
    std::pop_heap(heap_.begin(), heap_.end(), later);
    heap_.pop_back();
    return take(position);
  }

  // The waiting ids in queue order.
  std::deque<std::uint64_t> ids() const;
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (std::size_t i = head_; i < entries_.size(); ++i) {
      if (entries_[i].waiting) visit(entries_[i].id);
    }
  }

 private:
  struct Entry {
    std::uint64_t id;
    std::uint64_t key = 0;  // valid from keyed_until_ on
    bool waiting = true;
  };
  struct Keyed {
    std::uint64_t key;
    std::size_t position;  // in entries_
  };
  // The heap's order: the least (key, position) on top.
  static bool later(const Keyed& x, const Keyed& y) {
    return x.key != y.key ? x.key > y.key : x.position > y.position;
  }
  std::uint64_t take(std::size_t position);
  void compact();

  std::vector<Entry> entries_;  // admission order; tombstones have waiting == false
  std::size_t head_ = 0;        // the first waiting entry, or entries_.size()
  std::size_t waiting_ = 0;
  std::size_t keyed_until_ = 0;  // entries before this have their key and are in heap_ if waiting
  std::vector<Keyed> heap_;      // may hold entries no longer waiting
  bool ascending_ = true;        // ids were admitted in ascending order
};

}  // namespace kestrimund
