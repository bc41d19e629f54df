// The ProofState class: argument binding, borrows and conversions around
// the store operations.
#include <chrono>

#include "fol/format.h"
#include "parser/tptp.h"
#include "python_bindings/argument_binder.h"
#include "python_bindings/clause_queries.h"
#include "python_bindings/converters.h"
#include "python_bindings/duration.h"
#include "python_bindings/graph_export.h"
#include "python_bindings/manual_stepping.h"
#include "python_bindings/module_classes.h"
#include "python_bindings/proof_queries.h"
#include "python_bindings/run_saturation.h"
#include "python_bindings/structured_trace.h"
#include "python_bindings/worker_thread.h"

namespace kestrimund::python {

namespace {

using Shared = SharedBorrow<ProofStore>;
using Exclusive = ExclusiveBorrow<ProofStore>;

// Reaches the ProofStore wrapped by a ProofState object; each method here borrows it through this
// before use.
Instance<ProofStore>& store_of(PyObject* self) { return instance_of<ProofStore>(self); }

// Turns each step into its own Python instance, keeping their order; used for both the full step
// list and the proof trace.
PyRef step_objects(const std::vector<ProofStepValue>& steps) {
  return to_python_list(steps, [](const ProofStepValue& step) { return make_instance(step); });
}

// Maps an absent id to None and a present one to a Python int, the return form of
// select_given_clause and add_inference.
PyRef optional_id(const std::optional<std::uint64_t>& id) {
  return id ? to_python(*id) : PyRef::borrow(Py_None);
}

// One parameter `clause_id`, shared access: the shape of most queries.
template <PyRef (*Query)(const ProofStore&, std::uint64_t)>
PyRef clause_id_query(const char* function, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames) {
  static constexpr Parameter parameters[] = {{"clause_id", true}};
  // Arguments are bound by name or position first, so a call with wrong arguments fails before the
  // store is borrowed; the id is then converted, and Query reads the store, under that one shared
  // borrow.
  const BoundArguments bound = bind_arguments(function, parameters, args, nargs, kwnames);
  Shared borrow(store_of(self));
  const std::uint64_t id = convert_argument("clause_id", bound[0], to_u64);
  return Query(borrow.value(), id);
}

// --- loading --------------------------------------------------------------

PyRef add_clauses_from_tptp(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Only content is required; include_dir and timeout may be left out, as the docstring shows with
  // their None defaults.
  static constexpr Parameter parameters[] = {{"content", true}, {"include_dir", false}, {"timeout", false}};
  const BoundArguments bound =
      bind_arguments("ProofState.add_clauses_from_tptp", parameters, args, nargs, kwnames);
  // Exclusive, since the load appends clauses and interns new terms into the store's bank.
  Exclusive borrow(store_of(self));
  std::string content = convert_argument("content", bound[0], to_string);
  const auto include_dir = convert_optional("include_dir", bound[1], to_string);
  const auto timeout = convert_optional("timeout", bound[2], to_double);

  LoadDeadline deadline;
  // Without a timeout the deadline keeps its default value; with one it lies that many seconds
  // after now on the steady clock, which wall-clock changes do not move.
  if (timeout) deadline = deadline_after(std::chrono::steady_clock::now(), duration_from_seconds(*timeout));
  std::vector<std::string> include_dirs;
  // At most one include directory; without one the search list is empty.
  if (include_dir) include_dirs.push_back(*include_dir);

  ProofStore& store = borrow.value();
  TermBank& bank = *store.bank;
  // Whatever way the load fails (an error, a panic, running out of memory),
  // the terms and names it made go again, so that failed loads do not pile
  // up in the bank.
  TermBankCheckpoint checkpoint(bank);
  // The parse runs through run_on_worker; the text and directory list are moved into the task,
  // while the bank is captured by reference.
  auto outcome = run_on_worker<Result<std::vector<Clause>>>(
      [&bank, text = std::move(content), dirs = std::move(include_dirs), deadline] {
        return load_problem(bank, text, dirs, deadline);
      });
  // Each way the load can fail, no thread, a panic or a parse error, raises ValueError before the
  // checkpoint is kept, so the bank is rolled back.
  if (auto* failed = std::get_if<WorkerSpawnFailed>(&outcome)) {
    raise_value_error("Failed to spawn parser thread: " + failed->error);
  }
  if (std::holds_alternative<WorkerPanicked>(outcome)) raise_value_error("Parser thread panicked");
  // Index 0 holds the worker's own result once neither failure alternative was seen.
  auto& loaded = std::get<0>(outcome);
  if (!loaded.ok()) raise_value_error("Parse error: " + loaded.error());
  std::vector<Clause>& clauses = loaded.value();
  // The returned ids are built before the store changes, so that nothing
  // can fail once it has.
  std::vector<std::uint64_t> ids(clauses.size());
  // Ids continue from the current clause count: with 5 clauses stored and 3 loaded they are 5, 6
  // and 7, the same ids append_input_clauses assigns.
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = store.clauses.size() + i;
  PyRef id_list = to_python_list(ids);
  append_input_clauses(store, std::move(clauses));
  // Kept only once the clauses are in the store, so the terms they use stay in the bank.
  checkpoint.keep();
  return id_list;
}

// --- clause queries -------------------------------------------------------

PyRef num_clauses(PyObject* self) {
  Shared borrow(store_of(self));
  // Sizes are widened to u64 before becoming Python ints; the two counts below do the same for the
  // processed and unprocessed lists.
  return to_python(std::uint64_t{borrow.value().clauses.size()});
}

PyRef num_processed(PyObject* self) {
  Shared borrow(store_of(self));
  return to_python(std::uint64_t{borrow.value().processed.size()});
}

PyRef num_unprocessed(PyObject* self) {
  Shared borrow(store_of(self));
  return to_python(std::uint64_t{borrow.value().unprocessed.size()});
}

PyRef contains_empty_clause_method(PyObject* self) {
  Shared borrow(store_of(self));
  return to_python_bool(contains_empty_clause(borrow.value()));
}

PyRef clause_text(const ProofStore& store, std::uint64_t id) {
  // checked_clause looks the id up; the formatted string is a temporary that lives until the
  // conversion to a Python string finishes.
  return to_python(std::string_view(format_clause(*store.bank, checked_clause(store, id))));
}
PyRef clause_to_string(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return clause_id_query<clause_text>("ProofState.clause_to_string", self, args, nargs, kwnames);
}

PyRef clause_info_object(const ProofStore& store, std::uint64_t id) { return make_instance(clause_info(store, id)); }
PyRef get_clause_info(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return clause_id_query<clause_info_object>("ProofState.get_clause_info", self, args, nargs, kwnames);
}

PyRef literal_strings(const ProofStore& store, std::uint64_t id) {
  return to_python_list(literal_texts(*store.bank, checked_clause(store, id)));
}
PyRef get_literals_as_strings(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return clause_id_query<literal_strings>("ProofState.get_literals_as_strings", self, args, nargs, kwnames);
}

PyRef parents_of(const ProofStore& store, std::uint64_t id) {
  // A clause with no recorded step gives ([], "input"); otherwise its first recorded step supplies
  // parents and rule name.
  auto [parents, rule] = clause_parents(store, id);
  return to_python_tuple({to_python_list(parents), to_python(std::string_view(rule))});
}
PyRef get_clause_parents(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return clause_id_query<parents_of>("ProofState.get_clause_parents", self, args, nargs, kwnames);
}

PyRef all_clause_ids(PyObject* self) {
  Shared borrow(store_of(self));
  const std::size_t count = borrow.value().clauses.size();
  // The list is created at full length and each slot filled once; PyList_SET_ITEM takes over the
  // reference, hence release. Ids are the positions 0 to count-1, the numbering
  // add_clauses_from_tptp hands out.
  PyRef list = checked(PyList_New(static_cast<Py_ssize_t>(count)));
  for (std::size_t i = 0; i < count; ++i) {
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), to_python(std::uint64_t{i}).release());
  }
  return list;
}

