import subprocess
import sys

import pytest

from conftest import BUILD_DIR, SIMPLE_PROOF, loaded

numpy = pytest.importorskip("numpy")

# p(X,f(a)) | ~q(b) as the second of three input clauses.
THREE_CLAUSES = """\
cnf(first, axiom, r(c)).
cnf(example, axiom, p(X,f(a)) | ~q(b)).
cnf(goal, negated_conjecture, ~r(X) | X = c).
"""

EXAMPLE_NAMES = ["clause_root", "literal", "p", "X", "f", "a", "literal", "q", "b"]
EXAMPLE_TYPES = [0, 1, 2, 4, 3, 5, 1, 2, 5]
EXAMPLE_EDGES = [[0, 1, 2, 2, 4, 0, 6, 7], [1, 2, 3, 4, 5, 6, 7, 8]]
EXAMPLE_FEATURES = [
    [0, 0, 0, 0, 0, 0, 0, 0],  # an input clause: age 0, role axiom
    [1, 0, 0, 1, 0, 0, 1, 0],
    [2, 2, 0, 2, 0, 0, 0, 0],
    [4, 0, 0, 3, 0, 0, 0, 0],
    [3, 1, 1, 3, 0, 0, 0, 0],
    [5, 0, 0, 4, 0, 0, 0, 0],
    [1, 0, 0, 1, 0, 0, 0, 0],
    [2, 1, 0, 2, 0, 0, 0, 0],
    [5, 0, 0, 3, 0, 0, 0, 0],
]


def assert_graphs_equal(left, right):
    assert left.node_names() == right.node_names()
    assert numpy.array_equal(left.edge_indices(), right.edge_indices())
    assert numpy.array_equal(left.node_features(), right.node_features())
    assert numpy.array_equal(left.node_types(), right.node_types())


def test_example_clause_arrays(kestrimund):
    graph = loaded(kestrimund, THREE_CLAUSES).clause_to_graph(1)
    assert (graph.num_nodes(), graph.num_edges(), graph.feature_dim()) == (9, 8, 8)
    assert graph.node_names() == EXAMPLE_NAMES
    arrays = [
        (graph.edge_indices(), numpy.int64, (2, 8), EXAMPLE_EDGES),
        (graph.node_features(), numpy.float32, (9, 8), EXAMPLE_FEATURES),
        (graph.node_types(), numpy.uint8, (9,), EXAMPLE_TYPES),
    ]
    for array, dtype, shape, values in arrays:
        assert type(array) is numpy.ndarray
        assert (array.dtype, array.shape) == (numpy.dtype(dtype), shape)
        assert array.flags.c_contiguous and array.flags.owndata and array.flags.writeable
        assert array.base is None
        assert array.tolist() == values


def test_roles_and_equality_in_features(kestrimund):
    store = loaded(kestrimund, THREE_CLAUSES)
    features = store.clause_to_graph(2).node_features()
    names = store.clause_to_graph(2).node_names()
    assert features[0, 5] == 3  # negated_conjecture
    equality = names.index("=")
    assert features[equality].tolist() == [2, 2, 0, 2, 0, 0, 0, 1]
    assert features[equality - 1, 6] == 1  # positive literal


def test_arrays_are_fresh_copies(kestrimund):
    graph = loaded(kestrimund, THREE_CLAUSES).clause_to_graph(1)
    for method in ["edge_indices", "node_features", "node_types"]:
        first = getattr(graph, method)()
        first.fill(77)
        second = getattr(graph, method)()
        assert second is not first
        assert not numpy.shares_memory(first, second)
    assert graph.edge_indices().tolist() == EXAMPLE_EDGES
    assert graph.node_features().tolist() == EXAMPLE_FEATURES
    assert graph.node_types().tolist() == EXAMPLE_TYPES


def test_graph_outlives_its_store(kestrimund):
    store = loaded(kestrimund, THREE_CLAUSES)
    graph = store.clause_to_graph(1)
    store.run_saturation(max_iterations=3)
    del store
    assert graph.node_names() == EXAMPLE_NAMES
    assert graph.node_features().tolist() == EXAMPLE_FEATURES


def proved(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF)
    assert store.run_saturation()[0]
    return store


def test_empty_clause_graph(kestrimund):
    store = proved(kestrimund)
    graph = store.clause_to_graph(store.num_clauses() - 1)
    assert (graph.num_nodes(), graph.num_edges(), graph.feature_dim()) == (1, 0, 8)
    assert graph.edge_indices().shape == (2, 0) and graph.edge_indices().dtype == numpy.int64
    assert graph.node_features().shape == (1, 8)
    assert graph.node_types().tolist() == [0]
    assert graph.node_names() == ["clause_root"]


def age_feature(graph):
    return graph.node_features()[0, 4]


