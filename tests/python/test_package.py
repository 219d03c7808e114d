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


@pytest.mark.skipif(importlib.util.find_spec("pip") is None,
                    reason="pip is needed to install the package (Debian: python3-pip)")
def test_pip_installs_the_package_without_an_index(tmp_path):
    """`pip install ./python` with pip's own isolated build and no index to reach."""
    import aacrdr
    source = tmp_path / "src"
    shutil.copytree(os.path.join(ROOT, "python"), source,
                    ignore=shutil.ignore_patterns("__pycache__"))
    target = tmp_path / "site"
    p = subprocess.run([sys.executable, "-m", "pip", "install", "--no-index", "--no-deps",
                        "--quiet", "--target", str(target), str(source)],
                       capture_output=True, text=True,
                       env=dict(os.environ, PIP_NO_INDEX="1", PIP_CONFIG_FILE=os.devnull))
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


def header_text():
    return open(os.path.join(ROOT, "include", "aacrdr.h"), encoding="utf-8").read()


def test_result_names_and_layout_names_follow_the_header():
    """The header's result-code names and layout names are inline functions, which a ctypes
    package cannot call: its own tables must hold the same entries."""
    import re
    from aacrdr import _lib
    text = header_text()
    codes = {name: int(value) for name, value in
             re.findall(r"#define (AACRDR_(?:OK|ERR_\w+))\s+\(?(-?\d+)\)?", text)}
    switch = text[text.index("AacRdrResultName(int32_t rc)"):]
    switch = switch[:switch.index("default:")]
    named = dict(re.findall(r"case (AACRDR_\w+):\s*return \"(\w+)\";", switch))
    assert named and {codes[c]: n for c, n in named.items()} == _lib.RESULT_NAMES

    bits = {name: 1 << int(shift) for name, shift in
            re.findall(r"#define (AACRDR_SPEAKER_\w+) \(1u << (\d+)\)", text)}
    table = text[text.index("AacRdrChannelLayoutName(uint64_t channelMask)"):]
    table = table[:table.index("};")]
    layouts = []
    for expr, name in re.findall(r"\{([^{}\"]+),\s*\"([^\"]+)\"\}", table):
        mask = 0
        for term in expr.split("|"):
            term = term.strip()
            mask |= bits[term] if term in bits else int(term.rstrip("uU"), 0)
        layouts.append((mask, name))
    assert layouts and dict(layouts) == _lib.LAYOUT_NAMES
    assert len(layouts) == len(_lib.LAYOUT_NAMES)  # no mask named twice
