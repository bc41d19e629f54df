"""What the loader reads: every statement whatever the line layout, and only
whole regular files as includes, never blocking and never reading without
end."""
import os
import subprocess
import sys

import pytest

from conftest import BUILD_DIR


@pytest.mark.parametrize(
    "content,expected",
    [
        ("cnf(a,axiom,p). % c", ["p()"]),
        ("cnf(a,axiom,p). % c\n", ["p()"]),
        ("tff(x,type,t:$o). cnf(b,axiom,q).", ["q()"]),
        ("cnf(a,axiom,p). tff(x,type,t:$o). cnf(b,axiom,q). % c\r\ncnf(c,axiom,\r\n  r). % d", ["p()", "q()", "r()"]),
        ("\ufeffcnf(a,axiom,p).cnf(b,axiom,'%q'). % c", ["p()", "%q()"]),
    ],
)
def test_no_statement_is_lost_whatever_the_layout(state, content, expected):
    ids = state.add_clauses_from_tptp(content)
    assert [state.clause_to_string(i) for i in ids] == expected


NOT_READ = [
    # (text, message after "Parse error: ", with {at} for the place)
    ("fof(a, axiom, p).\nthis is junk\nfof(b, conjecture, p).\n",
     'Not a statement {at}: "this is junk fof(b, conjecture, p)."', 2),
    ("junk\nfof(a, axiom, p).\nfof(b, conjecture, p).\n", 'Not a statement {at}: "junk fof(a, axiom, p)."', 1),
    ("fof(a, axiom, p).\nfof(b, conjecture, p)", 'Statement without its final "." {at}: "fof(b, conjecture, p)"', 2),
    ("problem.p", 'Not a statement {at}: "problem."', 1),
    ("fof (a, axiom, p).", 'Not a statement {at}: "fof (a, axiom, p)."', 1),
    ("FOF(a, axiom, p).", 'Not a statement {at}: "FOF(a, axiom, p)."', 1),
    ("% greeting\nHello world.", 'Not a statement {at}: "Hello world."', 2),
    ("cnf(a, axiom, p).\n" + "junk " * 20 + ".", 'Not a statement {at}: "' + ("junk " * 8)[:40] + '..."', 2),
]


@pytest.mark.parametrize("content,message,line", NOT_READ)
@pytest.mark.parametrize("where", ["text", "included file"])
def test_text_not_read_fails_the_load_and_leaves_the_store(tmp_path, kestrimund, content, message, line, where):
    store = kestrimund.ProofState()
    assert store.add_clauses_from_tptp("cnf(a, axiom, q).") == [0]
    at = f"at line {line}"
    if where == "included file":
        (tmp_path / "part.ax").write_text(content)
        at += f" of '{tmp_path / 'part.ax'}'"
        content = "cnf(b, axiom, r).\ninclude('part.ax').\n"
    with pytest.raises(ValueError) as raised:
        store.add_clauses_from_tptp(content, include_dir=str(tmp_path))
    assert str(raised.value) == "Parse error: " + message.format(at=at)
    assert (store.num_clauses(), store.num_unprocessed(), store.clause_to_string(0)) == (1, 1, "q()")
    assert store.add_clauses_from_tptp("cnf(c, axiom, s).") == [1]


def test_a_theorem_read_whole_is_proved(state):
    # Once dropped without a word, the conjecture left the problem satisfiable.
    state.add_clauses_from_tptp("fof(a, axiom, p).\nfof(b, conjecture, p).\n")
    assert state.run_saturation(timeout=10.0)[:2] == (True, "proof")


def test_free_variables_are_universal_so_no_false_proof(state):
    # The axiom says every X has some Y; the conjecture asks for one Y for
    # every X, which does not follow.
    ids = state.add_clauses_from_tptp("fof(a, axiom, ?[Y]: r(X,Y)).\nfof(c, conjecture, ?[Y]: ![X]: r(X,Y)).\n")
    assert [state.clause_to_string(i) for i in ids] == ["r(V0,sk0(V0))", "~r(sk1(V0),V0)"]
    assert state.run_saturation(timeout=10.0)[:2] == (False, "saturated")


