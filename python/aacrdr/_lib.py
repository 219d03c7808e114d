"""The shared library and the C declarations of include/aacrdr.h, through ctypes.

The library is found, in this order, at the path in the environment variable AACRDR_LIBRARY,
in the build tree this package sits in (``build*/`` beside ``python/``, the README's build
folder first), and where the system's loader finds ``libaacrdr``.
"""

import ctypes
import ctypes.util
import glob
import os
import sys

# Result codes (include/aacrdr.h). A code this table does not name is shown by its number.
RESULT_NAMES = {
    0: "AACRDR_OK",
    -1: "AACRDR_ERR_FAIL",
    -2: "AACRDR_ERR_NOMEM",
    -3: "AACRDR_ERR_SEEK",
    -4: "AACRDR_ERR_TAG_PAST_END",
    -6: "AACRDR_ERR_OPEN",
    -7: "AACRDR_ERR_READ",
    -8: "AACRDR_ERR_END",
    -9: "AACRDR_ERR_NEED_DATA",
}
OK, ERR_FAIL, ERR_NOMEM, ERR_SEEK, ERR_TAG_PAST_END = 0, -1, -2, -3, -4
ERR_OPEN, ERR_READ, ERR_END, ERR_NEED_DATA = -6, -7, -8, -9

# What a refused open means for the file, as the tool words it.
OPEN_REASONS = {
    ERR_TAG_PAST_END: "its ID3v2 tag runs past the end of the file",
    ERR_READ: "could not be read whole (a read failed, or the file shrank as it was read)",
    ERR_SEEK: "cannot be positioned in (a seek failed)",
    ERR_NOMEM: "cannot be read: out of memory",
}

FORMAT_NAMES = {0: "raw", 1: "adif", 2: "adts"}
MAX_SAMPLE_SIZE = 0x3000
WHOLE_FILE_32 = 0xFFFFFFFF
WHOLE_FILE_64 = 0xFFFFFFFFFFFFFFFF

TAG_NONE, TAG_ID3V2, TAG_APE, TAG_ID3V1 = 0, 1, 2, 3
TEXT_FIELDS = ("title", "artist", "album", "year", "comment", "genre", "track", "length",
               "composer", "origArtist", "url")


def result_name(code):
    return RESULT_NAMES.get(code, "result code %d" % code)


def open_failure(code):
    """What the tool says of a file the library would not open with `code`."""
    if code == ERR_OPEN:
        return "cannot be opened"
    return OPEN_REASONS.get(code, "cannot be read as AAC")


def _names():
    if sys.platform == "win32":
        return ["aacrdr.dll", "libaacrdr.dll"]
    if sys.platform == "darwin":
        return ["libaacrdr.dylib", "libaacrdr.0.dylib"]
    return ["libaacrdr.so", "libaacrdr.so.0"]


def candidates(package_dir=None, environ=None):
    """The paths tried for the library, in order (see the module's description)."""
    environ = os.environ if environ is None else environ
    found = []
    if environ.get("AACRDR_LIBRARY"):
        return [environ["AACRDR_LIBRARY"]]
    package_dir = package_dir or os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(package_dir))  # python/aacrdr -> the source tree
    builds = [os.path.join(root, "build")]
    builds += sorted(d for d in glob.glob(os.path.join(root, "build*")) if d not in builds)
    for build in builds:
        for name in _names():
            path = os.path.join(build, name)
            if os.path.exists(path):
                found.append(path)
                break
    system = ctypes.util.find_library("aacrdr")
    found.append(system or _names()[-1])
    return found


def load(package_dir=None, environ=None):
    """(CDLL, PyDLL, path): two handles on the first library that loads. Calls that read the
    file go through the CDLL handle, which lets go of the interpreter lock for their time; the
    short calls that only copy facts out go through the PyDLL handle, which keeps it (handing
    the lock over costs more than those calls)."""
    errors = []
    for path in candidates(package_dir, environ):
        try:
            return ctypes.CDLL(path), ctypes.PyDLL(path), path
        except OSError as e:
            errors.append("%s: %s" % (path, e))
    raise ImportError("aacrdr: the library was not found (build it with the README's build "
                      "command, or set AACRDR_LIBRARY to its path); tried " + "; ".join(errors))


