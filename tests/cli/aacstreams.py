"""Builders for the tool tests: ADTS parsing, raw and ADIF streams made from ADTS access units,
and ID3 tags. Written from the bitstream layouts, independently of the tool's code."""

import struct

RATES = [96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000,
         7350]


class Bits:
    """MSB-first bit writer."""

    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)
        return self

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)
        return self

    def bytes(self):
        self.align()
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            v = 0
            for b in self.bits[i:i + 8]:
                v = (v << 1) | b
            out.append(v)
        return bytes(out)


def adts_fields(h):
    """The fields of a 7-byte ADTS header."""
    return {
        "sync": (h[0] << 4) | (h[1] >> 4),
        "id": (h[1] >> 3) & 1,
        "layer": (h[1] >> 1) & 3,
        "protection_absent": h[1] & 1,
        "profile": h[2] >> 6,
        "sampling_index": (h[2] >> 2) & 15,
        "channel_config": ((h[2] & 1) << 2) | (h[3] >> 6),
        "frame_length": ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5),
        "buffer_fullness": ((h[5] & 31) << 6) | (h[6] >> 2),
        "raw_blocks": h[6] & 3,
    }


def split_adts(data):
    """[(header_fields, frame_bytes)] of a clean ADTS stream, walked by frame_length."""
    frames = []
    pos = 0
    while pos + 7 <= len(data):
        f = adts_fields(data[pos:pos + 7])
        assert f["sync"] == 0xFFF, "no ADTS sync at %d" % pos
        frames.append((f, data[pos:pos + f["frame_length"]]))
        pos += f["frame_length"]
    assert pos == len(data)
    return frames


def access_units(frames):
    """The raw data blocks of one-block ADTS frames without CRC."""
    units = []
    for f, frame in frames:
        assert f["protection_absent"] == 1 and f["raw_blocks"] == 0
        units.append(frame[7:])
    return units


def audio_specific_config(aot, sampling_index, channel_config):
    return Bits().put(aot, 5).put(sampling_index, 4).put(channel_config, 4).put(0, 3).bytes()


def raw_stream(config, units):
    return bytes([len(config)]) + config + b"".join(units)


def pce_bits(bits, profile, sampling_index, channels, comment=b""):
    """A program_config_element with one front SCE (mono) or CPE (stereo)."""
    bits.put(0, 4).put(profile, 2).put(sampling_index, 4)
    bits.put(1, 4).put(0, 4).put(0, 4).put(0, 2).put(0, 3).put(0, 4)  # one front element
    bits.put(0, 1).put(0, 1).put(0, 1)  # no mixdowns
    bits.put(1 if channels == 2 else 0, 1).put(0, 4)
    bits.align()
    bits.put(len(comment), 8)
    for c in comment:
        bits.put(c, 8)


def adif_stream(profile, sampling_index, channels, units, comment=b""):
    bits = Bits()
    for c in b"ADIF":
        bits.put(c, 8)
    bits.put(0, 1).put(0, 1).put(0, 1)  # no copyright id, original_copy, home
    bits.put(1, 1)  # variable rate: no buffer fullness
    bits.put(96000, 23)
    bits.put(0, 4)  # one program
    pce_bits(bits, profile, sampling_index, channels, comment)
    return bits.bytes() + b"".join(units)


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3_frame(fid, payload):
    return fid.encode() + struct.pack(">I", len(payload)) + b"\0\0" + payload


def utf16_text(units):
    """Text frame payload: encoding 1, BOM, little-endian UTF-16 code units, terminator."""
    return b"\x01\xff\xfe" + b"".join(struct.pack("<H", u) for u in units) + b"\0\0"


def units_of(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return [struct.unpack("<H", data[i:i + 2])[0] for i in range(0, len(data), 2)]


def apic(mime, picture_type, data):
    return id3_frame("APIC", b"\0" + mime.encode() + b"\0" + bytes([picture_type]) + b"\0" + data)


def id3v23(frames, padding=32):
    body = b"".join(frames) + b"\0" * padding
    return b"ID3\x03\x00\x00" + synchsafe(len(body)) + body


def id3v1(title=b"v1 title"):
    tag = b"TAG" + title.ljust(30, b"\0") + b"\0" * 30 + b"\0" * 30 + b"2026" + b"\0" * 30
    return tag + b"\xff"
