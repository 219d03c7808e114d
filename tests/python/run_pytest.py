"""Runs one test file of the Python package with pytest, for ctest.

Usage: run_pytest.py [--needs MODULE]... TEST_FILE

Exit status 77 (ctest's skip) when pytest or a module the file needs cannot be imported, with
the reason on standard output; pytest's own status otherwise, except that "no tests collected"
(pytest's 5) is a failure here: a file of tests that collects none is broken."""

import importlib
import sys


def main(argv):
    needs = []
    while len(argv) > 2 and argv[0] == "--needs":
        needs.append(argv[1])
        argv = argv[2:]
    for module in ["pytest"] + needs:
        try:
            importlib.import_module(module)
        except ImportError as e:
            print("skipped: %s cannot import %s (%s); Debian: apt-get install python3-pytest "
                  "python3-dask python3-distributed" % (sys.executable, module, e))
            return 77
    import pytest
    status = pytest.main(["-q", "-p", "no:cacheprovider", "-rs"] + argv)
    if status == 5:
        print("no tests were collected from %s" % " ".join(argv))
        return 1
    return int(status)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
