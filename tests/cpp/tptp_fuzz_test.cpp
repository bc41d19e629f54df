// Random and mutated TPTP texts fed to the reader and the loader: each must
// end in clauses or an error text, never in a crash, an exception or a
// sanitizer report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "large_stack.h"
#include "parser/tptp.h"
#include "tptp_fuzz_seeds.h"

namespace kestrimund {
namespace {

namespace fs = std::filesystem;

const char kAlphabet[] = "()[],.'\"|&~!?:=<>$%_ \t\n\rpqXYZabf01\\";

std::string mutate(std::string text, std::mt19937_64& rng) {
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % (n == 0 ? 1 : n)); };
  int rounds = 1 + static_cast<int>(pick(4));
  for (int r = 0; r < rounds && !text.empty(); ++r) {
    switch (pick(8)) {
      case 0:  // truncate
        text.resize(pick(text.size() + 1));
        break;
      case 1:  // replace a byte by a grammar character
        text[pick(text.size())] = kAlphabet[pick(sizeof kAlphabet - 1)];
        break;
      case 2: {  // delete a parenthesis or quote
        std::size_t at = text.find_first_of("()'\"[]", pick(text.size()));
        if (at != std::string::npos) text.erase(at, 1);
        break;
      }
      case 3: {  // duplicate a parenthesis or quote
        std::size_t at = text.find_first_of("()'\"[]", pick(text.size()));
        if (at != std::string::npos) text.insert(at, 1, text[at]);
        break;
      }
      case 4:  // insert a grammar character
        text.insert(pick(text.size() + 1), 1, kAlphabet[pick(sizeof kAlphabet - 1)]);
        break;
      case 5: {  // duplicate a slice
        std::size_t from = pick(text.size());
        std::size_t length = pick(text.size() - from + 1);
        text.insert(pick(text.size() + 1), text.substr(from, length));
        break;
      }
      case 6:  // flip any bit, UTF-8 or not
        text[pick(text.size())] ^= static_cast<char>(1u << pick(8));
        break;
      case 7:  // a multi-byte character somewhere
        text.insert(pick(text.size() + 1), pick(2) ? "\xC3\x84" : "\xE2\x80\x83");
        break;
    }
  }
  return text;
}

std::string random_text(std::mt19937_64& rng) {
  std::string text;
  std::size_t length = rng() % 120;
  for (std::size_t i = 0; i < length; ++i) text.push_back(kAlphabet[rng() % (sizeof kAlphabet - 1)]);
  const char* starts[] = {"cnf(a,axiom,", "fof(a,axiom,", "include('", ""};
  return starts[rng() % 4] + text + (rng() % 2 ? ")." : ".");
}

TEST(TptpFuzz, MutatedAndRandomTextsNeverCrash) {
  fs::path dir = fs::temp_directory_path() / ("kestrimund_fuzz_" + std::to_string(::getpid()));
  testing::write_include_fixtures(dir);
  const std::vector<std::string> dirs{dir.string()};

  std::mt19937_64 rng(20240611);
  auto seed = [&] { return std::string(testing::kTptpFuzzSeeds[rng() % std::size(testing::kTptpFuzzSeeds)]); };
  int loaded = 0;
  int failed = 0;
  testing::run_with_large_stack([&] {
    for (int i = 0; i < 4000; ++i) {
      std::string text;
      if (i % 5 == 4) {
        text = random_text(rng);
      } else {
        text = seed();
        if (rng() % 3 == 0) text += "\n" + seed();
        text = mutate(std::move(text), rng);
      }
      SCOPED_TRACE(text);
      TermBank bank;
      auto clauses = load_problem(bank, text, dirs, std::nullopt);
      (clauses.ok() ? loaded : failed) += 1;
      if (!clauses.ok()) {
        ASSERT_FALSE(clauses.error().empty());
      }
      // The reader itself, on bytes that need not be UTF-8.
      std::unordered_set<std::string> visited;
      auto parsed = parse_annotated_formulas(bank, text, dirs, dir, visited, std::nullopt);
      if (!parsed.ok()) {
        ASSERT_FALSE(parsed.error().empty());
      }
    }
  });
  // Both outcomes must have been exercised for the run to mean anything.
  EXPECT_GT(loaded, 100);
  EXPECT_GT(failed, 100);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace kestrimund
