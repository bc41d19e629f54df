import os
import pathlib
import sys

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("KESTRIMUND_BUILD_DIR", REPO / "build" / "release"))
sys.path.insert(0, str(BUILD_DIR / "python"))

# Small problems shared by the tests.

# Refutable by one resolution step: p(a), ~p(X) | q, ~q.
SIMPLE_PROOF = """\
cnf(p_a, axiom, p(a)).
cnf(p_implies_q, axiom, ~p(X) | q).
cnf(goal, negated_conjecture, ~q).
"""

# Satisfiable and finite: nothing new can be derived for long.
SATURATES = """\
cnf(one, axiom, p(a)).
cnf(two, axiom, ~q(b)).
"""

# A group in which every element squares to the identity is commutative.
GROUP = (REPO / "examples" / "problems" / "group_commutative.p").read_text(encoding="utf-8") if (
    REPO / "examples" / "problems" / "group_commutative.p"
).exists() else None

# Grows without bound: every iteration derives a longer clause.
INFINITE = """\
cnf(zero, axiom, nat(zero)).
cnf(succ, axiom, ~nat(X) | nat(s(X))).
cnf(goal, negated_conjecture, ~nat(c)).
"""


@pytest.fixture
def kestrimund():
    import kestrimund as module

    return module


@pytest.fixture
def state(kestrimund):
    return kestrimund.ProofState()


def loaded(kestrimund, text):
    store = kestrimund.ProofState()
    store.add_clauses_from_tptp(text)
    return store