PyRef get_statistics(PyObject* self) {
  Shared borrow(store_of(self));
  return to_python_dict(store_statistics(borrow.value()));
}

// --- manual stepping ------------------------------------------------------

PyRef select_given_clause_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Parameter parameters[] = {{"strategy", false}};
  const BoundArguments bound = bind_arguments("ProofState.select_given_clause", parameters, args, nargs, kwnames);
  Exclusive borrow(store_of(self));
  const auto strategy = convert_optional("strategy", bound[0], to_string);
  // The view points into strategy, which outlives the call below; with no strategy, nullopt is
  // passed on.
  std::optional<std::string_view> view;
  if (strategy) view = *strategy;
  // None when select_given_clause yields no id.
  return optional_id(select_given_clause(borrow.value(), view));
}

PyRef generate_inferences_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Parameter parameters[] = {{"given_id", true}};
  const BoundArguments bound = bind_arguments("ProofState.generate_inferences", parameters, args, nargs, kwnames);
  Shared borrow(store_of(self));
  const std::uint64_t id = convert_argument("given_id", bound[0], to_u64);
  // The rules intern their conclusions into the bank: a cache that readers
  // may grow, since equal terms stay equal handles.
  auto results = generate_inferences(const_cast<ProofStore&>(borrow.value()), id);
  // Each result becomes its own InferenceResult instance, the type add_inference accepts back.
  return to_python_list(results, [](const InferenceResultValue& r) { return make_instance(r); });
}

