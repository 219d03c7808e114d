#!/usr/bin/env python3
"""Makes the non-repeating stream of bench/compare.sh: pink noise with a tone, encoded by ffmpeg.

Usage: bench/make_noise.py OUT_DIR [SECONDS]   (default 600; needs ffmpeg)

Repeating one short fixture lets the sizing loops run on codewords, bands and branches they have
seen many times over; this stream has none of that. Two independent pink-noise channels (fixed
seeds) with a 440 Hz tone in both, 44100 Hz stereo, encoded by ffmpeg's AAC encoder at 160 kb/s
into noise.aac (ADTS); noise.raw (length byte, AudioSpecificConfig, units) and noise.adif (ADIF
header, units) hold the same access units, made by scripts/make_decoder_fixtures.py's converter.
Also writes noise.aac.sizes (every ADTS frame's length) and noise.units.sizes (every access
unit's length), one number a line, and prints a JSON summary: the frame count walked from the
ADTS headers, the true duration, the sizes and how many distinct units the stream holds.
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "scripts"))
import make_decoder_fixtures as fixtures  # noqa: E402

RATE = 44100
SOURCE = ("anoisesrc=color=pink:sample_rate={r}:amplitude=0.25:seed=13[l];"
          "anoisesrc=color=pink:sample_rate={r}:amplitude=0.25:seed=31[r];"
          "[l][r]join=inputs=2:channel_layout=stereo[n];"
          "sine=frequency=440:sample_rate={r},volume=0.3,aformat=channel_layouts=stereo[t];"
          "[n][t]amix=inputs=2:normalize=0:duration=shortest").format(r=RATE)


def main():
    out_dir = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 600
    os.makedirs(out_dir, exist_ok=True)
    adts = os.path.join(out_dir, "noise.aac")
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                    "-filter_complex", SOURCE, "-t", "%g" % seconds, "-c:a", "aac", "-b:a",
                    "160k", "-f", "adts", adts], check=True)
    with tempfile.TemporaryDirectory() as tmp:
        units, _, raw, adif = fixtures.raw_and_adif(adts, RATE, "stereo", 0, tmp)
    with open(os.path.join(out_dir, "noise.raw"), "wb") as f:
        f.write(raw)
    with open(os.path.join(out_dir, "noise.adif"), "wb") as f:
        f.write(adif)
    data = open(adts, "rb").read()
    frames, pos = [], 0
    for unit in units:
        header = 7 if data[pos + 1] & 1 else 9
        frames.append(header + len(unit))
        pos += header + len(unit)
    with open(os.path.join(out_dir, "noise.aac.sizes"), "w") as f:
        f.write("".join("%d\n" % n for n in frames))
    with open(os.path.join(out_dir, "noise.units.sizes"), "w") as f:
        f.write("".join("%d\n" % len(u) for u in units))
    print(json.dumps({
        "frames": len(units),
        "rate": RATE,
        "seconds": seconds,
        "true_duration": len(units) * 1024 / RATE,
        "adts_bytes": len(data),
        "raw_bytes": len(raw),
        "adif_bytes": len(adif),
        "unit_bytes": sum(len(u) for u in units),
        "distinct_units": len(set(units)),
    }))


if __name__ == "__main__":
    main()
