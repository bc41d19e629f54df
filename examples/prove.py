#!/usr/bin/env python3
"""Proves a TPTP problem with kestrimund and prints the proof.

    python3 examples/prove.py [problem.p]

Without an argument it proves the bundled group theory problem
examples/problems/group_commutative.p. The module is looked up in
$KESTRIMUND_BUILD_DIR/python (default build/release/python) before the
installed packages.
"""
import json
import os
import pathlib
import sys

REPO = pathlib.Path(__file__).resolve().parents[1]
BUILD_DIR = pathlib.Path(os.environ.get("KESTRIMUND_BUILD_DIR", REPO / "build" / "release"))
sys.path.insert(0, str(BUILD_DIR / "python"))

import kestrimund  # noqa: E402


def main() -> int:
    problem = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else REPO / "examples" / "problems" / "group_commutative.p"
    state = kestrimund.ProofState()
    try:
        ids = state.add_clauses_from_tptp(problem.read_text(encoding="utf-8"), include_dir=str(problem.parent),
                                          timeout=30.0)
    except ValueError as error:
        print(f"{problem.name}: {error}", file=sys.stderr)
        return 2
    print(f"problem: {problem.name} ({len(ids)} input clauses)")
    proof_found, status, profile_json, _trace_json = state.run_saturation(timeout=60.0, enable_profiling=True)
    print(f"status: {status}")
    print(f"clauses: {state.num_clauses()}")
    if proof_found:
        print("proof:")
        for step in state.get_all_steps():  # after a proof: its clauses in id order
            parents = ", ".join(str(p) for p in step.parent_ids)
            print(f"  {step.clause_id:>5}  {step.clause_string}   [{step.rule_name}{': ' + parents if parents else ''}]")
    profile = json.loads(profile_json)
    print("profile:")
    for key in ("iterations", "clauses_generated", "clauses_added", "clauses_subsumed_forward",
                "clauses_demodulated_forward", "total_time"):
        if key in profile:
            print(f"  {key}: {profile[key]}")
    return 0 if proof_found else 1


if __name__ == "__main__":
    sys.exit(main())
