"""What the Python benchmarks share: the module from the build tree and the
group axioms with a goal that does not follow (runs go on until a limit)."""
import os
import pathlib
import sys

REPO = pathlib.Path(__file__).resolve().parents[1]
BUILD_DIR = pathlib.Path(os.environ.get("KESTRIMUND_BUILD_DIR", REPO / "build" / "release"))
sys.path.insert(0, str(BUILD_DIR / "python"))

import kestrimund  # noqa: E402,F401

GROUP_WITHOUT_PROOF = """\
cnf(left_identity, axiom, mult(e, X) = X).
cnf(left_inverse, axiom, mult(inv(X), X) = e).
cnf(associativity, axiom, mult(mult(X, Y), Z) = mult(X, mult(Y, Z))).
cnf(goal, negated_conjecture, mult(a, b) != mult(b, a)).
"""
