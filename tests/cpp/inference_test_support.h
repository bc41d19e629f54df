#pragma once

// Shared pieces of the inference rule tests: conclusion texts and a selector
// whose choice the test scripts per clause.

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "fol/format.h"
#include "selection/literal_selector.h"
#include "term_builder.h"

namespace kestrimund::testing {

inline std::vector<std::string> conclusion_texts(const TermBank& bank, const std::vector<Inference>& inferences) {
  std::vector<std::string> out;
  for (const Inference& inference : inferences) out.push_back(format_clause(bank, inference.conclusion));
  return out;
}

// Selects the positions scripted for a clause (looked up by its text), and
// every literal of any other clause.
class ScriptedSelector final : public LiteralSelector {
 public:
  ScriptedSelector() = default;
  ScriptedSelector(std::initializer_list<std::pair<const std::string, SelectedLiterals>> script)
      : script_(script) {}

  SelectedLiterals select(const TermBank& bank, const Clause& clause) const override {
    if (auto it = script_.find(format_clause(bank, clause)); it != script_.end()) return it->second;
    SelectedLiterals all;
    for (std::uint32_t k = 0; k < clause.literals.size(); ++k) all.push_back(k);
    return all;
  }
  std::string_view name() const override { return "scripted"; }

 private:
  std::map<std::string, SelectedLiterals> script_;
};

}  // namespace kestrimund::testing
