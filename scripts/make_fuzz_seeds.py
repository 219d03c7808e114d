#!/usr/bin/env python3
"""Seed corpora for the fuzz targets, from the committed fixtures and a few hand-made tags.

Usage: make_fuzz_seeds.py OUT_DIR
Writes OUT_DIR/reader, OUT_DIR/split, OUT_DIR/id3 and OUT_DIR/decoder in the input layouts
stated at the top of fuzz/fuzz_reader.cpp, fuzz/fuzz_split.cpp, fuzz/fuzz_id3.cpp and
fuzz/fuzz_decoder.cpp.
"""
import hashlib
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tests", "data")
READER_CAP = 48 * 1024  # longer fixtures are cut: the reader's buffer is 24 KiB


def fixtures():
    for top, _, names in sorted(os.walk(DATA)):
        if os.sep + "tables" in top or os.sep + "regress" in top:
            continue
        for name in sorted(names):
            if name.endswith((".aac", ".adif", ".raw", ".bin", ".id3", ".mp3")):
                with open(os.path.join(top, name), "rb") as f:
                    yield os.path.relpath(os.path.join(top, name), DATA), f.read()


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def frame(fid, data, status=0, fmt=0):
    return fid.encode() + struct.pack(">I", len(data)) + bytes([status, fmt]) + data


def wide(text):
    return b"\x01\xff\xfe" + text.encode("utf-16-le")


def tag_bodies():
    """ID3v2.3 bodies: every frame the parser reads, both encodings, picture, odd cases."""
    gbk = "标题 title".encode("gbk")
    yield "all_frames", 0, b"".join([
        frame("TIT2", b"\x00" + gbk), frame("TPE1", wide("Artist")),
        frame("TALB", b"\x00Album"), frame("TYER", b"\x002024"),
        frame("COMM", b"\x00eng\x00comment text"), frame("COMM", wide("") + b"\x00\x00" +
                                                         "wide comment".encode("utf-16-le")),
        frame("TCON", b"\x00(13)Pop"), frame("TRCK", b"\x003/12"),
        frame("TLEN", b"\x00123456"), frame("TCOM", wide("Composer")),
        frame("TOPE", b"\x00Orig"), frame("WXXX", b"\x00desc\x00http://example.org/"),
        frame("APIC", b"\x00image/png\x00\x03cover\x00" + bytes(range(64))),
        frame("PRIV", b"owner\x00data"),
    ]) + bytes(32)
    yield "picture_wide_desc", 0, frame("APIC", b"\x01image/jpeg\x00\x00" +
                                        wide("d")[1:] + b"\x00\x00" + b"\xff\xd8\xff" * 20)
    yield "compressed_encrypted", 0, frame("TIT2", b"\x00x", 0, 0x80) + \
        frame("TPE1", b"\x00y", 0, 0x40) + frame("TALB", b"\x02z")
    yield "extended_header", 0x40, struct.pack(">I", 6) + bytes(6) + frame("TIT2", b"\x00Ext")
    # Unsynchronised: FF followed by an inserted 00.
    raw = frame("TIT2", b"\x01\xfe\xff\x00\x41\xff\x41")
    stored = raw.replace(b"\xff", b"\xff\x00")
    yield "unsynchronised", 0x80, stored
    yield "frame_past_end", 0, frame("TIT2", b"\x00abc")[:-2] + b"\x00\x00\x01\x00"
    yield "padding_only", 0, bytes(64)


def frame24(fid, data, fmt=0):
    return fid.encode() + synchsafe(len(data)) + bytes([0, fmt]) + data


def frame22(fid, data):
    return fid.encode() + struct.pack(">I", len(data))[1:] + data


