#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrimund {

// Interned id of a symbol or variable name. Two names are byte-equal exactly
// when their ids are equal.
using NameId = std::uint32_t;

class NameTable {
 public:
  NameId intern(std::string_view text);
  // The id of an already interned name, or -1 cast to NameId when unknown.
  NameId find(std::string_view text) const;
  std::string_view text(NameId id) const { return texts_[id]; }
  std::size_t size() const { return texts_.size(); }

  static constexpr NameId kUnknown = static_cast<NameId>(-1);

 private:
  std::deque<std::string> texts_;  // deque: the views in ids_ must not move
  std::unordered_map<std::string_view, NameId> ids_;
};

}  // namespace kestrimund
