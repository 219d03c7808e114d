#!/usr/bin/env python3
"""Measurements of bench/scan_compare.sh (which builds the tool and installs the peers).

Usage: scan_compare.py TOOL REPO_ROOT   (environment: FILES, REPS, JOBS, RESULTS, KEEP_TMP,
AACRDR_LIBRARY: the library the Python package loads)

Every reader is run as a whole process (a shell pipeline for the parallel ones), timed by the
wall clock around it, with its peak memory from GNU time (`%M`: the largest resident set of
the process and of every process it waited for, so for a pipeline the largest single
process, of which JOBS run at once). Each reader must give one record per file; the run fails
otherwise."""

import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report import machine, sh  # noqa: E402

BEGIN, END = "<!-- scan:begin -->", "<!-- scan:end -->"

# The ADTS fixtures (every reader here reads ADTS; ffprobe reads no ADIF and neither peer
# reads the raw form), 2 to 3 s of audio each, with and without ID3 tags.
FIXTURES = ["adts_32k_stereo.aac", "adts_44k_stereo.aac", "adts_44k_stereo_tagged.aac",
            "adts_48k_mono.aac", "adts_48k_mono_v1.aac", "tags/builder_cp936_unsync.aac",
            "tags/mutagen_v23_latin1.aac", "tags/mutagen_v23_utf16.aac"]

MUTAGEN_LOOP = r"""
import json, os, sys
import mutagen.aac
for folder, dirs, files in os.walk(sys.argv[1]):
    dirs.sort()
    for name in sorted(files):
        path = os.path.join(folder, name)
        f = mutagen.aac.AAC(path)
        tags = {k: str(v) for k, v in (f.tags or {}).items() if not k.startswith("APIC")}
        print(json.dumps({"path": path, "length": f.info.length, "sample_rate":
                          f.info.sample_rate, "channels": f.info.channels, "tags": tags}))
"""


# aacrdr.scan in one Python process (its workers are processes it starts): the records as
# dicts, as a program takes them; it prints how many it got.
PACKAGE_SCAN = r"""
import sys
import aacrdr
jobs = int(sys.argv[1])
print(sum(1 for record in aacrdr.scan(sys.argv[2:], jobs=jobs)))
"""


# The same readers on threads of one process instead (what aacrdr.scan does not do): the
# library lets go of Python's lock while it reads, but each file's record is built in Python.
THREADS_SCAN = r"""
import sys, threading
from aacrdr import _scan
jobs = int(sys.argv[1])
items = list(_scan.walk(sys.argv[2:]))
out = [None] * jobs
def work(i):
    out[i] = _scan.scan_files(items[i::jobs])
threads = [threading.Thread(target=work, args=(i,)) for i in range(jobs)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print(sum(len(o) for o in out))
"""


def say(text):
    print("== " + text, file=sys.stderr, flush=True)


def make_library(data, folder, files, per_folder=100):
    """`files` copies of the fixtures in folders of `per_folder`."""
    sources = [os.path.join(data, name) for name in FIXTURES]
    for i in range(files):
        sub = os.path.join(folder, "album%03d" % (i // per_folder))
        if i % per_folder == 0:
            os.makedirs(sub)
        shutil.copyfile(sources[i % len(sources)], os.path.join(sub, "track%05d.aac" % i))


def flat_links(library, folder):
    """Every file of `library` again, hard-linked into one folder."""
    os.makedirs(folder)
    n = 0
    for sub in sorted(os.listdir(library)):
        for name in sorted(os.listdir(os.path.join(library, sub))):
            os.link(os.path.join(library, sub, name), os.path.join(folder, name))
            n += 1
    return n


def timed(command, out_path, work):
    """(seconds, peak kB) of one run of the shell `command`, its standard output in out_path."""
    rss = os.path.join(work, "rss.txt")
    with open(out_path, "wb") as out:
        t0 = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss, "sh", "-c", command],
                           stdout=out, stderr=subprocess.PIPE)
        t1 = time.perf_counter()
    if p.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (p.returncode, command, p.stderr.decode()[-2000:]))
    with open(rss) as f:
        return t1 - t0, int(f.read().split()[-1])


