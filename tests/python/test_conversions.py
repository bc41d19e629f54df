import pytest

from conftest import SIMPLE_PROOF, loaded


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Floaty:
    def __float__(self):
        return 0.25


ID_METHODS = ["clause_to_string", "get_clause_info", "get_literals_as_strings", "get_clause_parents",
              "process_clause"]


@pytest.mark.parametrize("method", ID_METHODS)
@pytest.mark.parametrize(
    "argument,error,message",
    [
        (1.0, TypeError, "argument 'clause_id': 'float' object cannot be interpreted as an integer"),
        ("0", TypeError, "argument 'clause_id': 'str' object cannot be interpreted as an integer"),
        (None, TypeError, "argument 'clause_id': 'NoneType' object cannot be interpreted as an integer"),
        (-1, OverflowError, "can't convert negative int to unsigned"),
        (2**64, OverflowError, "int too big to convert"),
    ],
)
def test_clause_id_conversion_errors(kestrimund, method, argument, error, message):
    store = loaded(kestrimund, SIMPLE_PROOF)
    with pytest.raises(error) as raised:
        getattr(store, method)(argument)
    assert str(raised.value) == message
    if error is TypeError:
        assert isinstance(raised.value.__cause__, TypeError)
    else:
        assert raised.value.__cause__ is None
    assert store.num_clauses() == 3 and store.num_processed() == 0


@pytest.mark.parametrize("argument", [0, False, Index(0)])
def test_clause_id_accepts_integers_and_index_objects(kestrimund, argument):
    store = loaded(kestrimund, SIMPLE_PROOF)
    assert store.clause_to_string(argument) == "p(a)"


def test_numpy_integers_are_ids(kestrimund):
    numpy = pytest.importorskip("numpy")
    store = loaded(kestrimund, SIMPLE_PROOF)
    assert store.clause_to_string(numpy.uint8(2)) == "~q()"
    assert store.clause_to_string(clause_id=numpy.int64(0)) == "p(a)"


@pytest.mark.parametrize(
    "kwargs,error,message",
    [
        ({"literal_selection": 2**32}, OverflowError, "out of range integral type conversion attempted"),
        ({"literal_selection": -1}, OverflowError, "can't convert negative int to unsigned"),
        ({"use_cuda": 1}, TypeError, "argument 'use_cuda': 'int' object cannot be converted to 'bool'"),
        ({"enable_profiling": 0}, TypeError, "argument 'enable_profiling': 'int' object cannot be converted to 'bool'"),
        ({"timeout": "1"}, TypeError, "argument 'timeout': must be real number, not str"),
        ({"max_iterations": 1.5}, TypeError,
         "argument 'max_iterations': 'float' object cannot be interpreted as an integer"),
        ({"encoder": b"gcn"}, TypeError, "argument 'encoder': 'bytes' object cannot be converted to 'str'"),
        ({"age_weight_ratio": 10**400}, OverflowError, "int too large to convert to float"),
        ({"max_clause_memory_mb": -3}, OverflowError, "can't convert negative int to unsigned"),
    ],
)
def test_run_saturation_conversion_errors(kestrimund, kwargs, error, message):
    store = loaded(kestrimund, SIMPLE_PROOF)
    with pytest.raises(error) as raised:
        store.run_saturation(**kwargs)
    assert str(raised.value) == message
    assert store.num_unprocessed() == 3 and store.get_all_steps() == []


def test_numpy_bool_is_accepted(kestrimund):
    numpy = pytest.importorskip("numpy")
    store = loaded(kestrimund, SIMPLE_PROOF)
    proof_found, status, profile, _ = store.run_saturation(enable_profiling=numpy.bool_(True))
    assert (proof_found, status) == (True, "proof") and profile is not None


@pytest.mark.parametrize(
    "method,args,kwargs,message",
    [
        ("clause_to_string", (), {}, "ProofState.clause_to_string() missing 1 required positional argument: 'clause_id'"),
        ("clause_to_string", (0, 1), {}, "ProofState.clause_to_string() takes 1 positional argument but 2 were given"),
        ("clause_to_string", (), {"id": 0}, "ProofState.clause_to_string() got an unexpected keyword argument 'id'"),
        ("clause_to_string", (0,), {"clause_id": 0},
         "ProofState.clause_to_string() got multiple values for argument 'clause_id'"),
        ("add_clauses_from_tptp", ("", None, None, None), {},
         "ProofState.add_clauses_from_tptp() takes from 1 to 3 positional arguments but 4 were given"),
        ("num_clauses", (1,), {}, "ProofState.num_clauses() takes no arguments (1 given)"),
    ],
)
def test_binding_errors(kestrimund, method, args, kwargs, message):
    store = loaded(kestrimund, SIMPLE_PROOF)
    with pytest.raises(TypeError) as raised:
        getattr(store, method)(*args, **kwargs)
    assert str(raised.value) == message


