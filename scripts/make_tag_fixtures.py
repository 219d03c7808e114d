#!/usr/bin/python3
"""Makes the tagged fixtures under tests/data/tags from tests/data/adts_44k_stereo.aac.

- mutagen_v23_utf16.aac: an ID3v2.3 tag written by mutagen (UTF-16 text frames, COMM, WXXX,
  APIC with a small PNG), padding, and an ID3v1 trailer.
- mutagen_v23_latin1.aac: the same by mutagen in Latin-1 (ASCII text), a WXXX with a
  description, and an APIC in UTF-16.
- builder_cp936_unsync.aac: an ID3v2.3 tag assembled here: encoding-0 text in code page 936,
  an extended header with a CRC, unsynchronisation, and an APIC with the same PNG.
- mutagen_v24_utf8.aac: mutagen's own version (ID3v2.4) in UTF-8: several values in one
  frame, TDRC, a numeric genre, COMM, WXXX and the APIC.
- builder_v23_tdrc.aac: an ID3v2.3 tag holding TDRC instead of TYER.
- builder_v24_unsync_dli.aac: an ID3v2.4 tag whose frames carry per-frame unsynchronisation
  and a data length indicator (the APIC needs it), a grouped frame, Latin-1 text.
- builder_v24_plain_sizes.aac: an ID3v2.4 tag with plain 32-bit frame sizes, as some writers
  put there (the APIC is larger than 127 bytes, so the two readings differ).
- builder_v22.aac: an ID3v2.2 tag: three-letter frames, PIC with the image format PNG.
- mutagen_apev2_id3v1.aac: an APEv2 tag written by mutagen (text items, the cover as
  "Cover Art (Front)"), then an ID3v1.1 tag after it, as foobar2000 lays them out.
- builder_id3v1_latin1.aac: an ID3v1 tag alone, Latin-1 text and an extended genre index.
- builder_id3v1_gbk.aac: an ID3v1.1 tag alone, GBK text, a track and a genre index.
- builder_lyrics3_id3v1.aac: a Lyrics3v2 block before an ID3v1 tag.
- gst_apev2_start.aac: an APEv2 tag at the start of the file, written by GStreamer's apev2mux
  (header, text items, footer, then the stream).
- mutagen_id3v2_gst_apev2.aac: the same file with an ID3v2.3 tag written before it by mutagen,
  which holds only a title and a year: the rest comes from the APE tag.
- cover.png: the picture the tags carry.

The strings written here are the ones tests/tags/tag_fixture_test.cpp expects. Each tag is read
back with mutagen as a check of its framing before it is kept.

Usage: scripts/make_tag_fixtures.py   (needs: apt-get install python3-mutagen
gstreamer1.0-tools gstreamer1.0-plugins-good)
"""
import os
import shutil
import struct
import subprocess
import zlib

import mutagen.apev2 as apev2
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


# What the ID3v2.4 tag holds (UTF-8; the artist frame has two values).
V24_TEXT = {
    "TIT2": ["Sine \u2013 v2.4 \u6807\u9898"],
    "TPE1": ["First Artist", "Second Artist"],
    "TALB": ["Album \u00e9t\u00e9"],
    "TDRC": ["2023-07-14"],
    "TCON": ["(13)"],
    "TRCK": ["5/9"],
    "TCOM": ["Compos\u00e9r 4"],
}
V24_COMMENT = "Comment in UTF-8 \u2713"
V24_URL = "http://example.org/v24"

# Version 2.2: three-letter frames, Latin-1 (encoding 0) and UTF-16 (encoding 1) text.
V22_LATIN1 = {"TT2": "Title two-two", "TAL": "Caf\u00e9 Album", "TYE": "1999", "TCO": "17",
              "TRK": "2", "TLE": "4000", "TCM": "Composer 22"}
V22_UTF16 = {"TP1": "Artist \u00c5\u00e9 \u266b", "TOA": "Orig \u6d41"}
V22_COMMENT = "Comment two-two"
V22_URL = "http://example.net/v22"

# The APEv2 items (UTF-8); the ID3v1 tag after them gives the year and the genre they lack.
APE_ITEMS = {"Title": "APE Title \u266b", "Artist": "APE Artist", "Album": "APE Album",
             "Track": "4", "Composer": "APE Composer", "Comment": "APE comment \u00e9"}
ID3V1_AFTER_APE = {"title": "v1 title", "artist": "v1 artist", "album": "", "year": "2021",
                   "comment": "", "track": 9, "genre": 26}