u8, u16, u32, i32, u64, i64 = (ctypes.c_uint8, ctypes.c_uint16, ctypes.c_uint32, ctypes.c_int32,
                               ctypes.c_uint64, ctypes.c_int64)
vp = ctypes.c_void_p

OPEN_FN = ctypes.CFUNCTYPE(vp, vp, ctypes.c_char_p)
SEEK_FN = ctypes.CFUNCTYPE(i32, vp, i32, i32)
SEEK64_FN = ctypes.CFUNCTYPE(i32, vp, i64, i32)
READ_FN = ctypes.CFUNCTYPE(u32, vp, u32, u32, vp)
RESERVED_FN = ctypes.CFUNCTYPE(None)
CLOSE_FN = ctypes.CFUNCTYPE(i32, vp)
TELL_FN = ctypes.CFUNCTYPE(i32, vp)
TELL64_FN = ctypes.CFUNCTYPE(i64, vp)


class FileOps(ctypes.Structure):
    _fields_ = [("open", OPEN_FN), ("seek", SEEK_FN), ("read", READ_FN),
                ("reserved", RESERVED_FN), ("close", CLOSE_FN), ("tell", TELL_FN)]


class OpenParams(ctypes.Structure):
    _fields_ = [("fileOps", ctypes.POINTER(FileOps)), ("scanLimit", u32)]


class FileOps64(ctypes.Structure):
    _fields_ = [("structSize", u32), ("open", OPEN_FN), ("seek", SEEK64_FN), ("read", READ_FN),
                ("close", CLOSE_FN), ("tell", TELL64_FN)]


class OpenParams64(ctypes.Structure):
    _fields_ = [("structSize", u32), ("scanLimit", u64)]


class SampleReq(ctypes.Structure):
    _fields_ = [("sampleNum", u32), ("size", u32), ("data", vp)]


class MediaDetails(ctypes.Structure):
    _fields_ = [("durationMs", u32), ("frameCount", u32)]


class Id3Info(ctypes.Structure):
    pass


Id3Info._fields_ = [(name, vp) for name in TEXT_FIELDS] + [
    ("release", ctypes.CFUNCTYPE(None, ctypes.POINTER(Id3Info)))]


class Id3InfoExtn(ctypes.Structure):
    pass


Id3InfoExtn._fields_ = [("picture", vp), ("reserved", u8 * 64),
                        ("release", ctypes.CFUNCTYPE(None, ctypes.POINTER(Id3InfoExtn)))]


class StreamInfo(ctypes.Structure):
    _fields_ = [(name, u32) for name in (
        "sampleRate", "samplesPerFrame", "channels", "objectType", "sbr", "ps", "headerLen",
        "leadingTagBytes", "trailingTagBytes", "scannedFrames", "scannedBytes", "frameCount",
        "frameCountExact", "configLen")] + [("durationSamples", u64), ("config", u8 * 512)]


class TagSummary(ctypes.Structure):
    _fields_ = [(name, u32) for name in (
        "id3v2Version", "id3v2Bytes", "apeVersion", "apeBytes", "lyrics3Bytes", "id3v1Bytes")] + [
        ("textSource", u8 * 11), ("pictureSource", u8)]


class StreamDetails(ctypes.Structure):
    _fields_ = [("structSize", u32), ("info", StreamInfo), ("streamOffset", u64),
                ("dataSize", u64), ("mpegVersion", u32), ("rawBlocks", u32), ("crc", u32),
                ("channelConfig", u32), ("channelMask", u64), ("channelCount", u32),
                ("reserved0", u32), ("scannedBytes", u64)]


class Part(ctypes.Structure):
    _fields_ = [(name, u32) for name in (
        "structSize", "firstFrame", "frameCount", "sampleRate", "samplesPerFrame", "channels",
        "objectType", "channelConfig")] + [("fileOffset", u64), ("startNs", u64)]


