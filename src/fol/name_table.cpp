#include "fol/name_table.h"

#include "fol/internal_error.h"

namespace kestrimund {

NameId NameTable::intern(std::string_view text) {
  if (auto it = ids_.find(text); it != ids_.end()) return it->second;
  if (texts_.size() >= kUnknown) throw InternalError("name table is full");
  NameId id = static_cast<NameId>(texts_.size());
  texts_.emplace_back(text);
  views_.push_back(texts_.back());
  ids_.emplace(views_.back(), id);
  return id;
}

NameId NameTable::find(std::string_view text) const {
  auto it = ids_.find(text);
  return it == ids_.end() ? kUnknown : it->second;
}

}  // namespace kestrimund
