/*
 * Defines the Python-facing tables of the value classes: read-only attribute tables for
 * ClauseInfo, InferenceResult, ProofStep and TrainingExample, and the method table of
 * ClauseGraphData. Each attribute has a small reader that turns one field of the C++ value into a
 * new Python object, and read_only turns that reader into a getter entry through attribute_entry.
 * The graph methods go through graph_method, which holds a shared borrow of the instance's
 * ClauseGraph while one reader runs. Every table is a function-local static ending in an all-null
 * sentinel entry, built on first call and returned by pointer on each later call.
 */
#include "python_bindings/converters.h"
#include "python_bindings/graph_export.h"
#include "python_bindings/module_classes.h"

namespace kestrimund::python {

namespace {

// The setter slot is null, so assigning the attribute from Python fails and the value stays as
// built. The doc and closure slots are left empty as well.
template <typename T, PyRef (*Read)(const T&)>
PyGetSetDef read_only(const char* name) {
  return PyGetSetDef{name, &attribute_entry<T, Read>, nullptr, nullptr, nullptr};
}

// ClauseInfo
PyRef info_clause_id(const ClauseInfoValue& v) { return to_python(v.clause_id); }
// The field is passed as a std::string_view of its whole size, so the conversion sees the full
// clause text rather than stopping at a C string terminator.
PyRef info_clause_string(const ClauseInfoValue& v) { return to_python(std::string_view(v.clause_string)); }
PyRef info_num_literals(const ClauseInfoValue& v) { return to_python(v.num_literals); }
// Each element of the vector becomes one element of a fresh Python list, so changing that list
// does not touch the stored value.
PyRef info_literal_strings(const ClauseInfoValue& v) { return to_python_list(v.literal_strings); }
PyRef info_is_unit(const ClauseInfoValue& v) { return to_python_bool(v.is_unit); }
PyRef info_is_horn(const ClauseInfoValue& v) { return to_python_bool(v.is_horn); }
PyRef info_is_equality(const ClauseInfoValue& v) { return to_python_bool(v.is_equality); }
PyRef info_weight(const ClauseInfoValue& v) { return to_python(v.weight); }
PyRef info_variables(const ClauseInfoValue& v) { return to_python_list(v.variables); }
PyRef info_age(const ClauseInfoValue& v) { return to_python(v.age); }
PyRef info_role(const ClauseInfoValue& v) { return to_python(std::string_view(v.role)); }
// Like is_unit, is_horn and is_equality, the flag goes through to_python_bool and arrives in
// Python as a real bool, not as an int.
PyRef info_is_goal(const ClauseInfoValue& v) { return to_python_bool(v.is_goal); }

// InferenceResult
PyRef result_clause_string(const InferenceResultValue& v) { return to_python(std::string_view(v.clause_string)); }
PyRef result_parent_ids(const InferenceResultValue& v) { return to_python_list(v.parent_ids); }
PyRef result_rule_name(const InferenceResultValue& v) { return to_python(std::string_view(v.rule_name)); }

// ProofStep
PyRef step_clause_id(const ProofStepValue& v) { return to_python(v.clause_id); }
PyRef step_clause_string(const ProofStepValue& v) { return to_python(std::string_view(v.clause_string)); }
PyRef step_parent_ids(const ProofStepValue& v) { return to_python_list(v.parent_ids); }
PyRef step_rule_name(const ProofStepValue& v) { return to_python(std::string_view(v.rule_name)); }

// TrainingExample
PyRef example_clause_idx(const TrainingExampleValue& v) { return to_python(v.clause_idx); }
// Braced initialisation compiles only for a conversion that does not narrow, so the label always
// reaches Python as an unsigned int.
PyRef example_label(const TrainingExampleValue& v) { return to_python(std::uint64_t{v.label}); }

// ClauseGraphData
template <PyRef (*Read)(const ClauseGraph&)>
PyRef graph_method(PyObject* self) {
  // The borrow lasts only while Read runs; Read receives a reference into the instance, and the
  // Python object it builds does not keep that reference.
  SharedBorrow<ClauseGraph> borrow(instance_of<ClauseGraph>(self));
  return Read(borrow.value());
}
PyRef graph_num_nodes(const ClauseGraph& g) { return to_python(g.num_nodes); }
// The number of edges is the length of the edge list, converted to a fixed 64-bit unsigned type
// before it goes to Python.
PyRef graph_num_edges(const ClauseGraph& g) { return to_python(std::uint64_t{g.edges.size()}); }
PyRef graph_feature_dim(const ClauseGraph& g) {
  // Gives the fixed kClauseGraphFeatureCount for any graph that has node features and 0 for a
  // graph without any, so an empty graph reports 0 rather than the constant.
  return to_python(std::uint64_t{g.node_features.empty() ? 0 : kClauseGraphFeatureCount});
}
PyRef graph_node_names(const ClauseGraph& g) { return to_python_list(g.node_names); }

}  // namespace

// Every entry shares one getter template, parameterised on the value type and its reader; the
// names listed here are the attribute names seen from Python.
PyGetSetDef* ClassTraits<ClauseInfoValue>::attributes() {
  // CPython keeps pointers into this table for the life of the type.
  static PyGetSetDef table[] = {
      read_only<ClauseInfoValue, info_clause_id>("clause_id"),
      read_only<ClauseInfoValue, info_clause_string>("clause_string"),
      read_only<ClauseInfoValue, info_num_literals>("num_literals"),
      read_only<ClauseInfoValue, info_literal_strings>("literal_strings"),
      read_only<ClauseInfoValue, info_is_unit>("is_unit"),
      read_only<ClauseInfoValue, info_is_horn>("is_horn"),
      read_only<ClauseInfoValue, info_is_equality>("is_equality"),
      read_only<ClauseInfoValue, info_weight>("weight"),
      read_only<ClauseInfoValue, info_variables>("variables"),
      read_only<ClauseInfoValue, info_age>("age"),
      read_only<ClauseInfoValue, info_role>("role"),
      read_only<ClauseInfoValue, info_is_goal>("is_goal"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  return table;
}

// Three read-only attributes, each built by the same read_only template as ClauseInfo's.
PyGetSetDef* ClassTraits<InferenceResultValue>::attributes() {
  static PyGetSetDef table[] = {
      read_only<InferenceResultValue, result_clause_string>("clause_string"),
      read_only<InferenceResultValue, result_parent_ids>("parent_ids"),
      read_only<InferenceResultValue, result_rule_name>("rule_name"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  return table;
}

// The attribute names match the fields of ProofStepValue that run_saturation fills for each
// recorded step.
PyGetSetDef* ClassTraits<ProofStepValue>::attributes() {
  static PyGetSetDef table[] = {
      read_only<ProofStepValue, step_clause_id>("clause_id"),
      read_only<ProofStepValue, step_clause_string>("clause_string"),
      read_only<ProofStepValue, step_parent_ids>("parent_ids"),
      read_only<ProofStepValue, step_rule_name>("rule_name"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  return table;
}

// Two attributes, clause_idx and label, both read-only like those of the other value classes.
PyGetSetDef* ClassTraits<TrainingExampleValue>::attributes() {
  static PyGetSetDef table[] = {
      read_only<TrainingExampleValue, example_clause_idx>("clause_idx"),
      read_only<TrainingExampleValue, example_label>("label"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  return table;
}

// These are methods rather than attributes, so Python calls them with no arguments. The text
// before each "--" line is the signature Python shows for the method. The three array methods read
// through edge_index_array, node_feature_array and node_type_array; the other four return plain
// values.
PyMethodDef* ClassTraits<ClauseGraph>::methods() {
  static PyMethodDef table[] = {
      noargs_method<graph_method<edge_index_array>>(
          "edge_indices", "edge_indices($self)\n--\n\nGet edge indices as numpy array (2, num_edges)"),
      noargs_method<graph_method<node_feature_array>>(
          "node_features", "node_features($self)\n--\n\nGet node features as numpy array (num_nodes, feature_dim)"),
      noargs_method<graph_method<node_type_array>>(
          "node_types", "node_types($self)\n--\n\nGet node types as numpy array (num_nodes,)"),
      noargs_method<graph_method<graph_num_nodes>>("num_nodes", "num_nodes($self)\n--\n\nNumber of nodes"),
      noargs_method<graph_method<graph_num_edges>>("num_edges", "num_edges($self)\n--\n\nNumber of edges"),
      noargs_method<graph_method<graph_feature_dim>>("feature_dim", "feature_dim($self)\n--\n\nFeature dimension"),
      noargs_method<graph_method<graph_node_names>>("node_names",
                                                     "node_names($self)\n--\n\nGet node names for debugging"),
      {nullptr, nullptr, 0, nullptr},
  };
  // The pointer stays valid for the life of the process because the table is static.
  return table;
}

}  // namespace kestrimund::python
