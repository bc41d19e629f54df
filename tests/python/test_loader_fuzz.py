"""Random and mutated TPTP text never crashes the loader: every input either
loads or fails with a ValueError, and a failed load leaves the store as it
was."""
import hypothesis.strategies as st
import pytest
from hypothesis import HealthCheck, given, settings

import kestrimund

SEEDS = [
    "cnf(a, axiom, p(X) | ~q(f(X, b))).",
    "cnf(b, negated_conjecture, ~'quoted name'(Y) | X = f(g(a))).",
    "fof(c, axiom, ![X]: (p(X) => ?[Y]: (q(X, Y) & ~r(Y)))).",
    "fof(d, conjecture, (a <=> (b <~> c)) | ~(X != Y)).",
    "fof(e, axiom, ![X, Y]: (f(X) = f(Y) => X = Y)).",
    "cnf(f, axiom, $true | ~$false | \"distinct\" = \"other\").",
    "% a comment\ninclude('Axioms/none.ax').\n",
]

# Pieces that shift parsing the most: brackets, quotes, connectives.
TOKENS = ["(", ")", "[", "]", "'", '"', ",", ".", "|", "&", "~", "=", "!=", "=>", "<=>", "<~>", "![X]:", "?[Y]:",
          "cnf(", "fof(", "include(", "axiom", "conjecture", "X", "a", "f(", "$true", "$false", "%", "\n", " ",
          "\u22a5", "\u00e9", "\x00"]


@st.composite
def mutated_problem(draw):
    text = "\n".join(draw(st.lists(st.sampled_from(SEEDS), min_size=1, max_size=4)))
    for _ in range(draw(st.integers(0, 6))):
        position = draw(st.integers(0, len(text)))
        action = draw(st.sampled_from(["insert", "delete", "truncate", "duplicate"]))
        if action == "insert":
            text = text[:position] + draw(st.sampled_from(TOKENS)) + text[position:]
        elif action == "delete":
            end = min(len(text), position + draw(st.integers(1, 8)))
            text = text[:position] + text[end:]
        elif action == "truncate":
            text = text[:position]
        else:
            end = min(len(text), position + draw(st.integers(1, 20)))
            text = text[:end] + text[position:]
    return text


def check_loads_or_fails_cleanly(text):
    state = kestrimund.ProofState()
    state.add_clauses_from_tptp("cnf(keep, axiom, p(a)).")
    before = state.num_clauses()
    try:
        ids = state.add_clauses_from_tptp(text, timeout=5.0)
    except ValueError:
        assert state.num_clauses() == before
    else:
        assert state.num_clauses() == before + len(ids)


@settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(mutated_problem())
def test_mutated_problems(text):
    check_loads_or_fails_cleanly(text)


@settings(max_examples=200, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.lists(st.sampled_from(TOKENS), max_size=60).map("".join))
def test_token_soup(text):
    check_loads_or_fails_cleanly(text)


# Terms nest at most 10,000 deep: the failure points at the first term past
# that, and the store stays as it was.
def test_deep_nesting_fails_cleanly():
    depth, bound = 200_000, 10_000
    deep = "cnf(d, axiom, p(" + "f(" * depth + "a" + ")" * depth + ")."
    past_bound = "f(" * (depth - bound) + "a" + ")" * depth + ")."
    state = kestrimund.ProofState()
    assert state.add_clauses_from_tptp("cnf(keep, axiom, p(a)).") == [0]
    before = (state.all_clause_ids(), state.num_unprocessed(), state.get_statistics(), state.clause_to_string(0))
    with pytest.raises(ValueError) as raised:
        state.add_clauses_from_tptp(deep)
    assert str(raised.value) == ('Parse error: Parse error in CNF: Error(Error { input: "' + past_bound
                       + '", code: TooLarge })\nStatement: ' + deep)
    assert (state.all_clause_ids(), state.num_unprocessed(), state.get_statistics(),
            state.clause_to_string(0)) == before
    assert state.add_clauses_from_tptp("cnf(next, axiom, q).") == [1]
