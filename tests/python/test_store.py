import pytest

from conftest import SIMPLE_PROOF, loaded


def test_new_store_is_empty(state):
    assert (state.num_clauses(), state.num_processed(), state.num_unprocessed()) == (0, 0, 0)
    assert state.contains_empty_clause() is False
    assert state.all_clause_ids() == []
    assert state.get_all_steps() == []
    assert state.get_statistics() == {"total": 0, "processed": 0, "unprocessed": 0, "empty_clauses": 0,
                                      "unit_clauses": 0}
    with pytest.raises(ValueError, match=r"^Invalid clause ID: 0$"):
        state.clause_to_string(0)


def test_loading_appends_and_queues(state):
    assert state.add_clauses_from_tptp(SIMPLE_PROOF) == [0, 1, 2]
    assert state.add_clauses_from_tptp("cnf(r, axiom, r(b)).\ncnf(s, hypothesis, s).\n") == [3, 4]
    assert state.add_clauses_from_tptp(SIMPLE_PROOF) == [5, 6, 7]  # nothing deduplicated
    assert [state.select_given_clause() for _ in range(8)] == list(range(8))
    assert state.clause_to_string(5) == state.clause_to_string(0) == "p(a)"
    assert state.get_all_steps() == []
    assert state.get_clause_parents(0) == ([], "input")


def test_loading_only_comments_adds_nothing(state):
    assert state.add_clauses_from_tptp("% nothing here\n") == []
    assert state.num_clauses() == 0


CHAIN_OF_EQUIVALENCES = "fof(chain, axiom, " + " <=> ".join(f"p{i}" for i in range(28)) + ").\n"


@pytest.mark.parametrize(
    "content,kwargs,error,message",
    [
        ("cnf(a, axiom, p(a)).\ncnf(b, axiom, p(.\n", {}, ValueError, "Parse error: "),
        ("include('missing.p').\n", {}, ValueError, "Parse error: "),
        ("cnf(a, axiom, p(a)).\n", {"timeout": 0.0}, ValueError, "Parse error: Parsing timed out"),
        ("cnf(a, axiom, p(a)).\n", {"timeout": -1.0}, BaseException,
         "cannot convert float seconds to Duration: value is negative"),
        ("cnf(a, axiom, p(a)).\n", {"timeout": float("nan")}, BaseException,
         "cannot convert float seconds to Duration: value is either too big or NaN"),
        ("cnf(a, axiom, p(a)).\n", {"timeout": 2.0**64}, BaseException,
         "cannot convert float seconds to Duration: value is either too big or NaN"),
        ("cnf(a, axiom, p(a)).\n", {"timeout": 1e12}, BaseException, "overflow when adding duration to instant"),
        ("cnf(a, axiom, p(a)).\n", {"timeout": 10**400}, OverflowError, "int too large to convert to float"),
        # 300 bytes whose clause form is beyond any memory; refused before it is built.
        (CHAIN_OF_EQUIVALENCES, {"timeout": 3.0}, ValueError,
         "Parse error: CNF conversion too large (over 10000000 literals)"),
        (b"cnf(a, axiom, p(a)).\n", {}, TypeError, "argument 'content': "),
        ("cnf(a, axiom, p(a)).\n", {"include_dir": 3}, TypeError, "argument 'include_dir': "),
    ],
)
def test_loading_errors_leave_store_unchanged(kestrimund, content, kwargs, error, message):
    store = loaded(kestrimund, SIMPLE_PROOF)
    with pytest.raises(error) as raised:
        store.add_clauses_from_tptp(content, **kwargs)
    assert str(raised.value).startswith(message)
    if error is BaseException:
        assert not isinstance(raised.value, Exception)
    assert store.num_clauses() == 3 and store.num_unprocessed() == 3


@pytest.mark.parametrize(
    "content,whole_text",
    [
        ("include('nowhere\0junk').\n", "Include file 'nowhere\0junk' not found"),
        ("cnf(a, axiom, p(\0junk)).\n", "Statement: cnf(a, axiom, p(\0junk))."),
        ("cnf(a, axiom, 'p\0q'(X) | $false(\0)).\n", "Statement: cnf(a, axiom, 'p\0q'(X) | $false(\0))."),
    ],
    ids=["include-name", "statement", "quoted-name"],
)
def test_error_messages_keep_text_after_nul(state, content, whole_text):
    with pytest.raises(ValueError) as raised:
        state.add_clauses_from_tptp(content)
    assert whole_text in str(raised.value)


