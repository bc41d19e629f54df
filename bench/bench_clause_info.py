#!/usr/bin/env python3
"""Times get_clause_info on one clause of many distinct variables, beside
get_literals_as_strings on the same clause (one walk of its text): both
should grow linearly with the number of variables.

    KESTRIMUND_BUILD_DIR=build/release /usr/bin/python3 bench/bench_clause_info.py [COUNTS...]
"""
import sys
import time

from support import kestrimund

DEFAULT_COUNTS = [100_000, 400_000, 1_000_000]


def wide_clause_store(count):
    variables = ",".join(f"X{i}" for i in range(count))
    state = kestrimund.ProofState()
    state.add_clauses_from_tptp(f"cnf(wide, axiom, p({variables}) | ~q(X0, X{count - 1})).\n")
    return state


def seconds(call):
    started = time.perf_counter()
    result = call()
    return time.perf_counter() - started, result


def main():
    counts = [int(arg) for arg in sys.argv[1:]] or DEFAULT_COUNTS
    for count in counts:
        state = wide_clause_store(count)
        info_seconds, info = seconds(lambda: state.get_clause_info(0))
        text_seconds, _ = seconds(lambda: state.get_literals_as_strings(0))
        assert len(info.variables) == count
        print(f"{count:>9} variables: get_clause_info {info_seconds:8.3f} s, "
              f"get_literals_as_strings {text_seconds:8.3f} s", flush=True)


if __name__ == "__main__":
    main()
