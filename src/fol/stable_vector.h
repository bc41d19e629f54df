#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrimund {

// An append-only array whose elements never move: it grows by whole chunks,
// so references and spans into it stay valid while more is appended.
template <typename T, std::size_t ChunkBits = 14>
class StableVector {
 public:
  static constexpr std::size_t kChunkSize = std::size_t{1} << ChunkBits;

  std::size_t size() const { return size_; }

  T& operator[](std::size_t i) { return chunks_[i >> ChunkBits][i & (kChunkSize - 1)]; }
  const T& operator[](std::size_t i) const { return chunks_[i >> ChunkBits][i & (kChunkSize - 1)]; }

  std::size_t push_back(const T& value) {
    if ((size_ & (kChunkSize - 1)) == 0 && (size_ >> ChunkBits) == chunks_.size()) {
      chunks_.push_back(std::make_unique<T[]>(kChunkSize));
    }
    (*this)[size_] = value;
    return size_++;
  }

  // Reserves `count` contiguous elements (count <= kChunkSize) and returns the
  // index of the first; a run never straddles two chunks.
  std::size_t append_contiguous(std::size_t count) {
    std::size_t offset = size_ & (kChunkSize - 1);
    if (offset != 0 && offset + count > kChunkSize) size_ += kChunkSize - offset;
    if ((size_ & (kChunkSize - 1)) == 0 && (size_ >> ChunkBits) >= chunks_.size()) {
      chunks_.push_back(std::make_unique<T[]>(kChunkSize));
    }
    std::size_t first = size_;
    size_ += count;
    return first;
  }

  // Forgets the elements from `size` on (size <= size()) and frees the
  // chunks that only they used.
  void truncate(std::size_t size) noexcept {
    size_ = size;
    const std::size_t needed = (size + kChunkSize - 1) >> ChunkBits;
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(needed), chunks_.end());
  }

  std::size_t memory_bytes() const { return chunks_.size() * kChunkSize * sizeof(T); }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace kestrimund
