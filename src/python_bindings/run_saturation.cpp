// ProofState.run_saturation: builds the selector and the configuration from
// the arguments, runs the given-clause loop on a worker thread over a copy
// of the store's clauses, and makes the run's outcome the store's content.
#include "python_bindings/run_saturation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "fol/format.h"
#include "fol/internal_error.h"
#include "fol/result.h"
#include "python_bindings/argument_binder.h"
#include "python_bindings/converters.h"
#include "python_bindings/duration.h"
#include "python_bindings/module_classes.h"
#include "python_bindings/worker_thread.h"
#include "saturation/state.h"
#include "selection/age_weight.h"
#include "selection/literal_selection.h"
#ifdef KESTRIMUND_WITH_MODELS
#include "selection/gcn.h"
#include "selection/sentence.h"
#endif

namespace kestrimund::python {

namespace {

// Used when age_weight_ratio is omitted; a given value and this default both pass through
// clamp_ratio.
constexpr double kDefaultAgeWeightRatio = 0.5;
// The timeout used when none is given, in whole seconds and counted from the moment of the call,
// like a given timeout.
constexpr std::uint64_t kDefaultTimeoutSeconds = 300;
// A fixed value for config.max_clause_length; run_saturation has no parameter that changes it.
constexpr std::uint64_t kMaxClauseLength = 100;
// A relative path, so the directory is looked up from the process's current working directory.
constexpr const char* kDefaultWeightsPath = ".weights";

// One optional per parameter of run_saturation. An empty field means the argument was not given;
// choose_selector, learned_selector and make_config then put in their defaults.
struct RunArguments {
  std::optional<double> timeout;
  std::optional<std::uint64_t> max_iterations;
  std::optional<std::uint32_t> literal_selection;
  std::optional<double> age_weight_ratio;
  std::optional<std::string> encoder;
  std::optional<std::string> scorer;
  std::optional<std::string> weights_path;
  std::optional<std::uint64_t> max_clause_memory_mb;
  std::optional<bool> use_cuda;
  std::optional<bool> enable_profiling;
};

// Below 0 gives 0, above 1 gives 1; NaN passes unchanged.
double clamp_ratio(double ratio) {
  // Example: 1.5 gives 1.0 and -0.2 gives 0.0. NaN fails both comparisons inside std::clamp as
  // well; the early return makes passing it through explicit.
  if (std::isnan(ratio)) return ratio;
  return std::clamp(ratio, 0.0, 1.0);
}

// Uses the non-throwing overload, so a path that is missing and one whose status cannot be read
// both give false instead of throwing.
bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}

#ifdef KESTRIMUND_WITH_MODELS
// gcn, gat and graphsage all load through this one loader; only the file name differs. A load
// failure comes back as a failed Result, which learned_selector turns into a ValueError.
Result<std::unique_ptr<CachingSelector>> load_graph_model(const std::filesystem::path& model_path, bool use_cuda) {
  return load_gcn_selector(model_path.string(), use_cuda);
}
// The sentence model needs a tokenizer file next to the model file; learned_selector builds both
// paths.
Result<std::unique_ptr<CachingSelector>> load_sentence_model(const std::filesystem::path& model_path,
                                                              const std::filesystem::path& tokenizer_path,
                                                              bool use_cuda) {
  return load_sentence_selector(model_path.string(), tokenizer_path.string(), use_cuda);
}
#else
// A module built without the model scorers (KESTRIMUND_TORCH=OFF) still
// checks everything up to the model file, then says why it cannot load it.
constexpr const char* kModelsNotBuilt =
    "learned clause selection is not available in this build (the module was built without libtorch, "
    "KESTRIMUND_TORCH=OFF)";
// Always returns a failure, whatever the arguments. Because learned_selector first checks that the
// model file exists, this message appears only once that file is found.
Result<std::unique_ptr<ClauseSelector>> load_graph_model(const std::filesystem::path&, bool) {
  return Result<std::unique_ptr<ClauseSelector>>::failure(kModelsNotBuilt);
}
Result<std::unique_ptr<ClauseSelector>> load_sentence_model(const std::filesystem::path&,
                                                             const std::filesystem::path&, bool) {
  return Result<std::unique_ptr<ClauseSelector>>::failure(kModelsNotBuilt);
}
#endif

// Precondition: arguments.encoder is set; it is dereferenced without a check, and choose_selector
// calls this only in that case. The checks run in this order: scorer given, encoder name known,
// model file present, model loaded. Each failure raises ValueError before any change to the store.
std::unique_ptr<ClauseSelector> learned_selector(const RunArguments& arguments) {
  const std::string& encoder = *arguments.encoder;
  if (!arguments.scorer) raise_value_error("scorer required when encoder is set");
  const bool graph_encoder = encoder == "gcn" || encoder == "gat" || encoder == "graphsage";
  if (!graph_encoder && encoder != "sentence") {
    raise_value_error("Unknown encoder: '" + encoder + "'. Use None, 'gcn', 'gat', 'graphsage', or 'sentence'");
  }
  // Example: encoder "gcn", scorer "mlp" and no weights_path give ".weights/gcn_mlp.pt". With
  // encoder "sentence" the tokenizer is read from
  // ".weights/sentence_mlp_tokenizer/tokenizer.json".
  const std::string model_name = encoder + "_" + *arguments.scorer;
  const std::filesystem::path directory(arguments.weights_path.value_or(kDefaultWeightsPath));
  const std::filesystem::path model_path = directory / (model_name + ".pt");
  if (!path_exists(model_path)) {
    raise_value_error("Model not found at " + model_path.string() + ". Export with model.export_torchscript(path)");
  }
  // The GPU is requested unless use_cuda=False is passed explicitly.
  const bool use_cuda = arguments.use_cuda.value_or(true);
  auto loaded = graph_encoder
                    ? load_graph_model(model_path, use_cuda)
                    : load_sentence_model(model_path, directory / (model_name + "_tokenizer") / "tokenizer.json",
                                          use_cuda);
  if (!loaded.ok()) raise_value_error("Failed to load model: " + loaded.error());
  return std::move(loaded).value();
}

// When an encoder is given, age_weight_ratio is ignored completely.
std::unique_ptr<ClauseSelector> choose_selector(const RunArguments& arguments) {
  if (arguments.encoder) return learned_selector(arguments);
  return std::make_unique<AgeWeightSelector>(clamp_ratio(arguments.age_weight_ratio.value_or(kDefaultAgeWeightRatio)));
}

// max_clause_memory_mb passes through unchanged, including when it is empty. A given timeout is
// split by duration_from_seconds into whole seconds and nanoseconds.
SaturationConfig make_config(const RunArguments& arguments) {
  SaturationConfig config;
  config.max_clause_memory_mb = arguments.max_clause_memory_mb;
  if (arguments.timeout) {
    const SecondsAndNanos timeout = duration_from_seconds(*arguments.timeout);
    config.timeout = RunTimeout{timeout.seconds, timeout.nanos};
  } else {
    config.timeout = RunTimeout{kDefaultTimeoutSeconds, 0};
  }
  // Fixed at 0; run_saturation has no parameter that sets it.
  config.max_clauses = 0;
  // When omitted this is 0, which the docstring documents as no limit on saturation steps.
  config.max_iterations = arguments.max_iterations.value_or(0);
  config.max_clause_length = kMaxClauseLength;
  config.enable_profiling = arguments.enable_profiling.value_or(false);
  // An omitted literal_selection becomes 0; mapping the number to a strategy is left to
  // literal_selection_from_number.
  config.literal_selection = literal_selection_from_number(arguments.literal_selection.value_or(0));
  return config;
}

// What a finished run puts in the store, built whole before the store
// changes so that running out of memory on the way leaves the store as it
// was.
struct AdoptedContent {
  std::vector<Clause> clauses;
  ClauseIdSet processed;
  std::vector<ProofStepValue> proof_steps;
};

// The step texts are the trace's clause texts (the same formatting of the
// same clauses), moved: the trace JSON must have been written before.
AdoptedContent adopted_content(SaturationResult& result, std::vector<std::string>&& clause_texts) {
  AdoptedContent content;
  const std::vector<ProofStepRecord>& records = result.steps();
  content.processed.reserve(records.size());
  // A clause that appears in several records is inserted only once, because the target is a set.
  for (const ProofStepRecord& record : records) content.processed.insert(record.clause_idx);
  content.proof_steps.reserve(records.size());
  for (const ProofStepRecord& record : records) {
    // clause_texts is indexed by clause id. A record whose id is past its end is a broken
    // invariant; throwing here leaves the store as it was.
    if (record.clause_idx >= clause_texts.size()) throw InternalError("proof step without a clause text");
    content.proof_steps.push_back(ProofStepValue{record.clause_idx, std::move(clause_texts[record.clause_idx]),
                                                 derivation_premises(record.derivation),
                                                 std::string(rule_name(record.derivation))});
  }
  // The clauses are moved out of the result last, after the loop has finished reading
  // result.steps().
  content.clauses = std::move(result.clauses());
  return content;
}

// The run's clauses, processed set and steps become the store's; nothing
// here allocates.
void adopt(ProofStore& store, AdoptedContent&& content) noexcept {
  store.clauses = std::move(content.clauses);
  // swap exchanges the two sets, their hash keys included, without allocating; this is what lets
  // adopt be noexcept.
  store.processed.swap(content.processed);
  // The queue is cleared, not filled from the run, so after a run no clause id is left queued for
  // manual stepping.
  store.unprocessed.clear();
  store.proof_steps = std::move(content.proof_steps);
}

PyRef run_saturation(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The order of this table fixes the bound[] indices that the conversions below use.
  static constexpr Parameter parameters[] = {
      {"timeout", false},  {"max_iterations", false},       {"literal_selection", false}, {"age_weight_ratio", false},
      {"encoder", false},  {"scorer", false},               {"weights_path", false},      {"max_clause_memory_mb", false},
      {"use_cuda", false}, {"enable_profiling", false},
  };
  // The timeout counts from here: loading a model and converting the
  // outcome take their share of it.
  const auto called_at = std::chrono::steady_clock::now();
  const BoundArguments bound = bind_arguments("ProofState.run_saturation", parameters, args, nargs, kwnames);
  // The borrow is held for the rest of the call: through the argument conversion, the worker run
  // and the adoption of the outcome.
  ExclusiveBorrow<ProofStore> borrow(instance_of<ProofStore>(self));

  RunArguments arguments;
  // Each converter gets its parameter name, which its error messages can use.
  arguments.timeout = convert_optional("timeout", bound[0], to_double);
  arguments.max_iterations = convert_optional("max_iterations", bound[1], to_u64);
  arguments.literal_selection = convert_optional("literal_selection", bound[2], to_u32);
  arguments.age_weight_ratio = convert_optional("age_weight_ratio", bound[3], to_double);
  arguments.encoder = convert_optional("encoder", bound[4], to_string);
  arguments.scorer = convert_optional("scorer", bound[5], to_string);
  arguments.weights_path = convert_optional("weights_path", bound[6], to_string);
  arguments.max_clause_memory_mb = convert_optional("max_clause_memory_mb", bound[7], to_u64);
  arguments.use_cuda = convert_optional("use_cuda", bound[8], to_bool);
  arguments.enable_profiling = convert_optional("enable_profiling", bound[9], to_bool);

  // A missing scorer, an unknown encoder or a model that fails to load raises here, before a run
  // starts and before the store changes.
  std::unique_ptr<ClauseSelector> selector = choose_selector(arguments);
  SaturationConfig config = make_config(arguments);
  // The run's clock starts at called_at, so the time spent binding arguments and loading a model
  // counts against the timeout.
  config.clock_start = called_at;

  ProofStore& store = borrow.value();
  SaturationState state(*store.bank, config, store.clauses, std::move(selector));
  // The lambda captures the local state by reference, and the run consumes state through
  // std::move.
  auto outcome = run_on_worker<SaturationOutcome>([&state] { return std::move(state).saturate(); });
  // If the thread cannot be started, no run took place, so the store keeps its content.
  if (auto* failed = std::get_if<WorkerSpawnFailed>(&outcome)) {
    raise_value_error("Failed to spawn saturation thread: " + failed->error);
  }
  if (std::holds_alternative<WorkerPanicked>(outcome)) {
    raise_value_error("Saturation thread panicked (possible stack overflow)");
  }
  // Both failure alternatives have raised above, so the outcome held here must be the
  // SaturationOutcome at index 0.
  SaturationOutcome& run = std::get<0>(outcome);

  // The profile is None unless profiling was enabled and the run produced one.
  PyRef profile_json = run.profile ? to_python(std::string_view(run.profile->serialize())) : PyRef::borrow(Py_None);
  PyRef proof_found = to_python_bool(run.result.proof_found());
  PyRef status = to_python(run.result.status());
  PyRef trace_json = to_python_long_text(run.trace.serialize());
  // All Python objects are built before adopt, so a conversion failure raises while the store
  // still holds its old content.
  PyRef returned = to_python_tuple({proof_found, status, profile_json, trace_json});
  // adopted_content can still throw, for example InternalError or bad_alloc, and the store then
  // keeps its old content; once it returns, the noexcept adopt installs the new content in full.
  adopt(store, adopted_content(run.result, std::move(run.trace.clauses)));
  return returned;
}

}  // namespace

