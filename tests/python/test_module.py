import subprocess
import sys

import pytest

CLASSES = ["ProofState", "ClauseInfo", "InferenceResult", "ProofStep", "ClauseGraphData", "TrainingExample"]

CLASS_DOCS = {
    "ProofState": "Python-accessible proof state",
    "ClauseInfo": "Information about a clause (lightweight)",
    "InferenceResult": "Result of an inference",
    "ProofStep": "Single step in proof trace",
    "ClauseGraphData": "Graph representation of a clause (Python-accessible)",
    "TrainingExample": "Training example for ML",
}


def test_module_doc_and_all(kestrimund):
    assert kestrimund.__doc__ == "Python module definition"
    assert kestrimund.__all__ == CLASSES
    for name in CLASSES:
        assert isinstance(getattr(kestrimund, name), type)


def test_reimport_gives_same_module(kestrimund):
    del sys.modules["kestrimund"]
    import kestrimund as again

    assert again is kestrimund
    sys.modules["kestrimund"] = kestrimund


@pytest.mark.parametrize("name", CLASSES)
def test_class_docs(kestrimund, name):
    assert getattr(kestrimund, name).__doc__ == CLASS_DOCS[name]


@pytest.mark.parametrize("name", CLASSES)
def test_classes_cannot_be_subclassed(kestrimund, name):
    with pytest.raises(TypeError):
        type("Sub", (getattr(kestrimund, name),), {})


@pytest.mark.parametrize("name", CLASSES[1:])
def test_only_proof_state_has_a_constructor(kestrimund, name):
    with pytest.raises(TypeError, match=f"^No constructor defined for {name}$"):
        getattr(kestrimund, name)()


def test_proof_state_constructor(kestrimund):
    assert kestrimund.ProofState.__text_signature__ == "()"
    with pytest.raises(TypeError):
        kestrimund.ProofState(1)
    with pytest.raises(TypeError):
        kestrimund.ProofState(x=1)


def test_objects_have_no_dict_or_weakref(kestrimund, state):
    import weakref

    with pytest.raises(AttributeError):
        state.anything = 1
    with pytest.raises(TypeError):
        weakref.ref(state)


EXPECTED_METHODS = [
    ("add_clauses_from_tptp", "($self, content, include_dir=None, timeout=None)"),
    ("num_clauses", "($self)"),
    ("num_processed", "($self)"),
    ("num_unprocessed", "($self)"),
    ("contains_empty_clause", "($self)"),
    ("clause_to_string", "($self, clause_id)"),
    ("get_clause_info", "($self, clause_id)"),
    ("get_literals_as_strings", "($self, clause_id)"),
    ("get_clause_parents", "($self, clause_id)"),
    ("select_given_clause", "($self, strategy=None)"),
    ("generate_inferences", "($self, given_id)"),
    ("add_inference", "($self, inference)"),
    ("process_clause", "($self, clause_id)"),
    ("set_literal_selection", "($self, strategy)"),
    (
        "run_saturation",
        "($self, timeout=None, max_iterations=None, literal_selection=None, age_weight_ratio=None, encoder=None, "
        "scorer=None, weights_path=None, max_clause_memory_mb=None, use_cuda=None, enable_profiling=None)",
    ),
    ("get_statistics", "($self)"),
    ("get_all_steps", "($self)"),
    ("get_proof_trace", "($self)"),
    ("clause_to_graph", "($self, clause_id)"),
    ("clause_to_graph_with_context", "($self, clause_id, max_age)"),
    ("clauses_to_graphs", "($self, clause_ids)"),
    ("extract_training_examples", "($self)"),
    ("all_clause_ids", "($self)"),
    ("proof_clause_ids", "($self)"),
    ("get_proof_statistics", "($self)"),
    ("extract_structured_trace", "($self, time_seconds)"),
]


@pytest.mark.parametrize("name,signature", EXPECTED_METHODS)
def test_method_signatures(kestrimund, name, signature):
    assert getattr(kestrimund.ProofState, name).__text_signature__ == signature


def test_method_table_order(kestrimund):
    names = [n for n in vars(kestrimund.ProofState) if not n.startswith("__")]
    assert names == [n for n, _ in EXPECTED_METHODS]


@pytest.mark.parametrize(
    "name,first_line",
    [
        ("num_clauses", "Total number of clauses"),
        ("get_proof_trace", "Get proof trace"),
        ("clause_to_graph", "Convert clause to sparse graph representation"),
        ("clause_to_graph_with_context", "Convert clause to sparse graph with specific max_age for normalization"),
        ("clauses_to_graphs", "Convert multiple clauses to batch of graphs"),
        ("add_clauses_from_tptp", "Parse TPTP content and add clauses, return clause IDs"),
        ("run_saturation", "Run full saturation using the saturation engine"),
        ("extract_structured_trace", "Extract training data in structured JSON format (model-independent)"),
    ],
)
def test_method_docs(kestrimund, name, first_line):
    assert getattr(kestrimund.ProofState, name).__doc__.splitlines()[0] == first_line


def test_add_clauses_doc_is_whole(kestrimund):
    assert kestrimund.ProofState.add_clauses_from_tptp.__doc__ == (
        "Parse TPTP content and add clauses, return clause IDs\n"
        "\n"
        "Args:\n"
        "    content: TPTP file content as string\n"
        "    include_dir: Optional directory to search for included files (e.g., TPTP root)\n"
        "    timeout: Optional timeout in seconds for CNF conversion (prevents hangs on complex formulas)"
    )


GRAPH_METHODS = [
    ("edge_indices", "Get edge indices as numpy array (2, num_edges)"),
    ("node_features", "Get node features as numpy array (num_nodes, feature_dim)"),
    ("node_types", "Get node types as numpy array (num_nodes,)"),
    ("num_nodes", "Number of nodes"),
    ("num_edges", "Number of edges"),
    ("feature_dim", "Feature dimension"),
    ("node_names", "Get node names for debugging"),
]


def test_clause_graph_data_methods(kestrimund):
    methods = [n for n in vars(kestrimund.ClauseGraphData) if not n.startswith("__")]
    assert methods == [name for name, _ in GRAPH_METHODS]
    for name, doc in GRAPH_METHODS:
        method = getattr(kestrimund.ClauseGraphData, name)
        assert (method.__text_signature__, method.__doc__) == ("($self)", doc)


def test_internal_error_is_not_an_exception(kestrimund, state):
    caught_by_exception = False
    try:
        try:
            state.add_clauses_from_tptp("", timeout=-1.0)
        except Exception:
            caught_by_exception = True
    except BaseException as error:
        assert type(error).__bases__ == (BaseException,)
        assert error.args == ("cannot convert float seconds to Duration: value is negative",)
    assert not caught_by_exception


def test_import_from_second_interpreter_fails(kestrimund):
    interpreters = pytest.importorskip("_xxsubinterpreters")
    interpreter = interpreters.create()
    try:
        script = "import sys\nsys.path[:0] = %r\ntry:\n    import kestrimund\nexcept ImportError:\n    pass\nelse:\n    raise SystemExit('imported')\n" % (sys.path,)
        interpreters.run_string(interpreter, script)
    finally:
        interpreters.destroy(interpreter)
    assert kestrimund.ProofState().num_clauses() == 0