def measure(name, command, count_records, files, reps, work):
    say("%s: %s" % (name, command))
    out = os.path.join(work, "out.txt")
    timed(command, out, work)  # warm-up
    runs = [timed(command, out, work) for _ in range(reps)]
    with open(out, "rb") as f:
        records = count_records(f.read())
    if records != files:
        sys.exit("%s gave %d records for %d files" % (name, records, files))
    secs = statistics.median(r[0] for r in runs)
    row = {"name": name, "command": command, "secs": secs, "min": min(r[0] for r in runs),
           "max": max(r[0] for r in runs), "rss_kb": max(r[1] for r in runs),
           "files_per_s": files / secs}
    say("  %.3f s, %.0f files/s, %d kB" % (secs, row["files_per_s"], row["rss_kb"]))
    return row


def alternate(a, b, rounds, work):
    """Median seconds of two commands run in turn, `rounds` times each, after a warm-up of
    each: on a shared machine, both meet the same load."""
    out = os.path.join(work, "out.txt")
    timed(a, out, work)
    timed(b, out, work)
    times = ([], [])
    for _ in range(rounds):
        times[0].append(timed(a, out, work)[0])
        times[1].append(timed(b, out, work)[0])
    return statistics.median(times[0]), statistics.median(times[1])


def record_count(text):
    return int(text.decode().split()[-1])


def check_package(root, tool, lib, jobs):
    """The package's records must be the tool's, line for line, before they are timed."""
    sys.path.insert(0, os.path.join(root, "python"))
    import aacrdr
    want = [json.loads(line) for line in subprocess.run(
        [tool, "scan", "--json", "--jobs", str(jobs), lib], stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL).stdout.decode().splitlines()]
    if list(aacrdr.scan([lib], jobs=jobs)) != want:
        sys.exit("aacrdr.scan gave other records than aacrdr scan --json")
    return aacrdr, want


def measure_dask(aacrdr, lib, want, files, jobs, reps):
    """aacrdr.dask.scan on a LocalCluster of `jobs` worker processes (one thread each), timed
    in this process with the cluster already up: the median of `reps` scans after a warm-up.
    Returns the row, or None without dask.distributed."""
    try:
        import distributed
        import aacrdr.dask
    except ImportError as e:
        say("aacrdr.dask.scan left out: %s" % e)
        return None
    say("aacrdr.dask.scan: LocalCluster of %d worker processes" % jobs)
    t0 = time.perf_counter()
    cluster = distributed.LocalCluster(n_workers=jobs, threads_per_worker=1, processes=True,
                                       dashboard_address=None)
    client = distributed.Client(cluster)
    client.wait_for_workers(jobs)
    start = time.perf_counter() - t0
    try:
        if list(aacrdr.dask.scan([lib], client=client)) != want:
            sys.exit("aacrdr.dask.scan gave other records than aacrdr scan --json")
        runs = []
        for _ in range(reps):
            t0 = time.perf_counter()
            n = sum(1 for _ in aacrdr.dask.scan([lib], client=client))
            runs.append(time.perf_counter() - t0)
            if n != files:
                sys.exit("aacrdr.dask.scan gave %d records for %d files" % (n, files))
    finally:
        client.close()
        cluster.close()
    secs = statistics.median(runs)
    say("  %.3f s, %.0f files/s (cluster start %.1f s)" % (secs, files / secs, start))
    return {"name": "aacrdr.dask.scan, LocalCluster of %d worker processes" % jobs,
            "command": "in-process: list(aacrdr.dask.scan([LIB], client=client)), the cluster "
                       "up before the clock (starting it took %.1f s)" % start,
            "secs": secs, "min": min(runs), "max": max(runs), "rss_kb": None,
            "files_per_s": files / secs}


def json_lines(text):
    docs = [json.loads(line) for line in text.decode("utf-8").splitlines()]
    return sum(1 for d in docs if "error" not in d)


def ffprobe_records(text):
    return text.decode("utf-8", "replace").count('"format_name"')


def info_records(text):
    # "format" is a key of info's object alone ("frame_count" is one of each part's too).
    return text.decode("utf-8").count('"format":')


