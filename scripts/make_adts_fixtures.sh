#!/usr/bin/env bash
# Makes the ADTS fixtures under tests/data with a real encoder (Debian's ffmpeg), and tagged
# copies of some of them (a leading ID3v2.3 tag and a trailing ID3v1 tag).
# Usage: scripts/make_adts_fixtures.sh   (needs: apt-get install ffmpeg python3)
set -euo pipefail
cd "$(dirname "$0")/../tests/data"

enc() { # name rate channels seconds source
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$5" -t "$4" -ar "$2" -ac "$3" \
    -c:a aac -b:a 96k -f adts "$1"
}
enc adts_44k_stereo.aac 44100 2 3 "sine=frequency=440:sample_rate=44100,aformat=channel_layouts=stereo"
enc adts_48k_mono.aac 48000 1 2 "sine=frequency=1000:sample_rate=48000"
enc adts_32k_stereo.aac 32000 2 2 "anoisesrc=color=pink:sample_rate=32000:amplitude=0.3,aformat=channel_layouts=stereo"
# 7.1 whose layout a program config element gives (channel configuration 0 in every header).
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 2 \
  -filter_complex "[0]pan=7.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0|SL=c0|SR=c0" \
  -c:a aac -aac_pce 1 -b:a 128k -f adts adts_48k_7_1_pce.aac

python3 - <<'PY'
import struct

def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])

def frame(fid, payload):
    return fid.encode() + struct.pack(">I", len(payload)) + b"\0\0" + payload

def utf16(text):
    return b"\x01" + b"\xff\xfe" + text.encode("utf-16-le") + b"\0\0"

body = frame("TIT2", utf16("Sine at 440 Hz")) + frame("TPE1", utf16("aacrdr tests"))
body += b"\0" * 64  # padding
id3v2 = b"ID3\x03\x00\x00" + synchsafe(len(body)) + body
id3v1 = b"TAG" + b"Sine at 440 Hz".ljust(30, b"\0") + b"aacrdr tests".ljust(30, b"\0")
id3v1 += b"\0" * 30 + b"2026" + b"\0" * 30 + b"\xff"
assert len(id3v1) == 128

src = open("adts_44k_stereo.aac", "rb").read()
open("adts_44k_stereo_tagged.aac", "wb").write(id3v2 + src + id3v1)
open("adts_48k_mono_v1.aac", "wb").write(open("adts_48k_mono.aac", "rb").read() + id3v1)
PY
ls -l adts_*.aac