InferenceResultValue to_inference_result(PyObject* object) {
  PyTypeObject* type = type_object<InferenceResultValue>();
  // PyObject_TypeCheck also accepts subclasses; any other object raises TypeError naming its type,
  // for example "'int' object cannot be converted to 'InferenceResult'".
  if (!PyObject_TypeCheck(object, type)) {
    raise(PyExc_TypeError,
          std::string("'") + Py_TYPE(object)->tp_name + "' object cannot be converted to 'InferenceResult'");
  }
  // The value is copied out under a shared borrow of the inference object, so the store works on
  // its own copy and the Python object is left as it was.
  SharedBorrow<InferenceResultValue> borrow(instance_of<InferenceResultValue>(object));
  return borrow.value();
}

PyRef add_inference_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Parameter parameters[] = {{"inference", true}};
  const BoundArguments bound = bind_arguments("ProofState.add_inference", parameters, args, nargs, kwnames);
  // Exclusive because a new clause may be added; the argument is converted to a copy before the
  // store is touched.
  Exclusive borrow(store_of(self));
  const InferenceResultValue inference = convert_argument("inference", bound[0], to_inference_result);
  // None when add_inference gives no id for the result.
  return optional_id(add_inference(borrow.value(), inference));
}

PyRef process_clause_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Parameter parameters[] = {{"clause_id", true}};
  const BoundArguments bound = bind_arguments("ProofState.process_clause", parameters, args, nargs, kwnames);
  Exclusive borrow(store_of(self));
  // The converted id goes straight to process_clause; nothing comes back, so Python gets None.
  process_clause(borrow.value(), convert_argument("clause_id", bound[0], to_u64));
  return PyRef::borrow(Py_None);
}

PyRef set_literal_selection_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Parameter parameters[] = {{"strategy", true}};
  const BoundArguments bound = bind_arguments("ProofState.set_literal_selection", parameters, args, nargs, kwnames);
  Exclusive borrow(store_of(self));
  // The strategy name is converted while the exclusive borrow is held and handed over as a string.
  set_literal_selection(borrow.value(), convert_argument("strategy", bound[0], to_string));
  return PyRef::borrow(Py_None);
}

// --- proof queries --------------------------------------------------------

PyRef get_all_steps(PyObject* self) {
  Shared borrow(store_of(self));
  // Every recorded step in recording order, not only those reached from the empty clause.
  return step_objects(borrow.value().proof_steps);
}

PyRef get_proof_trace(PyObject* self) {
  Shared borrow(store_of(self));
  // The root-last trace from proof_trace, rebuilt on each call.
  return step_objects(proof_trace(borrow.value()));
}

PyRef extract_training_examples(PyObject* self) {
  Shared borrow(store_of(self));
  // One example per stored clause, labelled 1 when the walk from the empty clause reaches it; an
  // empty list when no clause is empty.
  return to_python_list(training_examples(borrow.value()),
                        [](const TrainingExampleValue& e) { return make_instance(e); });
}

PyRef proof_clause_ids_method(PyObject* self) {
  Shared borrow(store_of(self));
  return to_python_list(proof_clause_ids(borrow.value()));
}

PyRef get_proof_statistics(PyObject* self) {
  Shared borrow(store_of(self));
  // Converted to a dict; proof_percentage is absent when there are no labels.
  return to_python_dict(proof_statistics(borrow.value()));
}

// --- clause graphs --------------------------------------------------------

PyRef graph_object(ClauseGraph graph) { return make_instance(std::move(graph)); }

PyRef clause_to_graph(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Parameter parameters[] = {{"clause_id", true}};
  const BoundArguments bound = bind_arguments("ProofState.clause_to_graph", parameters, args, nargs, kwnames);
  Shared borrow(store_of(self));
  const std::uint64_t id = convert_argument("clause_id", bound[0], to_u64);
  const ProofStore& store = borrow.value();
  // Normalises against the store's own maximum age, where clause_to_graph_with_context takes
  // max_age from the caller.
  return graph_object(build_graph_for_id(store, id, store_max_age(store)));
}