def test_a_nul_in_an_include_path_names_no_file(tmp_path, state):
    (tmp_path / "x.ax").write_text("cnf(x, axiom, p).\n")
    assert state.add_clauses_from_tptp("include('x.ax').", include_dir=str(tmp_path)) == [0]
    for content, include_dir in [("include('x.ax\0junk').", str(tmp_path)),
                                 ("include('x.ax').", str(tmp_path) + "\0/elsewhere")]:
        with pytest.raises(ValueError) as raised:
            state.add_clauses_from_tptp(content, include_dir=include_dir)
        # The whole text, NUL included, is the parser's message; that Python
        # keeps the part after a NUL is tested with the exception texts.
        assert str(raised.value).startswith("Parse error: Include file 'x.ax")
        assert state.num_clauses() == 1


def test_an_include_that_fails_to_read_fails_the_load(state):
    with pytest.raises(ValueError, match=r"^Parse error: Failed to read file /proc/self/mem: "
                                         r"Input/output error \(os error 5\)$"):
        state.add_clauses_from_tptp("cnf(a, axiom, p).\ninclude('/proc/self/mem').\n")
    assert state.num_clauses() == 0


# Loads in a child process whose standard input is a pipe left open and
# whose data segment is bounded (2 GiB), so that a read that blocks or runs
# without end fails the test instead of hanging or exhausting the machine.
# With `headroom`, the child first takes all but that many bytes of its
# bound.
CHILD = r"""
import re, resource, sys
limit = 2 << 30
resource.setrlimit(resource.RLIMIT_DATA, (limit, limit))
sys.path.insert(0, sys.argv[1])
import kestrimund
headroom = int(sys.argv[4])
if headroom:
    with open("/proc/self/status") as status:
        used = int(re.search(r"VmData:\s+(\d+) kB", status.read()).group(1)) * 1024
    held = bytearray(limit - used - headroom)
state = kestrimund.ProofState()
try:
    state.add_clauses_from_tptp(sys.argv[2], include_dir=sys.argv[3], timeout=1.0)
except ValueError as error:
    print(error)
else:
    print("loaded")
"""


def load_in_child(content, include_dir, headroom=0):
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(BUILD_DIR / "python"), content, include_dir,
                              str(headroom)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        child.wait(timeout=60)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        pytest.fail("the load did not return")
    finally:
        child.stdin.close()
    return child.stdout.read().strip()


@pytest.mark.parametrize("name", ["fifo.ax", "/dev/stdin", "/dev/zero", "directory"])
def test_only_regular_files_are_included(tmp_path, name):
    os.mkfifo(tmp_path / "fifo.ax")
    (tmp_path / "directory").mkdir()
    path = name if name.startswith("/") else str(tmp_path / name)
    reason = "Is a directory (os error 21)" if name == "directory" else "not a regular file"
    assert load_in_child(f"include('{name}').", str(tmp_path)) == \
        f"Parse error: Failed to read file {path}: {reason}"


def test_an_include_is_read_whole_or_the_load_fails(tmp_path):
    # Sparse files: their length costs no disk.
    big = tmp_path / "big.ax"
    with open(big, "wb") as file:
        file.truncate(300 << 20)
    # Longer than an eighth of the 2 GiB the child may use: refused unread.
    assert load_in_child("include('big.ax').", str(tmp_path)) == \
        f"Parse error: Failed to read file {big}: longer than the {(2 << 30) // 8} bytes an included file may have"
    # Within that bound, but more than the memory left beside the parser
    # thread's 128 MiB stack: the load fails rather than reading part of
    # the file.
    with open(big, "wb") as file:
        file.truncate(200 << 20)
    assert load_in_child("include('big.ax').", str(tmp_path), headroom=192 << 20) == \
        f"Parse error: Failed to read file {big}: Cannot allocate memory (os error 12)"
