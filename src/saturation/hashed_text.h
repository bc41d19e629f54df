#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kestrimund {

// A clause text with its hash. A new clause's text is looked up in several
// sets and maps (the conclusions admitted in one step, the identical-text
// stage of forward subsumption); hashing it once and carrying the hash
// along keeps long texts from being read again for each of them.
struct HashedText {
  std::string_view text;
  std::size_t hash = 0;  // never 0 for a hashed text

  HashedText() = default;
  explicit HashedText(std::string_view text_in) : text(text_in), hash(hash_of(text_in)) {}
  HashedText(std::string_view text_in, std::size_t hash_in) : text(text_in), hash(hash_in) {}

  // Never 0, so that 0 can mark a hash not computed yet.
  static std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>()(text) | 1u; }
  friend bool operator==(const HashedText& a, const HashedText& b) { return a.hash == b.hash && a.text == b.text; }
};

// A text kept as a key, with its hash.
struct OwnedHashedText {
  std::string text;
  std::size_t hash;

  explicit OwnedHashedText(HashedText key) : text(key.text), hash(key.hash) {}
  HashedText view() const { return {text, hash}; }
};

// Hash and equality for sets and maps keyed by OwnedHashedText or
// HashedText, looked up by HashedText: the hash is read, never computed.
struct HashedTextHash {
  using is_transparent = void;
  std::size_t operator()(const HashedText& key) const noexcept { return key.hash; }
  std::size_t operator()(const OwnedHashedText& key) const noexcept { return key.hash; }
};
struct HashedTextEqual {
  using is_transparent = void;
  static HashedText view(const HashedText& key) { return key; }
  static HashedText view(const OwnedHashedText& key) { return key.view(); }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const noexcept {
    return view(a) == view(b);
  }
};

}  // namespace kestrimund