def test_keyword_arguments_and_none_defaults(kestrimund):
    store = kestrimund.ProofState()
    assert store.add_clauses_from_tptp(content=SIMPLE_PROOF, include_dir=None, timeout=None) == [0, 1, 2]
    assert store.clause_to_string(clause_id=1) == "~p(X) ∨ q()"
    assert store.select_given_clause(strategy=None) == 0


def test_float_argument_accepts_float_conversions(kestrimund):
    store = kestrimund.ProofState()
    assert store.extract_structured_trace(Floaty()).startswith('{"proof_found":false,"time_seconds":0.25,')
    assert store.extract_structured_trace(2).startswith('{"proof_found":false,"time_seconds":2.0,')


def test_inference_argument_must_be_an_inference_result(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF)
    with pytest.raises(TypeError) as raised:
        store.add_inference("p(a)")
    assert str(raised.value) == "argument 'inference': 'str' object cannot be converted to 'InferenceResult'"


def test_method_on_wrong_self_is_a_type_error(kestrimund):
    with pytest.raises(TypeError):
        kestrimund.ProofState.num_clauses(object())


class ReentrantIndex:
    """An id whose conversion calls back into the store it is passed to."""

    def __init__(self, store, call):
        self.store, self.call, self.error = store, call, None

    def __index__(self):
        try:
            self.call(self.store)
        except RuntimeError as error:
            self.error = str(error)
        return 0


class ReentrantFloat:
    def __init__(self, store, call):
        self.store, self.call, self.error = store, call, None

    def __float__(self):
        try:
            self.call(self.store)
        except RuntimeError as error:
            self.error = str(error)
        return 1.0


@pytest.mark.parametrize(
    "outer,make,inner,expected",
    [
        # A reading method holds a shared borrow: writing inside it is refused.
        (lambda s, a: s.clause_to_string(a), ReentrantIndex, lambda s: s.process_clause(0), "Already borrowed"),
        (lambda s, a: s.get_clause_info(a), ReentrantIndex,
         lambda s: s.add_clauses_from_tptp("cnf(x,axiom,r(a))."), "Already borrowed"),
        (lambda s, a: s.extract_structured_trace(a), ReentrantFloat, lambda s: s.select_given_clause(),
         "Already borrowed"),
        # ... while reading inside it is allowed.
        (lambda s, a: s.clause_to_string(a), ReentrantIndex, lambda s: s.num_clauses(), None),
        # A writing method holds the flag alone: even reading is refused.
        (lambda s, a: s.process_clause(a), ReentrantIndex, lambda s: s.num_clauses(), "Already mutably borrowed"),
        (lambda s, a: s.run_saturation(timeout=a), ReentrantFloat, lambda s: s.get_all_steps(),
         "Already mutably borrowed"),
        (lambda s, a: s.add_clauses_from_tptp("", timeout=a), ReentrantFloat, lambda s: s.process_clause(1),
         "Already borrowed"),
        (lambda s, a: s.run_saturation(max_iterations=a), ReentrantIndex, lambda s: s.run_saturation(),
         "Already borrowed"),
    ],
)
def test_borrow_conflicts(kestrimund, outer, make, inner, expected):
    store = loaded(kestrimund, SIMPLE_PROOF)
    argument = make(store, inner)
    outer(store, argument)
    assert argument.error == expected
    # The refused inner call changed nothing; the flag is free again.
    assert store.num_clauses() >= 3
    store.process_clause(2)
    assert store.num_processed() >= 1


def test_refused_inner_call_leaves_store_intact(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF)
    argument = ReentrantIndex(store, lambda s: s.add_clauses_from_tptp("cnf(x,axiom,r(a))."))
    assert store.get_literals_as_strings(argument) == ["p(a)"]
    assert argument.error == "Already borrowed"
    assert store.num_clauses() == 3
    assert store.num_unprocessed() == 3
    assert store.get_all_steps() == []
