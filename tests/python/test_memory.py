import gc

from conftest import GROUP


def resident_kib():
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS line")


def test_repeated_load_and_run_does_not_grow(kestrimund):
    def once():
        store = kestrimund.ProofState()
        store.add_clauses_from_tptp(GROUP)
        result = store.run_saturation(timeout=60.0, enable_profiling=True)
        assert result[0] is True
        store.get_all_steps()
        store.extract_training_examples()
        store.extract_structured_trace(1.0)

    for _ in range(20):  # warm up allocator pools
        once()
    gc.collect()
    before = resident_kib()
    for _ in range(200):
        once()
    gc.collect()
    grown = resident_kib() - before
    assert grown < 8 * 1024, f"resident memory grew by {grown} KiB"
