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

  void push(const T& value) {
    if (size_ < N) {
      std::construct_at(slot(size_), value);
    } else {
      spill_.push_back(value);
    }
    ++size_;
  }

  T& top() { return size_ > N ? spill_.back() : *slot(size_ - 1); }

  T pop() {
    --size_;
    if (size_ >= N) {
      T value = spill_.back();
      spill_.pop_back();
      return value;
    }
    return *slot(size_);
  }

 private:
  T* slot(std::size_t i) { return std::launder(reinterpret_cast<T*>(storage_)) + i; }

  alignas(T) unsigned char storage_[N * sizeof(T)];
  std::vector<T> spill_;  // entries beyond the first N
  std::size_t size_ = 0;
};

}  // namespace kestrimund
