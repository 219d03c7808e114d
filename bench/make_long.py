#!/usr/bin/env python3
"""Builds the long test files of bench/compare.sh and counts their frames independently.

Usage: bench/make_long.py FIXTURE_STEM OUT_DIR SECONDS

FIXTURE_STEM names three committed files holding the same access units: STEM.aac (ADTS),
STEM.raw (length byte, AudioSpecificConfig, units) and STEM.adif (ADIF header, units). The ADTS
file is repeated whole until the stream lasts at least SECONDS; the raw and ADIF files keep
their header once and repeat their access units as many times. Writes long.aac, long.raw,
long.adif, long.aac.sizes (every ADTS frame's length) and long.units.sizes (every access unit's
length), one number a line, and prints a JSON summary with the frame count walked from the
ADTS headers of long.aac and the true duration (frames x 1024 / sampling rate).
"""
import json
import math
import os
import sys

RATES = [96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000,
         7350]


def walk_adts(data):
    """(frame length, header length) of every ADTS frame, from the headers alone."""
    out, pos = [], 0
    while pos < len(data):
        if pos + 7 > len(data) or data[pos] != 0xFF or data[pos + 1] & 0xF6 != 0xF0:
            raise SystemExit("no ADTS header at offset %d" % pos)
        length = ((data[pos + 3] & 0x03) << 11) | (data[pos + 4] << 3) | (data[pos + 5] >> 5)
        if length < 7 or pos + length > len(data):
            raise SystemExit("bad frame length at offset %d" % pos)
        if data[pos + 6] & 0x03:
            raise SystemExit("more than one raw data block in the frame at offset %d" % pos)
        out.append((length, 7 if data[pos + 1] & 0x01 else 9))
        pos += length
    return out


def main():
    stem, out_dir, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    adts = open(stem + ".aac", "rb").read()
    frames = walk_adts(adts)
    rate = RATES[(adts[2] >> 2) & 0x0F]
    units = b"".join(adts[p + h:p + n] for p, (n, h) in
                     zip([sum(f[0] for f in frames[:i]) for i in range(len(frames))], frames))
    copies = math.ceil(seconds * rate / (1024 * len(frames)))

    def header_of(path):
        data = open(path, "rb").read()
        if not data.endswith(units):
            raise SystemExit("%s does not end in the access units of %s.aac" % (path, stem))
        return data[:len(data) - len(units)]

    raw_header = header_of(stem + ".raw")
    adif_header = header_of(stem + ".adif")
    if len(raw_header) != 1 + raw_header[0] or adif_header[:4] != b"ADIF":
        raise SystemExit("unexpected stream headers")

    os.makedirs(out_dir, exist_ok=True)
    long_adts = adts * copies
    with open(os.path.join(out_dir, "long.aac"), "wb") as f:
        f.write(long_adts)
    with open(os.path.join(out_dir, "long.raw"), "wb") as f:
        f.write(raw_header + units * copies)
    with open(os.path.join(out_dir, "long.adif"), "wb") as f:
        f.write(adif_header + units * copies)

    # The frame count comes from walking the long file itself, not from copies x frames.
    walked = walk_adts(long_adts)
    with open(os.path.join(out_dir, "long.aac.sizes"), "w") as f:
        f.write("".join("%d\n" % n for n, _ in walked))
    with open(os.path.join(out_dir, "long.units.sizes"), "w") as f:
        f.write("".join("%d\n" % (n - h) for n, h in walked))
    print(json.dumps({
        "fixture": stem + ".aac",
        "copies": copies,
        "frames": len(walked),
        "rate": rate,
        "true_duration": len(walked) * 1024 / rate,
        "adts_bytes": len(long_adts),
        "raw_bytes": len(raw_header) + len(units) * copies,
        "adif_bytes": len(adif_header) + len(units) * copies,
        "unit_bytes": len(units) * copies,
    }))


if __name__ == "__main__":
    main()
