#!/usr/bin/env python3
"""Makes the decoder fixtures under tests/data/decoder with a real encoder (Debian's ffmpeg).

Usage: scripts/make_decoder_fixtures.py [--check] [NAME...]   (needs: apt-get install ffmpeg
python3; --check also needs faad). With names, only those cases are made (or checked).

For each case it writes three files holding the same access units:
  NAME.aac   the ADTS stream as ffmpeg wrote it (its frame lengths give every unit's size),
  NAME.raw   one length byte, the AudioSpecificConfig ffmpeg writes into an MP4's extradata,
             then the access units back to back,
  NAME.adif  an ADIF header with a program_config_element for the stream's layout, then the
             access units back to back.
The ADIF headers vary between the cases (constant or variable rate, with or without a
copyright id, with or without a PCE comment) so that every branch of the header is used.
With --check, every ADIF file is decoded with faad and compared, sample for sample, with
faad's decoding of its ADTS original.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "tests", "data", "decoder")

MUSIC = ("aevalsrc='0.3*sin(2*PI*(220+110*sin(2*PI*0.5*t))*t)*(0.6+0.4*sin(2*PI*3*t))"
         "+0.2*sin(2*PI*1320*t)+0.05*(random(0)-0.5)|0.3*sin(2*PI*330*t)"
         "+0.2*sin(2*PI*(880+40*t)*t)+0.05*(random(1)-0.5)':s={rate}")
TONE = "sine=frequency=1000:sample_rate={rate}"
NOISE = "anoisesrc=color=white:sample_rate={rate}:amplitude=0.4"
# Decaying noise bursts: transients that make the encoder switch to short windows and use TNS.
CLICKS = ("aevalsrc='0.9*exp(-200*mod(t,0.2))*(random(0)-0.5)"
          "|0.9*exp(-200*mod(t+0.1,0.2))*(random(1)-0.5)':s={rate}")
# Correlated channels, for mid/side coding; a wide stereo image at a low rate, for intensity.
CORRELATED = ("aevalsrc='0.4*sin(2*PI*440*t)+0.1*sin(2*PI*3000*t)"
              "|0.38*sin(2*PI*440*t+0.05)+0.1*sin(2*PI*3000*t)':s={rate}")
WIDE = ("aevalsrc='0.3*sin(2*PI*6000*t)+0.2*sin(2*PI*9000*t)*sin(2*PI*2*t)+0.1*(random(0)-0.5)"
        "|0.25*sin(2*PI*6000*t+1)+0.2*sin(2*PI*9500*t)+0.1*(random(1)-0.5)':s={rate}")

# name, source, rate, channel layout, seconds, ffmpeg options
CASES = [
    ("lc_44k_stereo", MUSIC, 44100, "stereo", 2, ["-b:a", "128k"]),
    ("main_pred_44k_stereo", MUSIC, 44100, "stereo", 1.5,
     ["-profile:a", "aac_main", "-aac_pred", "1", "-strict", "-2", "-b:a", "96k"]),
    ("ltp_44k_stereo", MUSIC, 44100, "stereo", 1.5,
     ["-profile:a", "aac_ltp", "-aac_ltp", "1", "-strict", "-2", "-b:a", "96k"]),
    ("ms_44k_stereo", CORRELATED, 44100, "stereo", 1, ["-aac_ms", "1", "-b:a", "96k"]),
    ("is_44k_stereo", WIDE, 44100, "stereo", 1, ["-aac_is", "1", "-b:a", "48k"]),
    ("pns_44k_mono", NOISE, 44100, "mono", 1, ["-aac_pns", "1", "-b:a", "32k"]),
    ("tns_short_48k_stereo", CLICKS, 48000, "stereo", 1.5, ["-aac_tns", "1", "-b:a", "64k"]),
    ("lc_48k_mono", TONE, 48000, "mono", 1, ["-b:a", "64k"]),
    ("lc_48k_5_1", MUSIC + ",aformat=channel_layouts=5.1", 48000, "5.1", 1, ["-b:a", "256k"]),
    ("pce_44k_stereo", MUSIC, 44100, "stereo", 1, ["-aac_pce", "1", "-b:a", "96k"]),
]
for _rate in (8000, 11025, 16000, 22050, 24000, 32000, 64000, 88200, 96000):
    CASES.append(("lc_%d_mono" % _rate, MUSIC, _rate, "mono", 1,
                  ["-b:a", "%dk" % min(64, max(16, _rate // 1000))]))
# Eight channels: ffmpeg writes channel configuration 7 into the ADTS headers and the raw
# form's configuration (the centre, two front pairs, a back pair, the LFE, by the
# configuration table: 7.1 with wide fronts). The ADIF header's program config element
# places the same elements as the usual 7.1 (a side pair, then a back pair), which is how
# ffmpeg itself reads configuration 7: its decoding of the ADIF file is its decoding of the
# ADTS one.
CASES.append(("lc_48k_7_1", MUSIC + ",aformat=channel_layouts=7.1", 48000, "7.1", 0.5,
              ["-b:a", "320k"]))

SAMPLING_INDEX = {96000: 0, 88200: 1, 64000: 2, 48000: 3, 44100: 4, 32000: 5, 24000: 6,
                  22050: 7, 16000: 8, 12000: 9, 11025: 10, 8000: 11, 7350: 12}


def run(args):
    subprocess.run(args, check=True)


def adts_frames(data):
    """(header length, frame) of each ADTS frame."""
    frames, pos = [], 0
    while pos + 7 <= len(data):
        assert data[pos] == 0xFF and data[pos + 1] & 0xF0 == 0xF0, "lost ADTS sync"
        length = ((data[pos + 3] & 3) << 11) | (data[pos + 4] << 3) | (data[pos + 5] >> 5)
        assert data[pos + 6] & 3 == 0, "one raw data block per frame expected"
        header = 7 if data[pos + 1] & 1 else 9
        frames.append(data[pos + header:pos + length])
        pos += length
    assert pos == len(data)
    return frames


def descriptor(data, pos):
    tag = data[pos]
    pos += 1
    size = 0
    while True:
        b = data[pos]
        pos += 1
        size = (size << 7) | (b & 0x7F)
        if not b & 0x80:
            return tag, pos, size


def mp4_audio_specific_config(path):
    """The DecoderSpecificInfo of the esds box of an MP4 file."""
    data = open(path, "rb").read()
    at = data.index(b"esds") + 4 + 4  # box type, version and flags
    tag, pos, _ = descriptor(data, at)
    assert tag == 3
    flags = data[pos + 2]
    pos += 3
    if flags & 0x80:
        pos += 2
    if flags & 0x40:
        pos += 1 + data[pos]
    if flags & 0x20:
        pos += 2
    tag, pos, _ = descriptor(data, pos)
    assert tag == 4
    pos += 13
    tag, pos, size = descriptor(data, pos)
    assert tag == 5
    return data[pos:pos + size]


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, width):
        self.bits += [(value >> (width - 1 - i)) & 1 for i in range(width)]

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)

    def bytes(self):
        assert len(self.bits) % 8 == 0
        return bytes(int("".join(map(str, self.bits[i:i + 8])), 2)
                     for i in range(0, len(self.bits), 8))


# Elements of each layout as ffmpeg's encoder writes them: (is_cpe, tag) for the front, side
# and back lists, and the LFE tags.
LAYOUTS = {
    "mono": ([(0, 0)], [], [], []),
    "stereo": ([(1, 0)], [], [], []),
    "5.1": ([(0, 0), (1, 0)], [], [(1, 1)], [0]),
    "7.1": ([(0, 0), (1, 0)], [(1, 1)], [(1, 2)], [0]),
}


def program_config_element(w, profile, sampling_index, layout, comment):
    front, side, back, lfe = LAYOUTS[layout]
    w.put(0, 4)  # element_instance_tag
    w.put(profile, 2)
    w.put(sampling_index, 4)
    w.put(len(front), 4)
    w.put(len(side), 4)
    w.put(len(back), 4)
    w.put(len(lfe), 2)
    w.put(0, 3)  # num_assoc_data_elements
    w.put(0, 4)  # num_valid_cc_elements
    w.put(0, 1)  # mono_mixdown_present
    w.put(0, 1)  # stereo_mixdown_present
    w.put(0, 1)  # matrix_mixdown_idx_present
    for is_cpe, tag in front + side + back:
        w.put(is_cpe, 1)
        w.put(tag, 4)
    for tag in lfe:
        w.put(tag, 4)
    w.align()  # the header starts on a byte, so this is the PCE's byte_alignment()
    w.put(len(comment), 8)
    for b in comment:
        w.put(b, 8)


def adif_header(variant, profile, sampling_index, layout, bitrate):
    w = Bits()
    for b in b"ADIF":
        w.put(b, 8)
    with_copyright = variant % 2 == 1
    constant_rate = variant % 3 == 1
    w.put(int(with_copyright), 1)
    if with_copyright:
        for b in b"aacrdr-id":
            w.put(b, 8)
    w.put(0, 1)  # original_copy
    w.put(0, 1)  # home
    w.put(0 if constant_rate else 1, 1)  # bitstream_type
    w.put(bitrate, 23)
    w.put(0, 4)  # num_program_config_elements - 1
    if constant_rate:
        w.put(0, 20)  # adif_buffer_fullness
    comment = b"decoder fixture" if variant % 4 == 2 else b""
    program_config_element(w, profile, sampling_index, layout, comment)
    w.align()
    return w.bytes()


def make(variant, case, tmp):
    name, source, rate, layout, seconds, options = case
    adts = os.path.join(OUT, name + ".aac")
    run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         source.format(rate=rate), "-t", str(seconds), "-ar", str(rate), "-ac",
         str({"mono": 1, "stereo": 2, "5.1": 6, "7.1": 8}[layout]), "-c:a", "aac"] + options +
        ["-f", "adts", adts])
    units, asc, raw, adif = raw_and_adif(adts, rate, layout, variant, tmp)
    open(os.path.join(OUT, name + ".raw"), "wb").write(raw)
    open(os.path.join(OUT, name + ".adif"), "wb").write(adif)
    print("%-24s %4d units, config %s, ADIF header %d bytes" %
          (name, len(units), asc.hex(), len(adif) - len(raw) + 1 + len(asc)))


def raw_and_adif(adts, rate, layout, variant, tmp):
    """The access units of the ADTS file `adts`, the AudioSpecificConfig that ffmpeg writes for
    them into an MP4, and the raw and ADIF files holding the same units."""
    m4a = os.path.join(tmp, os.path.basename(adts) + ".m4a")
    run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", adts, "-c", "copy", m4a])
    asc = mp4_audio_specific_config(m4a)
    data = open(adts, "rb").read()
    units = adts_frames(data)
    profile = data[2] >> 6
    sampling_index = (data[2] >> 2) & 0xF
    assert sampling_index == SAMPLING_INDEX[rate]
    body = b"".join(units)
    bitrate = int(len(body) * 8 * rate / (1024 * len(units)))
    header = adif_header(variant, profile, sampling_index, layout, bitrate)
    return units, asc, bytes([len(asc)]) + asc + body, header + body


def faad_pcm(path, tmp):
    wav = os.path.join(tmp, "out.wav")
    run(["faad", "-q", "-o", wav, path])
    data = open(wav, "rb").read()
    return data[data.index(b"data") + 8:]


def check(tmp, cases):
    for case in cases:
        name = case[0]
        a = faad_pcm(os.path.join(OUT, name + ".aac"), tmp)
        b = faad_pcm(os.path.join(OUT, name + ".adif"), tmp)
        print("%-24s ADTS %7d PCM bytes, ADIF %7d: %s" %
              (name, len(a), len(b), "same" if a == b else "DIFFERENT"))


def main():
    os.makedirs(OUT, exist_ok=True)
    names = [a for a in sys.argv[1:] if not a.startswith("--")]
    unknown = set(names) - {case[0] for case in CASES}
    if unknown:
        sys.exit("no such case: " + ", ".join(sorted(unknown)))
    chosen = [(v, c) for v, c in enumerate(CASES) if not names or c[0] in names]
    with tempfile.TemporaryDirectory() as tmp:
        if "--check" in sys.argv[1:]:
            check(tmp, [c for _, c in chosen])
            return
        for variant, case in chosen:
            make(variant, case, tmp)


if __name__ == "__main__":
    main()