PyRef clause_to_graph_with_context(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Parameter parameters[] = {{"clause_id", true}, {"max_age", true}};
  const BoundArguments bound =
      bind_arguments("ProofState.clause_to_graph_with_context", parameters, args, nargs, kwnames);
  Shared borrow(store_of(self));
  const std::uint64_t id = convert_argument("clause_id", bound[0], to_u64);
  const std::uint64_t max_age = convert_argument("max_age", bound[1], to_u64);
  return graph_object(build_graph_for_id(borrow.value(), id, max_age));
}

PyRef clauses_to_graphs(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Parameter parameters[] = {{"clause_ids", true}};
  const BoundArguments bound = bind_arguments("ProofState.clauses_to_graphs", parameters, args, nargs, kwnames);
  Shared borrow(store_of(self));
  const std::vector<std::uint64_t> ids = convert_argument("clause_ids", bound[0], to_u64_sequence);
  const ProofStore& store = borrow.value();
  // All graphs are built before the list exists; each is then moved into its own instance and the
  // list slot takes over that reference.
  std::vector<ClauseGraph> graphs = build_graphs_for_ids(store, ids, store_max_age(store));
  PyRef list = checked(PyList_New(static_cast<Py_ssize_t>(graphs.size())));
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), graph_object(std::move(graphs[i])).release());
  }
  return list;
}

// --- structured trace -----------------------------------------------------

PyRef extract_structured_trace(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Parameter parameters[] = {{"time_seconds", true}};
  const BoundArguments bound =
      bind_arguments("ProofState.extract_structured_trace", parameters, args, nargs, kwnames);
  Shared borrow(store_of(self));
  const double seconds = convert_argument("time_seconds", bound[0], to_double);
  // time_seconds is only carried into the JSON text; the shared borrow keeps the store unchanged
  // while the text is built.
  return to_python(std::string_view(structured_trace_json(borrow.value(), seconds)));
}

// --- constructor -----------------------------------------------------------

PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // The body runs inside guarded, under the name ProofState.__new__ for its errors.
  return guarded("ProofState.__new__", [&] {
    const Py_ssize_t positional = PyTuple_GET_SIZE(args);
    const Py_ssize_t keywords = kwargs == nullptr ? 0 : PyDict_GET_SIZE(kwargs);
    // Any positional argument is refused with Python's own wording: one gives "but 1 was given",
    // two give "but 2 were given".
    if (positional > 0) {
      raise(PyExc_TypeError, "ProofState.__new__() takes 0 positional arguments but " + std::to_string(positional) +
                                 (positional == 1 ? " was" : " were") + " given");
    }
    if (keywords > 0) {
      PyObject* key = nullptr;
      PyObject* value = nullptr;
      Py_ssize_t position = 0;
      // Only the first keyword in dict order is reported; %U puts the key object into the message
      // as text.
      PyDict_Next(kwargs, &position, &key, &value);
      PyRef text = checked(PyUnicode_FromFormat("ProofState.__new__() got an unexpected keyword argument '%U'", key));
      PyErr_SetObject(PyExc_TypeError, text.get());
      throw PythonErrorSet();
    }
    // Each ProofState starts from a default-constructed ProofStore.
    return checked(allocate_instance<ProofStore>(type, ProofStore()));
  });
}

}  // namespace

// construct, which accepts no arguments at all, is handed out as the type's constructor.
newfunc ClassTraits<ProofStore>::constructor() { return &construct; }

