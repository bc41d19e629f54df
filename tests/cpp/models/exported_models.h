#pragma once

// The TorchScript files the model tests load, written once per test program
// by a Python script of this directory with Debian's /usr/bin/python3: the
// supplied scorers and probe modules with known behaviour. A test that needs
// them is skipped when that PyTorch (or, for the sentence model, the shared
// tokenizer definition) is missing.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrimund::testing {

inline std::filesystem::path shared_tokenizer(const std::string& name) {
  return std::filesystem::path(KESTRIMUND_SHARED_DIR) / "tokenizers" / name / "tokenizer.json";
}

class ExportedModels {
 public:
  // gcn_mlp, gat_mlp, graphsage_mlp and the graph probes.
  static const ExportedModels& graph() {
    static const ExportedModels files("graph", KESTRIMUND_MODEL_SCRIPT, "", "gcn_mlp");
    return files;
  }
  // sentence_mlp with its bert-base-uncased tokenizer and the sentence probes.
  static const ExportedModels& sentence() {
    static const ExportedModels files("sentence", KESTRIMUND_SENTENCE_MODEL_SCRIPT,
                                      shared_tokenizer("bert-base-uncased").string(), "sentence_mlp");
    return files;
  }

  bool ready() const { return ready_; }
  std::string path(const std::string& name) const { return (directory_ / (name + ".pt")).string(); }
  std::string tokenizer() const { return (directory_ / "sentence_mlp_tokenizer" / "tokenizer.json").string(); }

  ExportedModels(const ExportedModels&) = delete;
  ExportedModels& operator=(const ExportedModels&) = delete;

 private:
  // `definition`, when given, is a tokenizer definition the script needs.
  ExportedModels(const std::string& kind, const char* script, const std::string& definition,
                 const std::string& check) {
    directory_ = std::filesystem::temp_directory_path() /
                 ("kestrimund_" + kind + "_models_" + std::to_string(::getpid()));
    if (!definition.empty() && !std::filesystem::exists(definition)) return;
    const std::string command = std::string(KESTRIMUND_TEST_PYTHON) + " " + script + " " + directory_.string() + " " +
                                definition + " > /dev/null 2>&1";
    ready_ = std::system(command.c_str()) == 0 && std::filesystem::exists(path(check));
  }
  ~ExportedModels() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  std::filesystem::path directory_;
  bool ready_ = false;
};

}  // namespace kestrimund::testing
