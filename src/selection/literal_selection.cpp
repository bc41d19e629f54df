/*
 * Translates configuration codes, user numbers and strategy texts into LiteralSelection values
 * through the kNamings table; unknown codes and numbers fall back to All, and unknown text gives
 * nothing.
 */
#include "selection/literal_selection.h"

#include <array>
#include <string>

namespace kestrimund {
namespace {

struct Naming {
  LiteralSelection selection;
  std::uint64_t number;  // as users write it; its decimal text is a name too
  std::array<std::string_view, 2> names;
};

constexpr Naming kNamings[] = {
    {LiteralSelection::All, 0, {"all", "select_all"}},
    {LiteralSelection::Maximal, 20, {"maximal"}},
    {LiteralSelection::Unique, 21, {"unique"}},
    {LiteralSelection::NegMaxWeight, 22, {"neg_max_weight"}},
};

}  // namespace

LiteralSelection literal_selection_from_code(std::uint64_t code) {
  // Codes 0 to 3 are the enum values themselves, so 2 gives Unique and 7 gives All.
  return code <= static_cast<std::uint64_t>(LiteralSelection::NegMaxWeight) ? static_cast<LiteralSelection>(code)
                                                                            : LiteralSelection::All;
}

LiteralSelection literal_selection_from_number(std::uint64_t number) {
  for (const Naming& naming : kNamings) {
    if (naming.number == number) return naming.selection;
  }
  return LiteralSelection::All;
}

std::optional<LiteralSelection> parse_literal_selection(std::string_view text) {
  for (const Naming& naming : kNamings) {
    // The number is compared as decimal text, so "20" gives Maximal but "020" gives nothing.
    if (text == std::to_string(naming.number)) return naming.selection;
    for (std::string_view name : naming.names) {
      // Entries with one name leave the second slot empty, and this check keeps such slots from
      // matching.
      if (!name.empty() && text == name) return naming.selection;
    }
  }
  return std::nullopt;
}

}  // namespace kestrimund