def expected_age(age, max_age):
    if max_age == 0:
        return numpy.float32(0)
    return min(numpy.float32(age) / numpy.float32(max_age), numpy.float32(1))


@pytest.mark.parametrize("max_age", [0, 1, 2, 3, 7, 2**64 - 1])
def test_age_feature_with_context(kestrimund, max_age):
    store = proved(kestrimund)
    for clause_id in store.all_clause_ids():
        age = store.get_clause_info(clause_id).age
        graph = store.clause_to_graph_with_context(clause_id, max_age)
        assert age_feature(graph) == expected_age(age, max_age)
    derived = store.num_clauses() - 1
    assert store.get_clause_info(derived).age >= 1  # the table above covers a non-zero age
    assert store.clause_to_graph(derived).node_features()[0, 5] == 4  # role derived


def test_store_size_normalises_the_age(kestrimund):
    store = proved(kestrimund)
    size = store.num_clauses()
    ids = store.all_clause_ids()
    batch = store.clauses_to_graphs(ids)
    for clause_id, graph in zip(ids, batch):
        age = store.get_clause_info(clause_id).age
        assert age_feature(store.clause_to_graph(clause_id)) == expected_age(age, size)
        assert_graphs_equal(graph, store.clause_to_graph_with_context(clause_id, size))


def test_batch_keeps_order_and_repeats(kestrimund):
    store = loaded(kestrimund, THREE_CLAUSES)
    batch = store.clauses_to_graphs([1, 0, 1])
    assert [type(g) for g in batch] == [kestrimund.ClauseGraphData] * 3
    assert batch[0] is not batch[2]
    assert_graphs_equal(batch[0], batch[2])
    assert batch[1].node_names() == ["clause_root", "literal", "r", "c"]
    assert store.clauses_to_graphs([]) == []
    assert kestrimund.ProofState().clauses_to_graphs([]) == []


class IdSequence:
    """A sequence by the protocol only: __len__ and __getitem__."""

    def __init__(self, *ids):
        self.ids = ids

    def __len__(self):
        return len(self.ids)

    def __getitem__(self, index):
        return self.ids[index]


class OverclaimingSequence(IdSequence):
    """Claims far more items than it yields: only the items count."""

    def __len__(self):
        return 2**62

    def __iter__(self):
        return iter(self.ids)


@pytest.mark.parametrize(
    "ids",
    [
        [0, 2],
        (0, 2),
        range(0, 3, 2),
        IdSequence(0, 2),
        OverclaimingSequence(0, 2),
        [numpy.int64(0), numpy.uint8(2)],
        numpy.array([0, 2]),
        numpy.array([0, 2], dtype=numpy.uint8),
        numpy.array([0, 1, 2], dtype=numpy.int32)[::2],
    ],
    ids=["list", "tuple", "range", "protocol", "overclaiming", "numpy-scalars", "int64-array", "uint8-array", "strided-array"],
)
def test_clause_ids_accepted(kestrimund, ids):
    store = loaded(kestrimund, THREE_CLAUSES)
    batch = store.clauses_to_graphs(ids)
    assert len(batch) == 2
    for graph, clause_id in zip(batch, [0, 2]):
        assert_graphs_equal(graph, store.clause_to_graph(clause_id))


@pytest.mark.parametrize(
    "ids,error,message",
    [
        ("02", TypeError, "argument 'clause_ids': a str is not a sequence of clause ids"),
        ({0, 2}, TypeError, "argument 'clause_ids': 'set' object cannot be converted to 'Sequence'"),
        ((i for i in [0]), TypeError, "argument 'clause_ids': 'generator' object cannot be converted to 'Sequence'"),
        (0, TypeError, "argument 'clause_ids': 'int' object cannot be converted to 'Sequence'"),
        (None, TypeError, "argument 'clause_ids': 'NoneType' object cannot be converted to 'Sequence'"),
        ([0, "1"], TypeError, "argument 'clause_ids': 'str' object cannot be interpreted as an integer"),
        ([0, 1.0], TypeError, "argument 'clause_ids': 'float' object cannot be interpreted as an integer"),
        (numpy.array([0.0]), TypeError,
         "argument 'clause_ids': 'numpy.float64' object cannot be interpreted as an integer"),
        ([0, -1], OverflowError, "can't convert negative int to unsigned"),
        (numpy.array([-1]), OverflowError, "can't convert negative int to unsigned"),
        ([2**64], OverflowError, "int too big to convert"),
        # Every id is converted before any graph is built.
        ([99, -1], OverflowError, "can't convert negative int to unsigned"),
        ([0, 99], ValueError, "Invalid clause ID: 99"),
        ([0, 98, 99], ValueError, "Invalid clause ID: 98"),
    ],
)
def test_clause_ids_rejected(kestrimund, ids, error, message):
    store = loaded(kestrimund, THREE_CLAUSES)
    with pytest.raises(error) as raised:
        store.clauses_to_graphs(ids)
    assert type(raised.value) is error and str(raised.value) == message


