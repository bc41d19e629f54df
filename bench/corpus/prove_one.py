#!/usr/bin/env python3
"""Proves one TPTP problem with kestrimund and prints one JSON object.

    prove_one.py PROBLEM [--timeout S] [--memory-mb M] [--include-dir D]
                 [--build-dir B] [--encoder E --scorer S --weights DIR]
                 [--literal-selection N] [--proof]

Meant to run in its own process (run_corpus.py and the soundness test start
it): the address-space limit set here covers the whole process, so a run
that outgrows it ends this process and no other. The time limit covers
loading and saturation together, like E's --cpu-limit covers parsing and
search. With --proof the steps of a proof found are printed too, with the
literal texts and variable names that proof_check.py needs.

Output keys: status ("proof", "saturated", "resource_limit", "load_timeout",
"load_error", "error"), load_seconds, run_seconds, clauses (input clause
count), profile (the profile JSON as an object, or null), peak_rss_kb,
error (text or null), steps (list or null).
"""
import argparse
import json
import os
import pathlib
import resource
import sys
import time

REPO = pathlib.Path(__file__).resolve().parents[2]


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("problem")
    p.add_argument("--timeout", type=float, default=10.0)
    p.add_argument("--memory-mb", type=int, default=0, help="address-space limit of this process; 0: none")
    p.add_argument("--include-dir", default=None, help="default: the problem's directory")
    p.add_argument("--build-dir", default=os.environ.get("KESTRIMUND_BUILD_DIR", str(REPO / "build" / "release")))
    p.add_argument("--encoder", default=None)
    p.add_argument("--scorer", default="mlp")
    p.add_argument("--weights", default=None)
    p.add_argument("--literal-selection", type=int, default=None)
    p.add_argument("--proof", action="store_true", help="print the proof's steps")
    return p.parse_args(argv)


def proof_steps(state):
    steps = []
    for step in state.get_proof_trace():
        info = state.get_clause_info(step.clause_id)
        steps.append({"id": step.clause_id, "rule": step.rule_name, "parents": list(step.parent_ids),
                      "clause": step.clause_string, "literals": list(info.literal_strings),
                      "variables": sorted(info.variables)})
    return steps


def describe(error: Exception) -> str:
    """The error's text, or its kind when it has none (a MemoryError has none)."""
    return (str(error) or type(error).__name__)[:500]


def mapped_bytes() -> int:
    """The process's current address-space size (VmSize)."""
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    return 0


def main(argv):
    args = parse_args(argv)
    sys.path.insert(0, str(pathlib.Path(args.build_dir) / "python"))
    import kestrimund

    # The limit is counted on top of what the import mapped already (libtorch
    # alone maps hundreds of MiB of address space). The prover's clause-memory
    # limit is an estimate of clause storage only: the process holds several
    # times that (terms, indexes, texts, the results handed to Python), so it
    # stays well below the hard limit and a run usually stops by itself with
    # resource_limit.
    clause_memory_mb = None
    if args.memory_mb > 0:
        limit = mapped_bytes() + args.memory_mb * 1024 * 1024
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        clause_memory_mb = max(1, args.memory_mb // 6)

    problem = pathlib.Path(args.problem)
    include_dir = args.include_dir or str(problem.parent)
    out = {"status": "error", "load_seconds": 0.0, "run_seconds": 0.0, "clauses": 0, "profile": None,
           "peak_rss_kb": 0, "error": None, "steps": None}
    start = time.monotonic()
    state = kestrimund.ProofState()
    try:
        ids = state.add_clauses_from_tptp(problem.read_text(encoding="utf-8"), include_dir=include_dir,
                                          timeout=args.timeout)
        out["clauses"] = len(ids)
    except (ValueError, MemoryError) as e:
        out["status"] = "load_timeout" if "timed out" in str(e) else "load_error"
        out["error"] = describe(e)
    out["load_seconds"] = time.monotonic() - start
    if out["error"] is None:
        remaining = max(0.01, args.timeout - out["load_seconds"])
        kwargs = dict(timeout=remaining, enable_profiling=True, max_clause_memory_mb=clause_memory_mb)
        if args.literal_selection is not None:
            kwargs["literal_selection"] = args.literal_selection
        if args.encoder:
            kwargs.update(encoder=args.encoder, scorer=args.scorer, use_cuda=False)
            if args.weights:
                kwargs["weights_path"] = args.weights
        run_start = time.monotonic()
        try:
            proof_found, status, profile_json, _trace = state.run_saturation(**kwargs)
            out["status"] = status
            out["profile"] = json.loads(profile_json) if profile_json else None
            if proof_found and args.proof:
                out["steps"] = proof_steps(state)
        except (ValueError, MemoryError) as e:
            out["status"] = "error"
            out["error"] = describe(e)
        out["run_seconds"] = time.monotonic() - run_start
    out["peak_rss_kb"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    sys.stdout.write(json.dumps(out, ensure_ascii=False) + "\n")
    sys.stdout.flush()
    # The store can be large; leave without tearing it down.
    os._exit(0)


if __name__ == "__main__":
    main(sys.argv[1:])