# An ID3v1.1 tag alone: GBK text, track 11, genre 13 (Pop).
ID3V1_GBK = {"title": "\u6d41\u884c\u6b4c\u66f2", "artist": "\u6b4c\u624b", "album": "Album v1",
             "year": "2020", "comment": "\u8bc4\u8bba", "track": 11, "genre": 13}
# A Latin-1 ID3v1.0 tag with an extended genre index (145: Anime).
ID3V1_LATIN1 = {"title": "Caf\u00e9 M\u00fcller", "artist": "Bj\u00f6rk", "album": "D\u00e9j\u00e0 vu",
                "year": "1987", "comment": "No track here, just a comment", "track": None,
                "genre": 145}
LYRICS3_ID3V1 = {"title": "After lyrics", "artist": "Lyrics3 writer", "album": "", "year": "",
                 "comment": "", "track": 1, "genre": 255}


def id3v1(fields, encode):
    def field(text, size):
        data = encode(text)
        assert len(data) <= size, text
        return data + b"\0" * (size - len(data))

    comment_size = 28 if fields["track"] is not None else 30
    out = b"TAG" + field(fields["title"], 30) + field(fields["artist"], 30) + \
        field(fields["album"], 30) + field(fields["year"], 4) + \
        field(fields["comment"], comment_size)
    if fields["track"] is not None:
        out += b"\0" + bytes([fields["track"]])
    out += bytes([fields["genre"]])
    assert len(out) == 128
    return out


def audio():
    with open(SOURCE, "rb") as f:
        return f.read()


def write_mutagen_v24(path):
    shutil.copyfile(SOURCE, path)
    tags = id3.ID3()
    utf8 = id3.Encoding.UTF8
    for frame_id, values in V24_TEXT.items():
        tags.add(getattr(id3, frame_id)(encoding=utf8, text=values))
    tags.add(id3.COMM(encoding=utf8, lang="eng", desc="", text=V24_COMMENT))
    tags.add(id3.WXXX(encoding=utf8, desc="home", url=V24_URL))
    tags.add(id3.APIC(encoding=utf8, mime="image/png", type=3, desc="Cover", data=COVER))
    tags.save(path, v1=0, v2_version=4)


def check_mutagen_v24(path):
    tags = id3.ID3(path, translate=False)
    assert tags.version[:2] == (2, 4), tags.version
    for frame_id, values in V24_TEXT.items():
        got = [str(v) for v in tags.getall(frame_id)[0].text]
        assert got == values, (frame_id, got)
    assert tags.getall("COMM")[0].text[0] == V24_COMMENT
    assert tags.getall("WXXX")[0].url == V24_URL
    assert tags.getall("APIC")[0].data == COVER


def write_v23_tdrc(path):
    frames = frame("TIT2", b"\0TDRC year") + frame("TDRC", b"\0" + b"2019-03-02T10:00")
    header = b"ID3\x03\x00\x00" + synchsafe(len(frames) + 10)
    with open(path, "wb") as f:
        f.write(header + frames + b"\0" * 10 + audio())


def check_v23_tdrc(path):
    tags = id3.ID3(path, translate=False)
    assert tags.version[:2] == (2, 3) and str(tags.getall("TDRC")[0]) == "2019-03-02 10:00"
    assert not tags.getall("TYER")


def frame24(frame_id, data, flags=0, unsync=False, dli=False, group=None):
    """A version-4 frame: synchsafe size, format flags, the group byte and the data length
    indicator before the data, the data unsynchronised when asked."""
    stored = unsynchronise(data) if unsync else data
    prefix = b""
    if group is not None:
        flags |= 0x40
        prefix += bytes([group])
    if dli:
        flags |= 0x01
        prefix += synchsafe(len(data))
    if unsync:
        flags |= 0x02
    body = prefix + stored
    return frame_id.encode() + synchsafe(len(body)) + b"\0" + bytes([flags]) + body


V24B_TEXT = {"TIT2": "Unsync title \u00e9", "TPE1": "Grouped artist", "TALB": "DLI album"}


def write_v24_unsync_dli(path):
    frames = frame24("TIT2", b"\0" + V24B_TEXT["TIT2"].encode("latin-1"), dli=True)
    frames += frame24("TPE1", b"\0" + V24B_TEXT["TPE1"].encode("latin-1"), group=7)
    frames += frame24("TALB", b"\0" + V24B_TEXT["TALB"].encode("latin-1"), unsync=True, dli=True)
    apic = b"\0image/png\0\x03\0" + COVER
    assert unsynchronise(apic) != apic, "the picture should need unsynchronisation"
    frames += frame24("APIC", apic, unsync=True, dli=True)
    body = frames + b"\0" * 32
    with open(path, "wb") as f:
        f.write(b"ID3\x04\x00\x00" + synchsafe(len(body)) + body + audio())


