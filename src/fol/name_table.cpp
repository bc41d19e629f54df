/*
 * Interns names so that each distinct text gets one id, which indexes a by-id list of views. A map
 * from text to id finds existing names, and all three structures grow and shrink together.
 * truncate removes names newest first, so it can undo interning back to an earlier size.
 */
#include "fol/name_table.h"

#include "fol/internal_error.h"

namespace kestrimund {

NameId NameTable::intern(std::string_view text) {
  if (auto it = ids_.find(text); it != ids_.end()) return it->second;
  // Ids stop one short of kUnknown, so a real id is never mistaken for the miss value that find
  // returns.
  if (texts_.size() >= kUnknown) throw InternalError("name table is full");
  NameId id = static_cast<NameId>(texts_.size());
  // All or nothing, so that running out of memory leaves the three in step.
  views_.emplace_back();
  try {
    texts_.emplace_back(text);
  } catch (...) {
    views_.pop_back();
    throw;
  }
  views_.back() = texts_.back();
  try {
    ids_.emplace(views_.back(), id);
  } catch (...) {
    views_.pop_back();
    texts_.pop_back();
    throw;
  }
  return id;
}

void NameTable::truncate(std::size_t size) noexcept {
  while (texts_.size() > size) {
    ids_.erase(views_.back());
    views_.pop_back();
    texts_.pop_back();
  }
}

NameId NameTable::find(std::string_view text) const {
  auto it = ids_.find(text);
  return it == ids_.end() ? kUnknown : it->second;
}

}  // namespace kestrimund
