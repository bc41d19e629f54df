import ast
import subprocess
import sys
import textwrap

from conftest import BUILD_DIR, SIMPLE_PROOF, loaded

CHAIN = "fof(chain, axiom, " + " <=> ".join(f"p{i}" for i in range(28)) + ").\n"
# Converted (with two Skolem symbols) before the chain fails the load.
FAILS_AFTER_SKOLEMISING = "fof(a, axiom, ![X]: ?[Y]: p(X, f(Y))).\nfof(b, axiom, ?[Z]: q(g(Z))).\n" + CHAIN


def test_failed_loads_leave_no_symbols_behind(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF)
    for _ in range(20):
        try:
            store.add_clauses_from_tptp(FAILS_AFTER_SKOLEMISING)
        except ValueError as error:
            assert str(error) == "Parse error: CNF conversion too large (over 10000000 literals)"
    assert store.num_clauses() == 3 and store.num_unprocessed() == 3
    # Twenty failed loads made sk0 .. sk39; none of them is left.
    assert store.add_clauses_from_tptp("fof(e, axiom, ?[X]: s(X)).") == [3]
    assert store.clause_to_string(3) == "s(sk0)"


# Runs under an address-space limit a little above what the interpreter
# already uses: enough for the loading thread's stack, not for the text.
OUT_OF_MEMORY = textwrap.dedent("""
    import resource, sys
    sys.path.insert(0, sys.argv[1])
    import kestrimund

    def address_space():
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmSize:"):
                    return int(line.split()[1]) * 1024

    store = kestrimund.ProofState()
    store.add_clauses_from_tptp("cnf(a, axiom, p(a)).")
    text = "".join(f"cnf(c{i}, axiom, p{i}(f{i}(a{i}, b{i}), g{i}(X, c{i})) | q{i}(h{i}(X))).\\n"
                   for i in range(300000))
    text += "fof(e, axiom, ![X]: ?[Y]: r(X, Y)).\\n"
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (address_space() + int(sys.argv[2]) * 2**20, hard))
    outcomes = []
    for _ in range(3):
        try:
            store.add_clauses_from_tptp(text)
            outcomes.append("loaded")
        except MemoryError:
            outcomes.append("MemoryError")
        except ValueError as error:
            outcomes.append(str(error).split(":")[0])
    resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    print(outcomes, store.num_clauses(), store.num_unprocessed())
    print(store.add_clauses_from_tptp("fof(e, axiom, ?[X]: s(X))."), store.clause_to_string(1))
""")


def test_running_out_of_memory_while_loading_is_a_memory_error():
    # Out of memory, a load raises MemoryError and leaves the store as it
    # was. With too little room for the loading thread's stack the thread is
    # not made, which is an error too; after a failed load the allocator may
    # keep enough of the address space that the next thread cannot be made,
    # so either error may follow the first, but never a crash or a half load.
    errors = {"MemoryError", "Failed to spawn parser thread"}
    memory_errors = 0
    for headroom_mb, expected in ((240, errors), (320, errors), (480, errors),
                                  (40, {"Failed to spawn parser thread"})):
        run = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY, str(BUILD_DIR / "python"), str(headroom_mb)],
                             capture_output=True, text=True, timeout=600)
        assert run.returncode == 0, (headroom_mb, run.returncode, run.stderr[-2000:])
        lines = run.stdout.splitlines()
        assert len(lines) == 2 and lines[1] == "[1] s(sk0)", (headroom_mb, run.stdout, run.stderr[-2000:])
        outcomes, stored = lines[0].rsplit("]", 1)
        outcomes = ast.literal_eval(outcomes + "]")
        assert stored == " 1 1", (headroom_mb, run.stdout)
        assert len(outcomes) == 3 and set(outcomes) <= expected, (headroom_mb, run.stdout, run.stderr[-2000:])
        memory_errors += outcomes.count("MemoryError")
    assert memory_errors > 0
