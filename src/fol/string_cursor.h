#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrimund {

// Appends to a std::string through a raw pointer. Texts built from many
// short pieces (clause texts, the trace) would otherwise pay a call into the
// library for every push_back and append; here the string is sized ahead,
// written in place and trimmed by finish(). Every put needs room made by
// reserve() first, which grows the string when it is short.
class StringCursor {
 public:
  // Starts at the end of `out`, with room for `expected` bytes.
  StringCursor(std::string& out, std::size_t expected) : out_(out), at_(out.size()) {
    out_.resize(at_ + expected);
    base_ = out_.data();
  }
  StringCursor(const StringCursor&) = delete;
  StringCursor& operator=(const StringCursor&) = delete;
  ~StringCursor() { finish(); }

  // Room for `bytes` more bytes.
  void reserve(std::size_t bytes) {
    if (out_.size() - at_ < bytes) [[unlikely]] grow(bytes);
  }
  void put(char c) { base_[at_++] = c; }
  void put(std::string_view text) {
    std::memcpy(base_ + at_, text.data(), text.size());
    at_ += text.size();
  }
  // The bytes of the string before the next one written.
  std::size_t size() const { return at_; }
  // Where the next byte goes, for writers that fill a run themselves; they
  // say how much they wrote through advance().
  char* position() { return base_ + at_; }
  void advance(std::size_t bytes) { at_ += bytes; }

  // Trims the string to what was written; the cursor may go on afterwards
  // (after reserve()).
  void finish() { out_.resize(at_); }

 private:
  void grow(std::size_t bytes) {
    out_.resize(std::max(out_.size() * 2, at_ + bytes));
    base_ = out_.data();
  }

  std::string& out_;
  std::size_t at_;
  char* base_;
};

}  // namespace kestrimund
