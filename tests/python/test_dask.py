"""aacrdr.dask.scan on a LocalCluster of two workers started here, against the tool's scan."""

import errno
import os

import pytest

from conftest import DATA, place, tool_scan

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    # Two workers in this process (threads): quick to start and to stop, and every batch still
    # crosses the scheduler as on a real cluster.
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as c:
            yield c


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    root = tmp_path_factory.mktemp("library")
    names = sorted(n for n in os.listdir(DATA) if n.endswith(".aac"))
    for i in range(120):
        folder = root / ("album%d" % (i // 25))
        folder.mkdir(exist_ok=True)
        place(os.path.join(DATA, names[i % len(names)]), folder / ("t%03d.aac" % i))
    (root / "album0" / "broken.aac").write_bytes(b"\0" * 300)
    return root


def test_dask_scan_equals_the_tool_in_order(aacrdr, client, tree):
    paths = [tree, os.path.join(DATA, "tags"), os.path.join(DATA, "decoder"),
             str(tree / "missing.aac")]
    want = tool_scan(*paths)
    import aacrdr.dask
    # Batches smaller than the files per folder, so that records come back from many tasks
    # and both workers.
    got = list(aacrdr.dask.scan(paths, client=client, batch=7))
    assert [list(g.items()) for g in got] == [list(w.items()) for w in want]
    assert {w.get("reason") for w in want} >= {"cannot be opened: " + os.strerror(errno.ENOENT),
                                               "cannot be read as AAC"}


def test_dask_scan_finds_the_current_client(aacrdr, client, tree):
    with client.as_current():
        assert list(aacrdr.dask.scan([tree], batch=50)) == list(aacrdr.scan([tree]))


def test_dask_scan_with_a_scan_limit(aacrdr, client, tree):
    got = list(aacrdr.dask.scan([tree], client=client, scan_limit=4000))
    assert got == tool_scan("--scan-limit", 4000, tree)


def test_dask_scan_on_worker_processes(aacrdr, tree):
    """Workers in processes of their own, as on a real cluster: the batches and their records
    cross process boundaries, and each worker loads the package and the library itself."""
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None, timeout=60) as cluster:
        with distributed.Client(cluster, timeout=60) as c:
            got = list(aacrdr.dask.scan([tree], client=c, batch=16))
            pids = set(c.run(os.getpid).values())
    assert got == tool_scan(tree)
    assert len(pids) == 2 and os.getpid() not in pids


def test_dask_scan_without_a_client_starts_and_stops_a_cluster_of_its_own(tree):
    # In a program of its own, where no client exists (this module's is the current one here).
    import json
    import subprocess
    import sys
    program = (
        "import json, os, sys\n"
        "os.cpu_count = lambda: 2  # a cluster of two worker processes\n"
        "import aacrdr.dask\n"
        "records = list(aacrdr.dask.scan([sys.argv[1]]))\n"
        "assert aacrdr.dask._current_client() is None  # closed again\n"
        "print(json.dumps(records))\n")
    p = subprocess.run([sys.executable, "-c", program, str(tree)], capture_output=True,
                       text=True, timeout=240)
    assert p.returncode == 0, p.stderr[-3000:]
    assert json.loads(p.stdout.splitlines()[-1]) == tool_scan(tree)
