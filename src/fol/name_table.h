#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrimund {

// Interned id of a symbol or variable name. Two names are byte-equal exactly
// when their ids are equal.
using NameId = std::uint32_t;

class NameTable {
 public:
  NameTable() = default;
  NameTable(NameTable&&) = default;
  NameTable& operator=(NameTable&&) = default;
  // Views into the texts would point into the original.
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  NameId intern(std::string_view text);
  // The id of an already interned name, or -1 cast to NameId when unknown.
  NameId find(std::string_view text) const;
  std::string_view text(NameId id) const { return views_[id]; }
  std::size_t size() const { return texts_.size(); }
  // Forgets the names from id `size` on (size <= size()).
  void truncate(std::size_t size) noexcept;

  static constexpr NameId kUnknown = static_cast<NameId>(-1);

 private:
  std::deque<std::string> texts_;  // deque: the views in ids_ and views_ must not move
  std::vector<std::string_view> views_;  // by id: one load where formatting asks for a name
  std::unordered_map<std::string_view, NameId> ids_;
};

}  // namespace kestrimund