def other_version_tags():
    """ID3v2.4 and ID3v2.2 tags: (name, flags, version, body)."""
    yield "v24_text", 0, 4, b"".join([
        frame24("TIT2", b"\x03" + "标题 title".encode()), frame24("TPE1", b"\x00A\x00B"),
        frame24("TDRC", b"\x032024-01-02"), frame24("TCON", b"\x00(13)Pop\x0017"),
        frame24("COMM", b"\x01eng\xff\xfe\x00\x00" + "comment".encode("utf-16-le")),
        frame24("WXXX", b"\x00desc\x00http://example.org/"),
        frame24("TALB", b"\x02" + "Album".encode("utf-16-be")),
    ]) + bytes(16)
    yield "v24_flags", 0, 4, b"".join([
        frame24("TIT2", b"\x07" + b"\x00grouped", 0x40),
        frame24("TPE1", synchsafe(4) + b"\x00A\xff\x00", 0x03),
        frame24("TALB", b"\x00zz", 0x08), frame24("APIC", b"\x00image/png\x00\x03\x00" +
                                                   b"\xff\xe0" * 40, 0),
    ])
    yield "v24_extended", 0x40, 4, synchsafe(6) + b"\x01\x00" + frame24("TIT2", b"\x00Ext")
    plain = b"TIT2" + struct.pack(">I", 200) + b"\0\0\x00" + b"a" * 199 + \
        b"TPE1" + struct.pack(">I", 3) + b"\0\0\x00ab"
    yield "v24_plain_sizes", 0, 4, plain
    yield "v22_frames", 0, 2, b"".join([
        frame22("TT2", b"\x00Title"), frame22("TP1", b"\x01\xff\xfeA\x00"),
        frame22("COM", b"\x00engdesc\x00text"), frame22("WXX", b"\x00\x00http://x/"),
        frame22("PIC", b"\x00JPG\x03d\x00\xff\xd8\xff\xe0"),
    ])


def tag(body, flags=0, version=3):
    return b"ID3" + bytes([version, 0, flags]) + synchsafe(len(body)) + body