def check_v24(path, texts):
    tags = id3.ID3(path)
    assert tags.version[:2] == (2, 4), tags.version
    for frame_id, text in texts.items():
        assert str(tags.getall(frame_id)[0]) == text, frame_id
    assert tags.getall("APIC")[0].data == COVER


V24C_TEXT = {"TIT2": "Plain sizes", "TPE1": "iTunes-like writer"}


def write_v24_plain_sizes(path):
    frames = b""
    for frame_id, text in V24C_TEXT.items():
        frames += frame(frame_id, b"\3" + text.encode())
    apic = b"\0image/png\0\x03\0" + COVER
    assert len(apic) > 127 and len(apic) < 0x4000
    frames += frame("APIC", apic)  # plain 32-bit size
    body = frames + b"\0" * 16
    with open(path, "wb") as f:
        f.write(b"ID3\x04\x00\x00" + synchsafe(len(body)) + body + audio())


def frame22(frame_id, data):
    return frame_id.encode() + struct.pack(">I", len(data))[1:] + data


def utf16(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


def write_v22(path):
    frames = b""
    for frame_id, text in V22_LATIN1.items():
        frames += frame22(frame_id, b"\0" + text.encode("latin-1"))
    for frame_id, text in V22_UTF16.items():
        frames += frame22(frame_id, b"\1" + utf16(text))
    frames += frame22("COM", b"\0eng" + b"desc\0" + V22_COMMENT.encode())
    frames += frame22("WXX", b"\0" + b"\0" + V22_URL.encode())
    frames += frame22("PIC", b"\0PNG\x03" + b"\0" + COVER)
    body = frames + b"\0" * 20
    with open(path, "wb") as f:
        f.write(b"ID3\x02\x00\x00" + synchsafe(len(body)) + body + audio())


def check_v22(path):
    tags = id3.ID3(path)  # mutagen reads version 2.2 as the version-2.4 frames
    assert tags.version[:2] == (2, 2), tags.version
    assert str(tags.getall("TIT2")[0]) == V22_LATIN1["TT2"]
    assert str(tags.getall("TPE1")[0]) == V22_UTF16["TP1"]
    assert tags.getall("COMM")[0].text[0] == V22_COMMENT
    assert tags.getall("APIC")[0].data == COVER and tags.getall("APIC")[0].mime == "image/png"


def write_apev2_id3v1(path):
    shutil.copyfile(SOURCE, path)
    tags = apev2.APEv2()
    for key, value in APE_ITEMS.items():
        tags[key] = value
    tags["Cover Art (Front)"] = apev2.APEValue(b"cover.png\0" + COVER, apev2.BINARY)
    tags.save(path)
    with open(path, "ab") as f:
        f.write(id3v1(ID3V1_AFTER_APE, lambda t: t.encode("latin-1")))


def check_apev2(path):
    # mutagen looks for the APE tag before an ID3v1 tag as well.
    tags = apev2.APEv2(path)
    for key, value in APE_ITEMS.items():
        assert str(tags[key]) == value, key
    assert tags["Cover Art (Front)"].value == b"cover.png\0" + COVER
    with open(path, "rb") as f:
        raw = f.read()
    assert raw[-128:-125] == b"TAG" and raw[-160:-152] == b"APETAGEX"


def write_id3v1(path, fields, encoding):
    with open(path, "wb") as f:
        f.write(audio() + id3v1(fields, lambda t: t.encode(encoding)))


def write_lyrics3(path):
    fields = b"IND00003110" + b"LYR00019[00:01]Lyrics line" + b"ETT00012After lyrics"
    block = b"LYRICSBEGIN" + fields
    block += b"%06dLYRICS200" % len(block)
    with open(path, "wb") as f:
        f.write(audio() + block + id3v1(LYRICS3_ID3V1, lambda t: t.encode("latin-1")))


def check_id3v1(path, fields, encoding):
    import mutagen.id3._id3v1 as v1  # mutagen's ID3v1 reader, as a check of the layout
    with open(path, "rb") as f:
        raw = f.read()
    frames = v1.ParseID3v1(raw[-128:])
    assert str(frames["TIT2"]).encode("latin-1") == fields["title"].encode(encoding), frames


# The APEv2 tag apev2mux writes at the start (GStreamer tag names; the items it makes of them
# are checked with mutagen), and the ID3v2 tag written before it.
GST_APE_TAGS = {"title": "GStreamer APE title \u266b", "artist": "Apev2mux Artist",
                "album": "Leading Album \u00e9", "comment": "Written at the start",
                "genre": "Ambient"}
GST_APE_TRACK = 6
ID3V2_BEFORE_APE = {"TIT2": "ID3v2 title before APE", "TYER": "2022"}


def write_gst_apev2(path):
    def quoted(text):
        return '\\"' + text + '\\"'

    tags = ",".join(f"{k}={quoted(v)}" for k, v in GST_APE_TAGS.items())
    tags += f",track-number=(uint){GST_APE_TRACK}"
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", f"location={SOURCE}", "!", "taginject",
                    f'tags="{tags}"', "!", "apev2mux", "!", "filesink", f"location={path}"],
                   check=True)


