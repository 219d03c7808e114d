"""What the Python package's tests share: the built tool as the oracle, the fixtures."""

import json
import os
import shutil
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DATA = os.environ.get("AACRDR_TEST_DATA", os.path.join(ROOT, "tests", "data"))
TOOL = os.environ.get("AACRDR_TOOL", os.path.join(ROOT, "build", "cli", "aacrdr"))
# The package from this source tree, also for processes the tests start (scan's workers, Dask's).
sys.path.insert(0, os.path.join(ROOT, "python"))
os.environ["PYTHONPATH"] = os.pathsep.join(
    [os.path.join(ROOT, "python")] + [p for p in [os.environ.get("PYTHONPATH")] if p])


def fixtures():
    """Every committed file under tests/data, as a path relative to it."""
    found = []
    for folder, dirs, files in os.walk(DATA):
        dirs.sort()
        for name in sorted(files):
            found.append(os.path.relpath(os.path.join(folder, name), DATA))
    return found


FIXTURES = fixtures()


def place(source, target):
    """A copy of `source` at `target`: a hard link when both are on one file system."""
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


def tool(*args, check=False):
    """The tool's (exit status, standard output as bytes, standard error as text)."""
    p = subprocess.run([TOOL] + [str(a) for a in args], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    if check and p.returncode != 0:
        raise AssertionError("aacrdr %s: %d %s" % (args, p.returncode, p.stderr.decode()))
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def tool_info(path, *options):
    """`aacrdr info --json` as a dict, or the result code name it failed with."""
    rc, out, err = tool("info", "--json", *options, path)
    if rc != 0:
        return err.rsplit("(", 1)[-1].split(")")[0]
    return json.loads(out)


def readable():
    """The fixtures the tool reads (the others are refused, or are no audio at all)."""
    return [n for n in FIXTURES if not isinstance(tool_info(os.path.join(DATA, n)), str)]


def tool_scan(*args):
    rc, out, err = tool("scan", "--json", *args)
    return [json.loads(line) for line in out.decode("utf-8").splitlines()]


@pytest.fixture(scope="session")
def aacrdr():
    import aacrdr as package
    return package