class PictureParts(ctypes.Structure):
    _fields_ = [("structSize", u32), ("pictureType", u32), ("data", vp), ("dataSize", u32),
                ("mimeAsStored", ctypes.c_char_p), ("mimeType", ctypes.c_char * 64)]


# Speaker positions of StreamDetails.channelMask, and the common names of layouts (the
# header's AacRdrChannelLayoutName, which is inline and so not in the library).
(FL, FR, FC, LFE, BL, BR, FLC, FRC, BC, SL, SR, TC, TFL, TFC, TFR, TBL, TBC, TBR, LFE2, TSL, TSR,
 BFC, BFL, BFR) = (1 << i for i in range(24))
LAYOUT_NAMES = {
    FC: "mono",
    FL | FR: "stereo",
    FL | FR | LFE: "2.1",
    FL | FR | FC: "3.0",
    FL | FR | FC | LFE: "3.1",
    FL | FR | FC | BC: "4.0",
    FL | FR | BL | BR: "quad",
    FL | FR | FC | BL | BR: "5.0",
    FL | FR | FC | SL | SR: "5.0",
    FL | FR | FC | LFE | BL | BR: "5.1",
    FL | FR | FC | LFE | SL | SR: "5.1",
    FL | FR | FC | LFE | BL | BR | BC: "6.1",
    FL | FR | FC | LFE | SL | SR | BC: "6.1",
    FL | FR | FC | LFE | SL | SR | BL | BR: "7.1",
    FL | FR | FC | LFE | FLC | FRC | BL | BR: "7.1 (wide)",
    FL | FR | FC | LFE | BL | BR | TFL | TFR: "5.1.2",
    0xFFFFFF: "22.2",
}


def declare(cdll, pydll):
    """Argument and result types of the exports, on both handles. Returns the set of the
    optional exports the library has."""
    p = ctypes.POINTER
    table = {
        "gKoAacRdrOpenFile": (i32, [p(vp), vp, p(OpenParams)]),
        "gKoAacRdrCloseFile": (i32, [vp]),
        "gKoAacRdrGetHeader": (i32, [vp, vp, p(u32)]),
        "gKoAacRdrGetMaxSampleSize": (u32, []),
        "gKoAacframetype": (i32, [vp]),
        "gKoAacRdrReadSample": (i32, [vp, p(SampleReq)]),
        "gKoAacRdrGetFrameDuration": (i32, [vp, p(u32)]),
        "gKoAacRdrGetTimeForSampleNum": (i32, [vp, u32, p(u32)]),
        "gKoAacRdrGetSampleNumForTime": (i32, [vp, u32, p(u32)]),
        "gKoAacRdrGetMediaDetails": (i32, [vp, p(MediaDetails)]),
        "PopulateId3Info": (i32, [vp, p(Id3Info)]),
        "PopulateId3InfoExtn": (i32, [vp, p(Id3InfoExtn)]),
        "AacRdrGetStreamInfo": (i32, [vp, p(StreamInfo)]),
        "AacRdrGetVersion": (u32, []),
        "AacRdrGetTagSummary": (i32, [vp, p(TagSummary)]),
        "AacRdrGetStreamDetails": (i32, [vp, p(StreamDetails)]),
        "AacRdrParsePicture": (i32, [vp, p(PictureParts)]),
        "AacRdrGetPartCount": (i32, [vp, p(u32)]),
        "AacRdrGetPart": (i32, [vp, u32, p(Part)]),
        "AacRdrGetFrameStartNs": (i32, [vp, u32, p(u64)]),
    }
    optional = {
        "AacRdrOpenFile64": (i32, [p(vp), vp, p(FileOps64), p(OpenParams64)]),
    }
    have = set()
    for lib in (cdll, pydll):
        for name, (restype, argtypes) in table.items():
            fn = getattr(lib, name)
            fn.restype, fn.argtypes = restype, argtypes
        for name, (restype, argtypes) in optional.items():
            fn = getattr(lib, name, None)
            if fn is not None:
                fn.restype, fn.argtypes = restype, argtypes
                have.add(name)
    return have