def check_gst_apev2(path):
    tags = apev2.APEv2(path)  # mutagen finds an APE tag at the start as well
    keys = {"title": "Title", "artist": "Artist", "album": "Album", "comment": "Comment",
            "genre": "Genre"}
    for name, key in keys.items():
        assert str(tags[key]) == GST_APE_TAGS[name], (key, str(tags[key]))
    assert str(tags["Track"]) == str(GST_APE_TRACK)
    with open(path, "rb") as f:
        raw = f.read()
    flags = struct.unpack("<I", raw[20:24])[0]
    assert raw[:8] == b"APETAGEX" and flags & 0x20000000, "the tag opens with its header"
    size = struct.unpack("<I", raw[12:16])[0]
    assert raw[32 + size - 32:32 + size - 24] == b"APETAGEX", "its footer ends it"
    assert raw[32 + size:] == audio()


def write_id3v2_before_apev2(path):
    shutil.copyfile(os.path.join(OUT, "gst_apev2_start.aac"), path)
    tags = id3.ID3()
    for frame_id, text in ID3V2_BEFORE_APE.items():
        tags.add(getattr(id3, frame_id)(encoding=id3.Encoding.LATIN1, text=text))
    tags.save(path, v1=0, v2_version=3)


def check_id3v2_before_apev2(path):
    tags = id3.ID3(path, translate=False)
    assert tags.version[:2] == (2, 3), tags.version
    for frame_id, text in ID3V2_BEFORE_APE.items():
        assert str(tags.getall(frame_id)[0]) == text, frame_id
    with open(path, "rb") as f:
        raw = f.read()
    size = (raw[6] << 21) | (raw[7] << 14) | (raw[8] << 7) | raw[9]
    with open(os.path.join(OUT, "gst_apev2_start.aac"), "rb") as f:
        assert raw[10 + size:] == f.read(), "the APE tag and the stream follow the ID3v2 tag"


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
    steps = [
        ("mutagen_v24_utf8.aac", write_mutagen_v24, check_mutagen_v24),
        ("builder_v23_tdrc.aac", write_v23_tdrc, check_v23_tdrc),
        # mutagen passes over grouped frames: the check leaves TPE1 out.
        ("builder_v24_unsync_dli.aac", write_v24_unsync_dli,
         lambda p: check_v24(p, {k: v for k, v in V24B_TEXT.items() if k != "TPE1"})),
        ("builder_v24_plain_sizes.aac", write_v24_plain_sizes,
         lambda p: check_v24(p, V24C_TEXT)),
        ("builder_v22.aac", write_v22, check_v22),
        ("mutagen_apev2_id3v1.aac", write_apev2_id3v1, check_apev2),
        ("builder_id3v1_latin1.aac", lambda p: write_id3v1(p, ID3V1_LATIN1, "latin-1"),
         lambda p: check_id3v1(p, ID3V1_LATIN1, "latin-1")),
        ("builder_id3v1_gbk.aac", lambda p: write_id3v1(p, ID3V1_GBK, "gbk"),
         lambda p: check_id3v1(p, ID3V1_GBK, "gbk")),
        ("builder_lyrics3_id3v1.aac", write_lyrics3,
         lambda p: check_id3v1(p, LYRICS3_ID3V1, "latin-1")),
        ("gst_apev2_start.aac", write_gst_apev2, check_gst_apev2),
        ("mutagen_id3v2_gst_apev2.aac", write_id3v2_before_apev2, check_id3v2_before_apev2),
    ]
    for name, write, check in steps:
        path = os.path.join(OUT, name)
        write(path)
        check(path)
    for name in sorted(os.listdir(OUT)):
        print(name, os.path.getsize(os.path.join(OUT, name)))


if __name__ == "__main__":
    main()