@pytest.mark.parametrize(
    "method,args,error,message",
    [
        ("clause_to_graph", (3,), ValueError, "Invalid clause ID: 3"),
        ("clause_to_graph", (-1,), OverflowError, "can't convert negative int to unsigned"),
        ("clause_to_graph", (1.0,), TypeError, "argument 'clause_id': 'float' object cannot be interpreted as an integer"),
        ("clause_to_graph_with_context", (3, 0), ValueError, "Invalid clause ID: 3"),
        ("clause_to_graph_with_context", (3, -1), OverflowError, "can't convert negative int to unsigned"),
        ("clause_to_graph_with_context", (0, "5"), TypeError,
         "argument 'max_age': 'str' object cannot be interpreted as an integer"),
        ("clause_to_graph_with_context", ("0", "5"), TypeError,
         "argument 'clause_id': 'str' object cannot be interpreted as an integer"),
        ("clause_to_graph_with_context", (0, 2**64), OverflowError, "int too big to convert"),
    ],
)
def test_single_graph_errors(kestrimund, method, args, error, message):
    store = loaded(kestrimund, THREE_CLAUSES)
    with pytest.raises(error) as raised:
        getattr(store, method)(*args)
    assert type(raised.value) is error and str(raised.value) == message


def test_empty_store_has_no_ids(kestrimund):
    with pytest.raises(ValueError, match="^Invalid clause ID: 0$"):
        kestrimund.ProofState().clause_to_graph(0)


def test_keyword_arguments(kestrimund):
    store = loaded(kestrimund, THREE_CLAUSES)
    assert_graphs_equal(store.clause_to_graph(clause_id=1), store.clause_to_graph_with_context(max_age=3, clause_id=1))
    assert len(store.clauses_to_graphs(clause_ids=[1])) == 1


def test_sequence_that_changes_the_store_is_refused(kestrimund):
    store = loaded(kestrimund, THREE_CLAUSES)

    class Meddling(IdSequence):
        def __getitem__(self, index):
            store.add_clauses_from_tptp("cnf(x, axiom, s(a)).")
            return super().__getitem__(index)

    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        store.clauses_to_graphs(Meddling(0))
    assert store.num_clauses() == 3


NUMPY_BLOCKED = """
import sys
sys.path.insert(0, {build!r})
sys.modules["numpy"] = None  # makes every import of NumPy fail
import kestrimund
store = kestrimund.ProofState()
store.add_clauses_from_tptp("cnf(a, axiom, p(a)).")
graph = store.clause_to_graph(0)
assert "numpy" not in [name for name, module in sys.modules.items() if module is not None]
assert (graph.num_nodes(), graph.num_edges(), graph.feature_dim()) == (4, 3, 8)
assert graph.node_names() == ["clause_root", "literal", "p", "a"]
for method in ["edge_indices", "node_features", "node_types"]:
    try:
        getattr(graph, method)()
    except Exception as error:
        raise SystemExit("caught as Exception: %r" % (error,))
    except BaseException as error:
        assert type(error).__bases__ == (BaseException,), type(error).__bases__
        assert error.args == ("Failed to access NumPy array API capsule",), error.args
    else:
        raise SystemExit(method + " made an array without NumPy")
# NumPy that becomes importable later is picked up by the next call.
del sys.modules["numpy"]
assert graph.node_types().tolist() == [0, 1, 2, 5]
print("ok")
"""


def test_arrays_without_numpy_raise_the_internal_error():
    result = subprocess.run(
        [sys.executable, "-c", NUMPY_BLOCKED.format(build=str(BUILD_DIR / "python"))],
        capture_output=True, text=True, timeout=120,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "ok"
    assert "Failed to access NumPy array API capsule" in result.stderr  # the short failure report


NUMPY_UNTOUCHED = """
import sys
sys.path.insert(0, {build!r})
import kestrimund
store = kestrimund.ProofState()
store.add_clauses_from_tptp("cnf(a, axiom, p(a)).")
graphs = store.clauses_to_graphs([0, 0])
graphs[0].node_names(), graphs[0].num_nodes(), graphs[0].feature_dim()
assert "numpy" not in sys.modules, "imported early"
graphs[1].node_features()
assert "numpy" in sys.modules
print("ok")
"""


def test_numpy_is_imported_on_first_array():
    result = subprocess.run(
        [sys.executable, "-c", NUMPY_UNTOUCHED.format(build=str(BUILD_DIR / "python"))],
        capture_output=True, text=True, timeout=120,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "ok"
