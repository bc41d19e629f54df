#!/usr/bin/env python3
"""Smoke test of the module built for another CPython (3.12 on CI), which
may lack pytest and NumPy:

    python3.12 tests/python312_smoke.py BUILD_DIR

imports BUILD_DIR/python/kestrimund, proves a small problem, runs the proof
queries and checks a few behaviours of the C API layer. Exits non-zero with
a message on the first failure.
"""
import json
import pathlib
import sys
import sysconfig

PROBLEM = """\
cnf(p_a, axiom, p(a)).
cnf(p_implies_q, axiom, ~p(X) | q).
cnf(goal, negated_conjecture, ~q).
"""


def check(condition, message):
    if not condition:
        raise SystemExit(f"python312 smoke: {message}")


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: python312_smoke.py BUILD_DIR")
    module_dir = pathlib.Path(sys.argv[1]).resolve() / "python"
    sys.path.insert(0, str(module_dir))
    import kestrimund

    expected = module_dir / ("kestrimund" + sysconfig.get_config_var("EXT_SUFFIX"))
    check(pathlib.Path(kestrimund.__file__) == expected, f"imported {kestrimund.__file__}, not {expected}")

    state = kestrimund.ProofState()
    check(state.add_clauses_from_tptp(PROBLEM) == [0, 1, 2], "loading gave other ids")
    proof_found, status, profile, trace = state.run_saturation(timeout=10.0)
    check(proof_found is True and status == "proof", f"run gave {proof_found}, {status}")
    check(profile is None and isinstance(json.loads(trace), dict), "run gave no trace JSON")
    steps = state.get_all_steps()
    check(steps[-1].rule_name == "Resolution", f"last step is {steps[-1].rule_name}")
    check(set(state.proof_clause_ids()) >= {0, 1, 2}, "proof misses an input clause")
    document = json.loads(state.extract_structured_trace(0.5))
    check(document["proof_found"] is True and len(document["clauses"]) == state.num_clauses(),
          "structured trace disagrees with the store")

    # Behaviours that rest on the C API: conversion errors, final classes,
    # the internal-error class outside Exception.
    try:
        state.run_saturation(timeout="soon")
        check(False, "a string timeout was accepted")
    except TypeError as error:
        check(str(error).startswith("argument 'timeout': "), f"unexpected message {error}")
    try:
        type("Derived", (kestrimund.ProofState,), {})
        check(False, "ProofState could be subclassed")
    except TypeError:
        pass
    try:
        try:
            state.run_saturation(timeout=-1.0)
        except Exception:
            check(False, "the internal error of a negative timeout is an Exception")
    except BaseException as error:
        check(type(error).__bases__ == (BaseException,), f"unexpected internal error {error!r}")
    check(state.num_clauses() == len(document["clauses"]), "a failed run changed the store")

    # Clause graphs: NumPy's C API is reached at run time, whichever NumPy
    # (if any) this interpreter has.
    graph = state.clauses_to_graphs((0,))[0]
    check(graph.node_names() == ["clause_root", "literal", "p", "a"], f"graph names {graph.node_names()}")
    try:
        import numpy
    except ImportError:
        numpy = None
    try:
        types = graph.node_types()
    except Exception as error:
        check(False, f"node_types raised {error!r}")
    except BaseException as error:
        check(numpy is None and error.args == ("Failed to access NumPy array API capsule",),
              f"node_types raised {error!r}")
    else:
        check(numpy is not None and types.dtype == numpy.uint8 and types.tolist() == [0, 1, 2, 5],
              f"node_types gave {types!r}")
    print(f"python312 smoke: ok (Python {sys.version.split()[0]}, {state.num_clauses()} clauses)")


if __name__ == "__main__":
    main()