def write(directory, name, data):
    os.makedirs(directory, exist_ok=True)
    digest = hashlib.sha1(data).hexdigest()[:10]
    with open(os.path.join(directory, f"{name}-{digest}"), "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1]
    files = list(fixtures())

    # Saved inputs (tests/data/regress/TARGET/) are already in their target's layout.
    regress = os.path.join(DATA, "regress")
    for target in sorted(os.listdir(regress)) if os.path.isdir(regress) else []:
        for name in sorted(os.listdir(os.path.join(regress, target))):
            with open(os.path.join(regress, target, name), "rb") as f:
                write(f"{out}/{target}", "regress_" + name.replace(".", "_"), f.read())
    adts = next((d for n, d in files if n == "adts_44k_stereo.aac"), None)
    bodies = list(tag_bodies())

    # Reader: [budget, faults, fail reads after, failing allocation, picks] + file.
    for name, data in files:
        base = os.path.basename(name).replace(".", "_")
        cut = data[:READER_CAP]
        write(f"{out}/reader", base, bytes([0xFF, 0, 0, 0, 0x05]) + cut)
        write(f"{out}/reader", base + "_budget", bytes([0x08, 0x08, 0, 0, 0x81]) + cut[:16384])
    # Splitter: [how the bytes arrive] + file; the reader's seeds, and the files cut mid-frame.
    for i, (name, data) in enumerate(files):
        base = os.path.basename(name).replace(".", "_")
        cut = data[:READER_CAP]
        write(f"{out}/split", base, bytes([i % 8]) + cut)
        write(f"{out}/split", base + "_cut", bytes([5 + i % 8]) + cut[:5000 + 37 * i])
    if adts is not None:
        write(f"{out}/split", "tags_junk_trailer", bytes([1]) + tag(b"\0" * 30) + tag(b"\0" * 20) +
              bytes(300) + adts[1000:9000] + b"TAG" + bytes(125))
    if adts is not None:
        for tname, flags, body in bodies:
            write(f"{out}/reader", "tagged_" + tname,
                  bytes([0xFF, 0, 0, 0, 0x03]) + tag(body, flags) + adts[:8192] + b"TAG" +
                  bytes(125))
        write(f"{out}/reader", "id3v22", bytes([0xFF, 0, 0, 0, 0]) + tag(b"\0" * 20, 0, 2) +
              adts[:4096])
        write(f"{out}/reader", "id3v24_footer",
              bytes([0xFF, 0, 0, 0, 0]) + tag(b"\0" * 20, 0x10, 4) + b"3DI" + bytes(7) +
              adts[:4096])
        write(f"{out}/reader", "faults_tell_seek", bytes([0xFF, 0x0B, 0, 0, 0x11]) + adts[:6000])
        write(f"{out}/reader", "faults_fail_reads", bytes([0xFF, 0x00, 9, 0, 0x22]) + adts[:6000])

    # ID3: [failing allocation] + 10-byte header + body (see fuzz/fuzz_id3.cpp).
    for tname, flags, body in bodies:
        t = tag(body, flags)
        write(f"{out}/id3", tname, b"\x00" + t)
        write(f"{out}/id3", tname + "_nomem", b"\x02" + t)
    for tname, flags, version, body in other_version_tags():
        write(f"{out}/id3", tname, b"\x00" + tag(body, flags, version))
        write(f"{out}/id3", tname + "_nomem", b"\x02" + tag(body, flags, version))
    for name, data in files:
        if data[:3] == b"ID3" and 2 <= data[3] <= 4 and len(data) >= 10:
            size = ((data[6] * 128 + data[7]) * 128 + data[8]) * 128 + data[9]
            write(f"{out}/id3", os.path.basename(name), b"\x00" + data[:10 + size])
        # The trailing tags: [failing allocation] + "TAG" tag, or "APE" + version, item count,
        # items.
        if data[-128:-125] == b"TAG":
            write(f"{out}/id3", os.path.basename(name) + "_v1", b"\x00" + data[-128:])
        at = data.rfind(b"APETAGEX")
        if at >= 0 and at + 32 <= len(data):
            version, size, count = struct.unpack("<III", data[at + 8:at + 20])
            items = data[at + 32 - size:at]
            write(f"{out}/id3", os.path.basename(name) + "_ape",
                  b"\x00APE" + bytes([0 if version == 2000 else 1]) +
                  struct.pack("<H", count) + items)

    # Decoder: [mode] + bytes.
    for name, data in files:
        base = os.path.basename(name).replace(".", "_")
        head = data[:16384]
        if data[:3] == b"ID3":
            continue
        if name.endswith(".raw"):
            write(f"{out}/decoder", base, b"\x00" + head)
        elif data[:4] == b"ADIF":
            write(f"{out}/decoder", base, b"\x01" + head)
        elif len(data) > 1 and data[0] == 0xFF and (data[1] & 0xF0) == 0xF0:
            write(f"{out}/decoder", base, b"\x02" + head[:2048])

    # Syntax: [what] + bytes (see fuzz/fuzz_syntax.cpp): ADTS headers, raw configurations with
    # an access unit after them, picture records.
    for name, data in files:
        base = os.path.basename(name).replace(".", "_")
        if len(data) > 1 and data[0] == 0xFF and (data[1] & 0xF0) == 0xF0:
            write(f"{out}/syntax", base + "_adts", b"\x00" + data[:16])
        if name.endswith(".raw") and len(data) > data[0] + 1:
            write(f"{out}/syntax", base + "_config", b"\x01" + data[:1 + data[0] + 300])
    for i, mime in enumerate([b"image/png", b"JPG", b"image/JPG", b"-->", b""]):
        write(f"{out}/syntax", "picture%d" % i, b"\x02" + mime + b"\x00\x03\x89PNG")

    # Text: file names as bytes, well-formed or not.
    for i, name in enumerate([b"music/01 - intro.aac", "caf\u00e9/\u6b4c \U0001D11E.aac".encode(),
                              b"caf\xe9 \xff\xfe.aac", b"\xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf",
                              b"tab\there\nquote\" back\\ \x01.raw"]):
        write(f"{out}/text", "name%d" % i, name)


if __name__ == "__main__":
    main()
