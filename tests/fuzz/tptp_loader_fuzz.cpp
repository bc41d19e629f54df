// libFuzzer entry point for the problem loader: any bytes as a problem text,
// with include files of every kind that has broken reading at hand (and the
// shared corpus's axiom files, when present). scripts/fuzz runs it under
// AddressSanitizer with bounds on memory and on time per input, so that a
// small text that takes huge memory or time, or an include read that waits
// or never ends, is found.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "large_stack.h"
#include "parser/tptp.h"
#include "tptp_fuzz_seeds.h"

namespace {

namespace fs = std::filesystem;

// Inputs get this long before the loader gives up on its own; libFuzzer's
// -timeout, well above it, finds whatever ignores the deadline.
constexpr std::chrono::seconds kLoadDeadline{2};

// The include directory of the run, removed at exit.
class IncludeFixtures {
 public:
  IncludeFixtures() : dir_(fs::temp_directory_path() / ("kestrimund_loader_fuzz_" + std::to_string(::getpid()))) {
    kestrimund::testing::write_include_fixtures(dir_);
    dirs_.push_back(dir_.string());
    const fs::path corpus_problems = KESTRIMUND_SHARED_DIR "/corpus/tptp";
    std::error_code ec;
    if (fs::is_directory(corpus_problems, ec)) dirs_.push_back(corpus_problems.string());
  }
  IncludeFixtures(const IncludeFixtures&) = delete;
  IncludeFixtures& operator=(const IncludeFixtures&) = delete;
  ~IncludeFixtures() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const std::vector<std::string>& dirs() const { return dirs_; }

 private:
  fs::path dir_;
  std::vector<std::string> dirs_;
};

}  // namespace

// Writes the built-in seeds into the first corpus directory when it is
// empty, so that a run needs nothing but a directory to start from.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    std::string_view argument = (*argv)[i];
    if (argument.starts_with("-")) continue;
    std::error_code ec;
    if (fs::is_directory(argument, ec) && fs::is_empty(argument, ec)) {
      int n = 0;
      for (const char* seed : kestrimund::testing::kTptpFuzzSeeds) {
        std::ofstream(fs::path(argument) / ("seed" + std::to_string(n++)), std::ios::binary) << seed;
      }
    }
    break;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const IncludeFixtures fixtures;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Loads run on a worker with a large stack in the product as well.
  kestrimund::testing::run_with_large_stack([&] {
    kestrimund::TermBank bank;
    const auto deadline = std::chrono::steady_clock::now() + kLoadDeadline;
    auto clauses = kestrimund::load_problem(bank, text, fixtures.dirs(), deadline);
    // A failure always says why.
    if (!clauses.ok() && clauses.error().empty()) std::abort();
  });
  return 0;
}
