"""The package's ctypes records against the header's structs, as a C++ compiler lays them
out: every member at the same offset with the same size, and the same total size. (A record
that drifted from the header would read the wrong bytes, or let the library write past it.)"""

import ctypes
import os
import shutil
import subprocess

import pytest

from conftest import ROOT

RECORDS = {  # ctypes record in aacrdr._lib: the header's struct
    "FileOps": "AacRdrFileOps", "OpenParams": "AacRdrOpenParams",
    "FileOps64": "AacRdrFileOps64", "OpenParams64": "AacRdrOpenParams64",
    "SampleReq": "AacRdrSampleReq", "MediaDetails": "AacRdrMediaDetails",
    "Id3Info": "Id3Info", "Id3InfoExtn": "Id3InfoExtn", "StreamInfo": "AacRdrStreamInfo",
    "TagSummary": "AacRdrTagSummary", "StreamDetails": "AacRdrStreamDetails",
    "Part": "AacRdrPart", "PictureParts": "AacRdrPicture",
}


def compiler():
    cxx = os.environ.get("AACRDR_CXX") or shutil.which("c++") or shutil.which("g++")
    if not cxx:
        pytest.skip("no C++ compiler to lay the header's structs out with")
    return cxx


def test_records_are_laid_out_as_the_header_lays_them_out(tmp_path):
    from aacrdr import _lib
    lines = ['#include <cstddef>', '#include <cstdio>', '#include "aacrdr.h"', "int main() {"]
    want = {}
    for py, c in RECORDS.items():
        record = getattr(_lib, py)
        lines.append('std::printf("%s %%zu\\n", sizeof(%s));' % (py, c))
        want[py] = ctypes.sizeof(record)
        for field, _ in record._fields_:
            member = getattr(record, field)
            key = "%s.%s" % (py, field)
            lines.append('std::printf("%s %%zu %%zu\\n", offsetof(%s, %s), sizeof(((%s *)0)->%s));'
                         % (key, c, field, c, field))
            want[key] = "%d %d" % (member.offset, member.size)
    lines += ["return 0;", "}"]
    source = tmp_path / "layout.cpp"
    source.write_text("\n".join(lines) + "\n")
    program = tmp_path / "layout"
    p = subprocess.run([compiler(), "-std=c++17", "-I", os.path.join(ROOT, "include"), "-o",
                        str(program), str(source)], capture_output=True, text=True)
    assert p.returncode == 0, p.stderr[-3000:]
    got = {}
    for line in subprocess.run([str(program)], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        key, value = line.split(" ", 1)
        got[key] = int(value) if " " not in value else value
    assert got == want