def test_include_dir(tmp_path, state):
    (tmp_path / "axioms.p").write_text("cnf(inc, axiom, r(c)).\n")
    assert state.add_clauses_from_tptp("include('axioms.p').\ncnf(g, negated_conjecture, ~r(c)).\n",
                                       include_dir=str(tmp_path), timeout=30) == [0, 1]
    assert state.clause_to_string(0) == "r(c)"


# The loader orients equalities: f(Y,X) = X and ~b = a are stored.
CLAUSES = """\
cnf(c0, axiom, ~p(X) | X = f(Y, X)).
cnf(c1, negated_conjecture, ~a = b).
cnf(c2, axiom, p(X) | q(X)).
cnf(c3, hypothesis, r).
"""


@pytest.mark.parametrize(
    "clause_id,expected",
    [
        (0, dict(clause_string="~p(X) ∨ f(Y,X) = X", num_literals=2, literal_strings=["~p(X)", "f(Y,X) = X"],
                 is_unit=False, is_horn=True, is_equality=True, weight=7, age=0, role="axiom", is_goal=False)),
        (1, dict(clause_string="~b = a", num_literals=1, literal_strings=["~b = a"], is_unit=True, is_horn=True,
                 is_equality=True, weight=3, age=0, role="negated_conjecture", is_goal=True)),
        (2, dict(clause_string="p(X) ∨ q(X)", num_literals=2, literal_strings=["p(X)", "q(X)"], is_unit=False,
                 is_horn=False, is_equality=False, weight=4, age=0, role="axiom", is_goal=False)),
        (3, dict(clause_string="r()", num_literals=1, literal_strings=["r()"], is_unit=True, is_horn=True,
                 is_equality=False, weight=1, age=0, role="hypothesis", is_goal=False)),
    ],
)
def test_clause_info(kestrimund, clause_id, expected):
    store = loaded(kestrimund, CLAUSES)
    info = store.get_clause_info(clause_id)
    assert info.clause_id == clause_id
    for name, value in expected.items():
        assert getattr(info, name) == value, name
    assert store.clause_to_string(clause_id) == expected["clause_string"]
    assert store.get_literals_as_strings(clause_id) == expected["literal_strings"]


def test_clause_info_variables_in_order_of_first_occurrence(kestrimund):
    # More variables than the first scan holds, repeated across literals.
    forward = [f"X{i}" for i in range(40)]
    text = f"cnf(wide, axiom, p({','.join(reversed(forward))}) | ~q(X0, Y, f(X39, Z), X7)).\n"
    info = loaded(kestrimund, text).get_clause_info(0)
    assert info.variables == list(reversed(forward)) + ["Y", "Z"]


def test_clause_info_variables_and_read_only_attributes(kestrimund):
    store = loaded(kestrimund, CLAUSES)
    info = store.get_clause_info(0)
    assert sorted(info.variables) == ["X", "Y"]
    with pytest.raises(AttributeError):
        info.clause_id = 5
    with pytest.raises(AttributeError):
        del info.role
    info.literal_strings.append("extra")
    assert info.literal_strings == ["~p(X)", "f(Y,X) = X"]


def test_clause_queries_reject_ids_past_the_end(kestrimund):
    store = loaded(kestrimund, CLAUSES)
    for method in ("clause_to_string", "get_clause_info", "get_literals_as_strings", "generate_inferences"):
        with pytest.raises(ValueError, match=r"^Invalid clause ID: 4$"):
            getattr(store, method)(4)
    assert store.get_clause_parents(10**12) == ([], "input")


def test_statistics_and_ids(kestrimund):
    store = loaded(kestrimund, CLAUSES)
    store.select_given_clause()
    store.process_clause(99)
    assert store.all_clause_ids() == [0, 1, 2, 3]
    assert store.get_statistics() == {"total": 4, "processed": 1, "unprocessed": 3, "empty_clauses": 0,
                                      "unit_clauses": 2}
