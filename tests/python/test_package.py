"""Where the package finds the library, and installing it with pip without an index."""

import importlib.util
import os
import shutil
import subprocess
import sys

import pytest

from conftest import DATA, ROOT, tool_info


def test_the_library_is_found_in_the_build_tree_or_where_the_variable_says(tmp_path):
    from aacrdr import _lib
    import aacrdr
    package = tmp_path / "python" / "aacrdr"
    package.mkdir(parents=True)
    for build in ["build-other", "build"]:
        (tmp_path / build).mkdir()
        shutil.copy(aacrdr.LIBRARY_PATH, tmp_path / build / "libaacrdr.so")
    found = _lib.candidates(str(package), environ={})
    # The README's build folder first, then the others, then the system's loader.
    assert found[:2] == [str(tmp_path / "build" / "libaacrdr.so"),
                         str(tmp_path / "build-other" / "libaacrdr.so")]
    assert _lib.load(str(package), environ={})[2] == found[0]
    assert _lib.candidates(str(package), environ={"AACRDR_LIBRARY": "/x/lib.so"}) == ["/x/lib.so"]
    with pytest.raises(ImportError, match="AACRDR_LIBRARY"):
        _lib.load(str(package), environ={"AACRDR_LIBRARY": str(tmp_path / "none.so")})


@pytest.mark.skipif(importlib.util.find_spec("pip") is None or
                    importlib.util.find_spec("setuptools") is None,
                    reason="pip and setuptools are needed to install the package")
def test_pip_installs_the_package_without_an_index(tmp_path):
    import aacrdr
    source = tmp_path / "src"
    shutil.copytree(os.path.join(ROOT, "python"), source,
                    ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    target = tmp_path / "site"
    p = subprocess.run([sys.executable, "-m", "pip", "install", "--no-index",
                        "--no-build-isolation", "--no-deps", "--quiet", "--target", str(target),
                        str(source)], capture_output=True, text=True)
    assert p.returncode == 0, p.stdout + p.stderr
    path = os.path.join(DATA, "tags", "mutagen_v23_utf16.aac")
    env = dict(os.environ, PYTHONPATH=str(target), AACRDR_LIBRARY=aacrdr.LIBRARY_PATH)
    p = subprocess.run([sys.executable, "-c",
                        "import aacrdr, json, sys; print(aacrdr.__file__); "
                        "print(json.dumps(aacrdr.open(sys.argv[1]).info))", path],
                       capture_output=True, text=True, env=env, cwd=str(tmp_path))
    assert p.returncode == 0, p.stderr
    where, info = p.stdout.splitlines()
    assert where.startswith(str(target))
    import json
    assert json.loads(info) == tool_info(path)