// The docstring starts with a signature line and a "--" separator, the CPython convention for the
// method's text signature; the rest of the docstring is the help text.
PyMethodDef run_saturation_method_def() {
  return fastcall_method<run_saturation>(
      "run_saturation",
      "run_saturation($self, timeout=None, max_iterations=None, literal_selection=None, age_weight_ratio=None, "
      "encoder=None, scorer=None, weights_path=None, max_clause_memory_mb=None, use_cuda=None, "
      "enable_profiling=None)\n--\n\n"
      "Run full saturation using the saturation engine\n"
      "\n"
      "This is more efficient than calling generate_inferences/add_inference in a loop\n"
      "because it uses demodulation and other optimizations.\n"
      "\n"
      "Args:\n"
      "    timeout: Optional timeout in seconds\n"
      "    max_iterations: Maximum number of saturation steps (0 or None = no limit)\n"
      "    literal_selection: Literal selection strategy: 0/20/21/22 (default: 0)\n"
      "    age_weight_ratio: Age probability for age-weight clause selector (default: 0.5)\n"
      "    encoder: Encoder name: None (default, uses age_weight), \"gcn\", \"gat\", \"graphsage\", or \"sentence\"\n"
      "    scorer: Name of the scorer. Model file is \"{encoder}_{scorer}.pt\" (e.g., \"gcn_mlp\").\n"
      "    weights_path: Path to model weights directory\n"
      "    max_clause_memory_mb: Clause memory limit in MB (directly comparable across provers)\n"
      "    enable_profiling: Enable structured profiling (default: false).\n"
      "                      When enabled, the third element of the return tuple is a JSON string.\n"
      "\n"
      "Returns:\n"
      "    Tuple of (proof_found: bool, status: str, profile_json: Optional[str], trace_json: Optional[str])");
}

}  // namespace kestrimund::python
