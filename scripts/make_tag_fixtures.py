#!/usr/bin/python3
"""Makes the tagged fixtures under tests/data/tags from tests/data/adts_44k_stereo.aac.

- mutagen_v23_utf16.aac: an ID3v2.3 tag written by mutagen (UTF-16 text frames, COMM, WXXX,
  APIC with a small PNG), padding, and an ID3v1 trailer.
- mutagen_v23_latin1.aac: the same by mutagen in Latin-1 (ASCII text), a WXXX with a
  description, and an APIC in UTF-16.
- builder_cp936_unsync.aac: an ID3v2.3 tag assembled here: encoding-0 text in code page 936,
  an extended header with a CRC, unsynchronisation, and an APIC with the same PNG.
- cover.png: the picture both tags carry.

The strings written here are the ones tests/tags/tag_fixture_test.cpp expects. Each tag is read
back with mutagen as a check of its framing before it is kept.

Usage: scripts/make_tag_fixtures.py   (needs: apt-get install python3-mutagen)
"""
import os
import shutil
import struct
import zlib

import mutagen.id3 as id3

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
DATA = os.path.join(ROOT, "tests", "data")
OUT = os.path.join(DATA, "tags")
SOURCE = os.path.join(DATA, "adts_44k_stereo.aac")


def png(width, height):
    """A real PNG: 8-bit RGB, stored without compression so its pixels keep runs of 0xFF
    (which unsynchronisation must protect)."""

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    rows = b""
    for y in range(height):
        rows += b"\0"  # filter: none
        for x in range(width):
            rows += bytes([0xFF, 0xE0 + (x * 31) // max(1, width - 1), (y * 255) // max(1, height - 1)])
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 0)) +
            chunk(b"IEND", b""))


COVER = png(6, 4)

# What the mutagen-written tag holds (UTF-16 frames).
MUTAGEN_TEXT = {
    "TIT2": "Sine at 440 Hz \u2013 \u6807\u9898",
    "TPE1": "A\u00efda & the \u266b Band",
    "TALB": "Fixtures, Vol. \U0001D7D9",  # outside the BMP: a surrogate pair
    "TYER": "2024",
    "TCON": "Electronic",
    "TRCK": "3/12",
    "TLEN": "3000",
    "TCOM": "Compos\u00e9r",
    "TOPE": "Original Artist",
}
MUTAGEN_COMMENT = "A comment \u2713 with text"
MUTAGEN_URL = "http://example.com/fixture"

# What the Latin-1 tag holds (ASCII only: encoding 0 is read as code page 936).
LATIN1_TEXT = {"TIT2": "Plain Title", "TPE1": "Plain Artist", "TCON": "(13)"}
LATIN1_COMMENT = "Latin-1 comment"
LATIN1_URL_DESCRIPTION = "home page"

# What the builder's tag holds (code page 936 text; 0x80 is the euro sign there).
BUILDER_TEXT = {
    "TIT2": "\u6d41\u884c\u6b4c\u66f2",  # 流行歌曲
    "TPE1": "\u6b4c\u624b \u20ac5",  # 歌手 €5
    "TALB": "Album ASCII",
    "TCON": "\u6d41\u884c",  # 流行
    "TRCK": "7",
}
BUILDER_COMMENT_DESCRIPTION = "\u63cf\u8ff0"  # 描述
BUILDER_COMMENT = "\u8bc4\u8bba\uff1a\u597d"  # 评论：好
BUILDER_URL = "http://example.cn/\u4e2d"  # the URL as bytes of code page 936
PICTURE_DESCRIPTION = "\u5c01\u9762"  # 封面


def cp936(text):
    """Code page 936 bytes; Python's codec lacks the euro sign at 0x80."""
    return b"".join(b"\x80" if ch == "\u20ac" else ch.encode("gbk") for ch in text)


def write_mutagen(path):
    shutil.copyfile(SOURCE, path)
    tags = id3.ID3()
    utf16 = id3.Encoding.UTF16
    for frame_id, text in MUTAGEN_TEXT.items():
        tags.add(getattr(id3, frame_id)(encoding=utf16, text=text))
    tags.add(id3.COMM(encoding=utf16, lang="eng", desc="", text=MUTAGEN_COMMENT))
    tags.add(id3.WXXX(encoding=id3.Encoding.LATIN1, desc="", url=MUTAGEN_URL))
    tags.add(id3.APIC(encoding=id3.Encoding.LATIN1, mime="image/png", type=3, desc="Cover",
                      data=COVER))
    tags.save(path, v1=2, v2_version=3)


def write_mutagen_latin1(path):
    shutil.copyfile(SOURCE, path)
    tags = id3.ID3()
    latin1 = id3.Encoding.LATIN1
    for frame_id, text in LATIN1_TEXT.items():
        tags.add(getattr(id3, frame_id)(encoding=latin1, text=text))
    tags.add(id3.COMM(encoding=latin1, lang="eng", desc="", text=LATIN1_COMMENT))
    tags.add(id3.WXXX(encoding=latin1, desc=LATIN1_URL_DESCRIPTION, url=MUTAGEN_URL))
    tags.add(id3.APIC(encoding=id3.Encoding.UTF16, mime="image/png", type=3, desc="Cover",
                      data=COVER))
    tags.save(path, v1=0, v2_version=3)


