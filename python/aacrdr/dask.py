"""aacrdr.dask.scan: the scan of aacrdr.scan spread over a Dask cluster (dask.distributed).

The paths are walked here, where the scan is called; the files go to the workers in batches,
and each worker opens its batch's files with readers of its own, so every worker must see the
files at the same paths (shared storage) and have this package and the library installed.
"""

import collections
import os

import distributed

from . import _scan

BATCH = 256  # files per task
_TASKS_PER_THREAD = 4  # tasks in flight per worker thread


def scan(paths, client=None, batch=BATCH, scan_limit=None):
    """The records of aacrdr.scan(paths) (those of `aacrdr scan --json`), in the same order,
    read on the workers of `client`'s cluster. Without a client, the current one
    (distributed.get_client()) when there is one, else a LocalCluster of one worker process
    per processor, made for the call and closed after it. Returns an iterator; batches go out
    as the walk finds files, with a bounded number of them in flight."""
    if batch < 1:
        raise ValueError("batch is a file count, at least 1")
    if scan_limit is not None and scan_limit < 0:
        raise ValueError("scan_limit is a byte count, at least 0")
    return _run(_scan.walk(paths), client, batch, scan_limit)


def _current_client():
    try:
        return distributed.get_client()
    except ValueError:
        return None


def _run(items, client, batch, scan_limit):
    own = None
    if client is None:
        client = _current_client()
    if client is None:
        cluster = distributed.LocalCluster(n_workers=os.cpu_count() or 1, threads_per_worker=1,
                                           processes=True, dashboard_address=None)
        own = (cluster, distributed.Client(cluster))
        client = own[1]
    try:
        threads = max(1, sum(client.nthreads().values()))
        window = threads * _TASKS_PER_THREAD
        pending = collections.deque()
        for chunk in _scan._chunks(items, batch):
            pending.append(client.submit(_scan.scan_files, chunk, scan_limit, pure=False))
            if len(pending) >= window:
                yield from _take_ready(client, pending)
        while pending:
            yield from _take_ready(client, pending)
    finally:
        if own is not None:
            own[1].close()
            own[0].close()


def _take_ready(client, pending):
    """The records of the oldest batch and of every finished batch right behind it, fetched in
    one round trip (one per batch would cost more than reading the batch)."""
    distributed.wait([pending[0]])
    ready = [pending.popleft()]
    while pending and pending[0].done():
        ready.append(pending.popleft())
    for records in client.gather(ready):
        yield from records
    for future in ready:
        future.release()
