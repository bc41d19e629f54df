#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace kestrimund {

// A LIFO stack whose first N entries live inline and are not initialised
// until pushed: hot walkers over terms build one per call, and filling a
// default-initialised array each time costs more than the walk itself.
template <typename T, std::size_t N>
class SmallStack {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  SmallStack() {}
  SmallStack(const SmallStack&) = delete;
  SmallStack& operator=(const SmallStack&) = delete;

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  // The inline path is kept small enough to be inlined into the walkers;
  // the spill path is out of line.
  void push(const T& value) {
    if (size_ < N) [[likely]] {
      std::construct_at(slot(size_), value);
      ++size_;
    } else {
      push_spilled(value);
    }
  }

  T& top() { return size_ > N ? spill_.back() : *slot(size_ - 1); }

  T pop() {
    if (size_ <= N) [[likely]] {
      --size_;
      return *slot(size_);
    }
    return pop_spilled();
  }

 private:
  [[gnu::noinline]] void push_spilled(const T& value) {
    spill_.push_back(value);
    ++size_;
  }
  [[gnu::noinline]] T pop_spilled() {
    --size_;
    T value = spill_.back();
    spill_.pop_back();
    return value;
  }

  T* slot(std::size_t i) { return std::launder(reinterpret_cast<T*>(storage_)) + i; }

  alignas(T) unsigned char storage_[N * sizeof(T)];
  std::vector<T> spill_;  // entries beyond the first N
  std::size_t size_ = 0;
};

}  // namespace kestrimund
