#pragma once

// The four literal-selection strategies, and the codes, numbers and texts by
// which a run's configuration, run_saturation and set_literal_selection
// choose one.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrimund {

// The values are the codes that a run's configuration holds.
enum class LiteralSelection : std::uint8_t {
  All = 0,           // "sel0"
  Maximal = 1,       // "sel20"
  Unique = 2,        // "sel21"
  NegMaxWeight = 3,  // "sel22"
};

// A configuration code; every other code chooses All.
LiteralSelection literal_selection_from_code(std::uint64_t code);

// The number users give run_saturation: 20, 21 or 22; every other number
// chooses All.
LiteralSelection literal_selection_from_number(std::uint64_t number);

// A strategy text of set_literal_selection: "0", "20", "21" or "22", or a name
// ("all" or "select_all", "maximal", "unique", "neg_max_weight"). Nothing for
// any other text, capitals and blanks included.
std::optional<LiteralSelection> parse_literal_selection(std::string_view text);

}  // namespace kestrimund