def main():
    tool, root = os.path.abspath(sys.argv[1]), sys.argv[2]
    files, reps, jobs = int(os.environ["FILES"]), int(os.environ["REPS"]), int(os.environ["JOBS"])
    results = os.environ["RESULTS"]
    data = os.path.join(root, "tests", "data")
    work = tempfile.mkdtemp(prefix="aacrdr-scan-")
    try:
        lib = os.path.join(work, "library")
        say("making %d files in %s" % (files, lib))
        make_library(data, lib, files)
        flat = os.path.join(work, "flat")
        flat_links(lib, flat)
        small = os.path.join(work, "small")
        small_files = max(1, files // 10)
        make_library(data, small, small_files)

        find = "find %s -type f -name '*.aac' -print0 | xargs -0 -P %d -n 1 " % (lib, jobs)
        rows = [
            measure("aacrdr scan --json --jobs %d" % jobs,
                    "%s scan --json --jobs %d %s" % (tool, jobs, lib), json_lines, files, reps,
                    work),
            measure("aacrdr scan --json --jobs 1", "%s scan --json --jobs 1 %s" % (tool, lib),
                    json_lines, files, reps, work),
            measure("aacrdr info --json, one process per file, %d at once" % jobs,
                    find + tool + " info --json", info_records, files, reps, work),
            measure("ffprobe, one process per file, %d at once" % jobs,
                    find + "ffprobe -v error -show_format -show_streams -of json",
                    ffprobe_records, files, reps, work),
            measure("mutagen loop in one Python process",
                    "/usr/bin/python3 -c '%s' %s" % (MUTAGEN_LOOP.replace("'", "'\\''"), lib),
                    json_lines, files, reps, work),
        ]
        # The Python package: its records checked against the tool's first, then timed.
        say("aacrdr.scan: checking its records against aacrdr scan --json")
        aacrdr, want = check_package(root, tool, lib, jobs)
        python = "PYTHONPATH=%s /usr/bin/python3 -c '%s' " % (
            os.path.join(root, "python"), PACKAGE_SCAN.replace("'", "'\\''"))
        package_rows = [
            measure("aacrdr.scan, %d processes, in one Python program" % jobs,
                    python + "%d %s" % (jobs, lib), record_count, files, reps, work),
            measure("aacrdr.scan, jobs=1", python + "1 %s" % lib, record_count, files, reps,
                    work),
            measure("the package's readers on %d threads of one process" % jobs,
                    python.replace(PACKAGE_SCAN.replace("'", "'\\''"),
                                   THREADS_SCAN.replace("'", "'\\''")) + "%d %s" % (jobs, lib),
                    record_count, files, reps, work),
        ]
        rounds = max(reps, 7)
        say("aacrdr scan and aacrdr.scan in turn, %d rounds" % rounds)
        paired = alternate(rows[0]["command"], package_rows[0]["command"], rounds, work)
        say("  %.3f s and %.3f s" % paired)
        dask_row = measure_dask(aacrdr, lib, want, files, jobs, reps)
        rows += package_rows + ([dask_row] if dask_row else [])
        # Memory against the number of files: a tenth of the library, and the whole of it in
        # one folder.
        memory = [
            measure("aacrdr scan --json, %d files (folders of 100)" % small_files,
                    "%s scan --json --jobs %d %s" % (tool, jobs, small), json_lines,
                    small_files, reps, work),
            measure("aacrdr scan --json, %d files in one folder" % files,
                    "%s scan --json --jobs %d %s" % (tool, jobs, flat), json_lines, files, reps,
                    work),
        ]
    finally:
        if os.environ.get("KEEP_TMP") != "1":
            shutil.rmtree(work, True)

    ffprobe = rows[3]["files_per_s"]
    peers = " ".join(sh("ffprobe", "-version").split()[:3])
    mutagen = sh("/usr/bin/python3", "-c", "import mutagen; print(mutagen.version_string)")
    load = open("/proc/loadavg").read().split()[:3]
    lines = [
        BEGIN,
        "## Scanning a library: `aacrdr scan` against ffprobe and mutagen",
        "",
        "Made by `bench/scan_compare.sh` (one command; re-run it to refresh this part).",
        "",
        "- Date: %s UTC; commit %s" % (
            datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M"),
            os.environ.get("AACRDR_COMMIT", "unknown")),
        "- Machine: %s; load average at the start %s (a shared machine)" % (machine(),
                                                                            " ".join(load)),
        "- Peers: %s; mutagen %s" % (peers, mutagen),
        "- Files: %d copies of the %d committed ADTS fixtures (2 to 3 s of audio each, 24 to "
        "39 kB, half of them with ID3 tags) in folders of 100, in the page cache." % (
            files, len(FIXTURES)),
        "- Each reader is one shell command, timed by the wall clock around it: %d runs after "
        "one untimed warm-up; the median is shown. Peak memory: GNU time's maximum resident "
        "set, which for a pipeline is its largest single process (%d of them run at once). "
        "Every reader gave one record per file." % (reps, jobs),
        "",
        "| reader | median s | min–max s | files/s | × parallel ffprobe | peak memory MB |",
        "|---|---:|---:|---:|---:|---:|",
    ]
    for r in rows + memory:
        lines.append("| %s | %.3f | %.3f–%.3f | %.0f | %.1f | %s |" % (
            r["name"], r["secs"], r["min"], r["max"], r["files_per_s"],
            r["files_per_s"] / ffprobe, "%.1f" % (r["rss_kb"] / 1024) if r["rss_kb"] else "–"))
    by_name = {r["name"]: r for r in rows}
    tool_row, mutagen_row = rows[0], by_name["mutagen loop in one Python process"]
    package_row = by_name["aacrdr.scan, %d processes, in one Python program" % jobs]
    lines += ["", "The Python package against the goals: aacrdr.scan on %d processes is %.1f× "
              "the mutagen loop's speed (goal: at least 20×). Against `aacrdr scan --jobs %d` "
              "(goal: at most 1.5× its time), run in turn %d times each so that both meet the "
              "same load of this shared machine: medians %.3f s (the tool) and %.3f s (the "
              "package), %.2f×. Both are whole programs, so the package's figure includes "
              "starting Python and importing it (about 0.05 s). Its records were checked "
              "equal to the tool's, line for line, before the timing." % (
                  jobs, mutagen_row["secs"] / package_row["secs"], jobs, rounds, paired[0],
                  paired[1], paired[1] / paired[0])]
    if dask_row:
        lines.append("aacrdr.dask.scan: %.1f× the mutagen loop, %.2f× the time of `aacrdr "
                     "scan`; its records were checked equal too. Each batch of 256 files is a "
                     "task sent through the scheduler to a worker process, which runs it beside "
                     "its own event loop; this is the cost of the same call that spreads the "
                     "files over a real cluster's machines." % (
                         mutagen_row["secs"] / dask_row["secs"],
                         dask_row["secs"] / tool_row["secs"]))
    lines += ["", "Commands:", ""]
    for r in rows + memory:
        command = r["command"].replace(work, "$TMP")
        if "mutagen" in r["name"]:
            command = "/usr/bin/python3 -c LOOP $TMP/library  (LOOP: os.walk, mutagen.aac.AAC "
            command += "per file, one JSON line each: length, rate, channels, tags)"
        elif r["name"].startswith("the package's readers on"):
            command = command.split(" -c ")[0] + " -c THREADS " + command.rsplit("' ", 1)[1]
            command = command.replace(os.path.join(root, "python"), "python")
            command += "  (THREADS: aacrdr._scan.scan_files on N threads, a share of the files each)"
        elif r["name"].startswith("aacrdr.scan"):
            command = command.split(" -c ")[0] + " -c SCAN " + command.rsplit("' ", 1)[1]
            command = command.replace(os.path.join(root, "python"), "python")
            command += "  (SCAN: sum(1 for record in aacrdr.scan(paths, jobs=N)), printed)"
        elif r["name"].startswith("aacrdr.dask"):
            lines.append("- %s: %s" % (r["name"], r["command"]))
            continue
        lines.append("- %s: `%s`" % (r["name"], command.replace(tool, "aacrdr")))
    lines.append(END)
    block = "\n".join(lines) + "\n"

    text = open(results).read() if os.path.exists(results) else ""
    if BEGIN in text and END in text:
        head, rest = text.split(BEGIN, 1)
        tail = rest.split(END, 1)[1].lstrip("\n")
        text = head + block + ("\n" + tail if tail else "")
    else:
        text = text + ("\n" if text and not text.endswith("\n\n") else "") + block
    with open(results, "w") as f:
        f.write(text)
    say("wrote %s" % results)
    print(block)


if __name__ == "__main__":
    main()
