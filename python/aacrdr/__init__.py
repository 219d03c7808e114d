"""aacrdr: AAC files (ADTS, ADIF, raw with a length-prefixed configuration) read through the
aacrdr library.

    import aacrdr
    with aacrdr.open("song.aac") as reader:
        reader.info             # what `aacrdr info --json` prints
        reader.tags, reader.picture
        len(reader), reader[1]  # the frame count, frame 1's bytes
        for frame in reader:    # Frame(number, data, start)
            ...
    for record in aacrdr.scan(["music/"]):   # `aacrdr scan --json`, record by record
        ...

aacrdr.dask.scan does the same scan over a Dask cluster.
"""

from ._reader import AacRdrError, Frame, Picture, Reader, Tags, open, LIBRARY_PATH  # noqa: F401
from ._reader import CDLL as _CDLL
from ._scan import scan  # noqa: F401

__all__ = ["AacRdrError", "Frame", "Picture", "Reader", "Tags", "open", "scan",
           "library_version", "LIBRARY_PATH"]


def library_version():
    """The library's version as (major, minor, patch)."""
    v = _CDLL.AacRdrGetVersion()
    return (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF


def __getattr__(name):
    if name == "dask":  # aacrdr.dask needs dask.distributed: imported when first asked for
        import importlib
        return importlib.import_module(".dask", __name__)
    raise AttributeError("module 'aacrdr' has no attribute %r" % name)