PyMethodDef* ClassTraits<ProofStore>::methods() {
  // Static, so the table outlives every call; each docstring opens with "name($self,
  // ...)\n--\n\n", the form CPython reads as the text signature, and the all-null last entry ends
  // the table.
  static PyMethodDef table[] = {
      fastcall_method<add_clauses_from_tptp>(
          "add_clauses_from_tptp",
          "add_clauses_from_tptp($self, content, include_dir=None, timeout=None)\n--\n\n"
          "Parse TPTP content and add clauses, return clause IDs\n"
          "\n"
          "Args:\n"
          "    content: TPTP file content as string\n"
          "    include_dir: Optional directory to search for included files (e.g., TPTP root)\n"
          "    timeout: Optional timeout in seconds for CNF conversion (prevents hangs on complex formulas)"),
      noargs_method<num_clauses>("num_clauses", "num_clauses($self)\n--\n\nTotal number of clauses"),
      noargs_method<num_processed>("num_processed", "num_processed($self)\n--\n\nNumber of processed clauses"),
      noargs_method<num_unprocessed>("num_unprocessed",
                                     "num_unprocessed($self)\n--\n\nNumber of unprocessed clauses"),
      noargs_method<contains_empty_clause_method>(
          "contains_empty_clause",
          "contains_empty_clause($self)\n--\n\nCheck if proof found (contains empty clause)"),
      fastcall_method<clause_to_string>("clause_to_string",
                                        "clause_to_string($self, clause_id)\n--\n\nGet clause as formatted string"),
      fastcall_method<get_clause_info>("get_clause_info",
                                       "get_clause_info($self, clause_id)\n--\n\nGet basic clause information"),
      fastcall_method<get_literals_as_strings>(
          "get_literals_as_strings", "get_literals_as_strings($self, clause_id)\n--\n\nGet literals as strings"),
      fastcall_method<get_clause_parents>(
          "get_clause_parents",
          "get_clause_parents($self, clause_id)\n--\n\nGet parent clause IDs and inference rule name"),
      fastcall_method<select_given_clause_method>(
          "select_given_clause", "select_given_clause($self, strategy=None)\n--\n\nSelect next given clause"),
      fastcall_method<generate_inferences_method>(
          "generate_inferences",
          "generate_inferences($self, given_id)\n--\n\nGenerate inferences with given clause"),
      fastcall_method<add_inference_method>(
          "add_inference",
          "add_inference($self, inference)\n--\n\nAdd inference result if not redundant, return new clause ID"),
      fastcall_method<process_clause_method>(
          "process_clause", "process_clause($self, clause_id)\n--\n\nMove clause from unprocessed to processed"),
      fastcall_method<set_literal_selection_method>(
          "set_literal_selection", "set_literal_selection($self, strategy)\n--\n\nSet literal selection strategy"),
      run_saturation_method_def(),
      noargs_method<get_statistics>("get_statistics", "get_statistics($self)\n--\n\nGet statistics"),
      noargs_method<get_all_steps>(
          "get_all_steps",
          "get_all_steps($self)\n--\n\n"
          "Get all proof steps from the last saturation run.\n"
          "Unlike get_proof_trace() which returns only the minimal proof path,\n"
          "this returns every step including GivenClauseSelection steps."),
      noargs_method<get_proof_trace>("get_proof_trace", "get_proof_trace($self)\n--\n\nGet proof trace"),
      fastcall_method<clause_to_graph>(
          "clause_to_graph",
          "clause_to_graph($self, clause_id)\n--\n\nConvert clause to sparse graph representation"),
      fastcall_method<clause_to_graph_with_context>(
          "clause_to_graph_with_context",
          "clause_to_graph_with_context($self, clause_id, max_age)\n--\n\n"
          "Convert clause to sparse graph with specific max_age for normalization"),
      fastcall_method<clauses_to_graphs>(
          "clauses_to_graphs",
          "clauses_to_graphs($self, clause_ids)\n--\n\nConvert multiple clauses to batch of graphs"),
      noargs_method<extract_training_examples>(
          "extract_training_examples",
          "extract_training_examples($self)\n--\n\n"
          "Extract training examples: all clauses labeled by whether they're in the proof\n"
          "Returns list of (clause_id, label) where label=1 if in proof, 0 otherwise"),
      noargs_method<all_clause_ids>("all_clause_ids", "all_clause_ids($self)\n--\n\nGet all clause IDs"),
      noargs_method<proof_clause_ids_method>(
          "proof_clause_ids",
          "proof_clause_ids($self)\n--\n\nGet clause IDs that are in the proof (if proof found)"),
      noargs_method<get_proof_statistics>("get_proof_statistics",
                                          "get_proof_statistics($self)\n--\n\nGet proof statistics"),
      fastcall_method<extract_structured_trace>(
          "extract_structured_trace",
          "extract_structured_trace($self, time_seconds)\n--\n\n"
          "Extract training data in structured JSON format (model-independent)\n"
          "\n"
          "Returns a JSON string with the trace data that can be converted\n"
          "to graphs or strings at training time.\n"
          "\n"
          "Format:\n"
          "```json\n"
          "{\n"
          "  \"proof_found\": true,\n"
          "  \"time_seconds\": 1.23,\n"
          "  \"clauses\": [\n"
          "    {\n"
          "      \"literals\": [{\"polarity\": true, \"atom\": {\"predicate\": \"=\", \"args\": [...]}}],\n"
          "      \"label\": 1,\n"
          "      \"age\": 0,\n"
          "      \"role\": \"axiom\"\n"
          "    }\n"
          "  ]\n"
          "}\n"
          "```"),
      {nullptr, nullptr, 0, nullptr},
  };
  return table;
}

}  // namespace kestrimund::python