def check_mutagen_latin1(path):
    tags = id3.ID3(path, translate=False)
    assert tags.version[:2] == (2, 3), tags.version
    for frame_id, text in LATIN1_TEXT.items():
        assert str(tags.getall(frame_id)[0]) == text, frame_id
    assert tags.getall("COMM")[0].text[0] == LATIN1_COMMENT
    wxxx = tags.getall("WXXX")[0]
    assert wxxx.desc == LATIN1_URL_DESCRIPTION and wxxx.url == MUTAGEN_URL
    assert tags.getall("APIC")[0].data == COVER


def frame(frame_id, data):
    return frame_id.encode() + struct.pack(">I", len(data)) + b"\0\0" + data


def unsynchronise(body):
    out = bytearray()
    for i, b in enumerate(body):
        out.append(b)
        if b == 0xFF and (i + 1 == len(body) or body[i + 1] >= 0xE0 or body[i + 1] == 0):
            out.append(0)
    return bytes(out)


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def write_builder(path):
    frames = b""
    for frame_id, text in BUILDER_TEXT.items():
        frames += frame(frame_id, b"\0" + cp936(text))
    frames += frame("COMM", b"\0" + b"chi" + cp936(BUILDER_COMMENT_DESCRIPTION) + b"\0" +
                    cp936(BUILDER_COMMENT))
    frames += frame("WXXX", b"\0" + b"\0" + cp936(BUILDER_URL))
    frames += frame("APIC", b"\0" + b"image/png\0" + b"\x03" + cp936(PICTURE_DESCRIPTION) + b"\0" +
                    COVER)
    padding = 16
    # Extended header: count 10 (flags with the CRC bit, padding size, CRC of the frames).
    extended = struct.pack(">IHII", 10, 0x8000, padding, zlib.crc32(frames) & 0xFFFFFFFF)
    plain = extended + frames + b"\0" * padding
    body = unsynchronise(plain)
    assert len(body) > len(plain), "the tag should need unsynchronisation"
    header = b"ID3\x03\x00" + bytes([0x80 | 0x40]) + synchsafe(len(body))
    with open(SOURCE, "rb") as f:
        audio = f.read()
    with open(path, "wb") as f:
        f.write(header + body + audio)


def check_mutagen(path):
    tags = id3.ID3(path, translate=False)
    assert tags.version[:2] == (2, 3), tags.version
    for frame_id, text in MUTAGEN_TEXT.items():
        got = str(tags.getall(frame_id)[0])
        assert got == text, (frame_id, got)
    assert tags.getall("COMM")[0].text[0] == MUTAGEN_COMMENT
    assert tags.getall("WXXX")[0].url == MUTAGEN_URL
    assert tags.getall("APIC")[0].data == COVER
    with open(path, "rb") as f:
        raw = f.read()
    assert raw[:3] == b"ID3" and raw[3] == 3 and raw[-128:-125] == b"TAG"


def check_builder(path):
    # mutagen reads as many bytes after the extended header as the body holds, so the first
    # bytes of the audio (FF F1, not valid unsynchronised data) would stop it from decoding the
    # tag: give it the tag alone, followed by zero bytes.
    with open(path, "rb") as f:
        raw = f.read()
    size = (raw[6] << 21) | (raw[7] << 14) | (raw[8] << 7) | raw[9]
    check_path = path + ".check"
    with open(check_path, "wb") as f:
        f.write(raw[:10 + size] + b"\0" * 64)
    try:
        check_builder_tag(check_path)
    finally:
        os.remove(check_path)


def check_builder_tag(path):
    tags = id3.ID3(path, translate=False)  # mutagen reads encoding 0 as Latin-1: take the bytes back
    assert tags.version[:2] == (2, 3), tags.version
    assert tags.f_unsynch and tags.f_extended
    for frame_id, text in BUILDER_TEXT.items():
        got = str(tags.getall(frame_id)[0]).encode("latin-1")
        assert got == cp936(text), (frame_id, got)
    comm = tags.getall("COMM")[0]
    assert comm.lang == "chi" and comm.desc.encode("latin-1") == cp936(BUILDER_COMMENT_DESCRIPTION)
    assert comm.text[0].encode("latin-1") == cp936(BUILDER_COMMENT)
    assert tags.getall("WXXX")[0].url.encode("latin-1") == cp936(BUILDER_URL)
    assert tags.getall("APIC")[0].data == COVER


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "cover.png"), "wb") as f:
        f.write(COVER)
    mutagen_path = os.path.join(OUT, "mutagen_v23_utf16.aac")
    write_mutagen(mutagen_path)
    check_mutagen(mutagen_path)
    latin1_path = os.path.join(OUT, "mutagen_v23_latin1.aac")
    write_mutagen_latin1(latin1_path)
    check_mutagen_latin1(latin1_path)
    builder_path = os.path.join(OUT, "builder_cp936_unsync.aac")
    write_builder(builder_path)
    check_builder(builder_path)
    for name in sorted(os.listdir(OUT)):
        print(name, os.path.getsize(os.path.join(OUT, name)))


if __name__ == "__main__":
    main()
