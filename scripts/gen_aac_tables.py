#!/usr/bin/env python3
"""Generates the decoder's table sources from the AAC table data files.

Usage: scripts/gen_aac_tables.py [--check] [TABLE_DIR]

TABLE_DIR holds the tab-separated data files (huffman_codebooks.tsv, scalefactor_codebook.tsv,
swb_offsets.tsv, pred_sfb_max.tsv, sampling_rates.tsv, sbr_codebooks.tsv); by default
decoder/tables. Writes decoder/huffman_tables.cpp, decoder/band_tables.cpp and
decoder/sbr_tables.cpp. With --check it writes nothing: it
compares what it would write with the committed files, names each that differs, and exits
with status 1 when any does.

Huffman codebooks become two-level lookup tables of 32-bit entries (layout in
decoder/huffman_tables.h): the first ROOT_BITS bits of a codeword index the root table; a
longer codeword's prefix leads to a sub-table indexed by the next bits. A codeword's entry
also holds the number of bits that sizing skips for it: its length plus the sign bits that
follow it in an unsigned codebook.

Each codebook also gets a run table for sizing, indexed by the next RUN_BITS[book] bits, a
byte an entry: how many whole codewords, each with its sign bits, those bits begin with (bits
6-7, at most RUN_MAX_COUNT) and how many bits they take (bits 0-5), and the most codewords any
entry holds.
A run stops before the first codeword that does not fit and before an escape codeword of
codebook 11, whose escapes follow it.
"""
import os
import sys

ROOT_BITS = 8
SUB_FLAG = 1 << 31
SKIP_SHIFT = 24  # bits 24-28 of a codeword entry: its length plus its sign bits
# The bits that index each codebook's run table (HuffBook::runBits; one of kHuffRunWidths),
# as measured best: 14 for codebook 4, the most used at middle rates (60 % of the codewords of
# the non-repeating benchmark stream) and with long codewords (7.2 bits with their signs on
# average), so that a lookup takes more of them (at most 1.55 a lookup on that stream, against
# 1.35 with 13 bits); 12 elsewhere, where a wider table only crowds the cache (13 or 14 for
# every codebook measured slower). Three steps of 14 bits and the next step's index are what one
# refill of a window holds. Key 0 is the scale-factor codebook.
RUN_BITS = {0: 12, 1: 12, 2: 12, 3: 12, 4: 14, 5: 12, 6: 12, 7: 12, 8: 12, 9: 12, 10: 12, 11: 12}
# The most codewords one run-table entry takes: what two bits of a one-byte entry hold. Longer
# runs (of the 1- to 3-bit codewords of codebooks 1, 3, 5, 7, 9 and the scale-factor codebook)
# would leave more of each count to the checked single steps at its end (a group is taken
# unchecked only while three full runs are left) than they save.
RUN_MAX_COUNT = 3
UNSIGNED_BOOKS = {3, 4, 7, 8, 9, 10, 11}

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def read_tsv(path):
    """Rows of a data file as dicts keyed by its column header."""
    rows, header = [], None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            cells = line.split("\t")
            if header is None:
                header = cells
                continue
            rows.append(dict(zip(header, cells)))
    return rows


def leaf(symbol, length, signs=0, esc_y=0, esc_z=0):
    assert symbol < 512 and 0 < length < 32 and signs < 8 and length + signs < 32
    return (symbol | (length << 9) | (signs << 14) | (esc_y << 17) | (esc_z << 18) |
            ((length + signs) << SKIP_SHIFT))


def build_book(codes):
    """codes: list of (codeword, length, leaf entry without length). Returns the flat table."""
    table = [0] * (1 << ROOT_BITS)
    long_groups = {}
    for code, length, entry in codes:
        if length <= ROOT_BITS:
            span = 1 << (ROOT_BITS - length)
            first = code << (ROOT_BITS - length)
            for i in range(first, first + span):
                assert table[i] == 0, "codes are not prefix-free"
                table[i] = entry
        else:
            long_groups.setdefault(code >> (length - ROOT_BITS), []).append((code, length, entry))
    for prefix in sorted(long_groups):
        group = long_groups[prefix]
        assert table[prefix] == 0
        sub_bits = max(length for _, length, _ in group) - ROOT_BITS
        offset = len(table)
        assert offset < (1 << 16)
        table[prefix] = SUB_FLAG | (sub_bits << 16) | offset
        sub = [0] * (1 << sub_bits)
        for code, length, entry in group:
            rest = length - ROOT_BITS
            low = code & ((1 << rest) - 1)
            span = 1 << (sub_bits - rest)
            first = low << (sub_bits - rest)
            for i in range(first, first + span):
                assert sub[i] == 0, "codes are not prefix-free"
                sub[i] = entry
        table.extend(sub)
    return table


def build_runs(codes, run_bits):
    """codes: list of (codeword, length, entry). Returns the run table (see the docstring)."""
    by_bits = {}
    for code, length, entry in codes:
        by_bits[format(code, "0%db" % length)] = entry
    longest = max(length for _, length, _ in codes)
    table = []
    for index in range(1 << run_bits):
        bits = format(index, "0%db" % run_bits)
        count, used = 0, 0
        while True:
            entry = None
            for length in range(1, min(longest, run_bits - used) + 1):
                entry = by_bits.get(bits[used:used + length])
                if entry is not None:
                    break
            if entry is None or entry & (3 << 17):
                break
            skip = entry >> SKIP_SHIFT
            if used + skip > run_bits or count == RUN_MAX_COUNT:
                break
            count += 1
            used += skip
        assert count < 4 and used < 64
        table.append(used | (count << 6))
    return table


def c_array(ctype, name, values, per_line=8, fmt="0x{:08X}"):
    out = ["const %s %s[%d] = {" % (ctype, name, len(values))]
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(fmt.format(v) for v in values[i:i + per_line]) + ",")
    out.append("};")
    return "\n".join(out)


HEADER = """// Generated by scripts/gen_aac_tables.py from the AAC table data files; do not edit.
// clang-format off
"""


def codebook_file(table_dir):
    """The spectral codebooks' file: our copy's name, or the name the table data are published
    under."""
    ours = os.path.join(table_dir, "huffman_codebooks.tsv")
    return ours if os.path.exists(ours) else os.path.join(table_dir, "spectral_codebooks.tsv")


def gen_huffman(table_dir):
    spectral = read_tsv(codebook_file(table_dir))
    scalefactor = read_tsv(os.path.join(table_dir, "scalefactor_codebook.tsv"))
    parts = [HEADER + '#include "huffman_tables.h"\n', "namespace aacdec {\n"]
    names = []
    max_counts = []
    for book in range(1, 12):
        codes = []
        for r in spectral:
            if int(r["codebook"]) != book:
                continue
            values = [int(r[k]) for k in ("w", "x", "y", "z") if r[k] != "-"]
            signs = sum(1 for v in values if v != 0) if book in UNSIGNED_BOOKS else 0
            esc_y = int(book == 11 and values[0] == 16)
            esc_z = int(book == 11 and values[1] == 16)
            length = int(r["length_bits"])
            codes.append((int(r["codeword_hex"], 16), length,
                          leaf(int(r["index"]), length, signs, esc_y, esc_z)))
        table = build_book(codes)
        runs = build_runs(codes, RUN_BITS[book])
        max_counts.append(max(r >> 6 for r in runs))
        name = "kSpectralCodebook%d" % book
        names.append(name)
        parts.append("// spectral codebook %d: %d codewords\n" % (book, len(codes)))
        parts.append(c_array("uint32_t", name, table) + "\n")
        parts.append("// spectral codebook %d: runs of whole codewords\n" % book)
        parts.append(c_array("uint8_t", "kSpectralRuns%d" % book, runs, per_line=16,
                             fmt="0x{:02X}") + "\n")
    codes = [(int(r["codeword_hex"], 16), int(r["length_bits"]),
              leaf(int(r["index"]), int(r["length_bits"]))) for r in scalefactor]
    parts.append("// scale-factor codebook: %d codewords\n" % len(codes))
    parts.append(c_array("uint32_t", "kScalefactorCodebook", build_book(codes)) + "\n")
    parts.append("// scale-factor codebook: runs of whole codewords\n")
    runs = build_runs(codes, RUN_BITS[0])
    parts.append(c_array("uint8_t", "kScalefactorRuns", runs, per_line=16, fmt="0x{:02X}") + "\n")
    parts.append("const HuffBook kSpectralBook[12] = {\n    {nullptr, 0, nullptr, 0, 0},\n" +
                 "".join("    {%s, %d, kSpectralRuns%d, %d, %d},\n" % (
                     n, ROOT_BITS, b + 1, RUN_BITS[b + 1], max_counts[b])
                     for b, n in enumerate(names)) + "};\n")
    parts.append("const HuffBook kScalefactorBook = {kScalefactorCodebook, %d, kScalefactorRuns, "
                 "%d, %d};\n" % (ROOT_BITS, RUN_BITS[0], max(r >> 6 for r in runs)))
    parts.append("}  // namespace aacdec\n")
    return "\n".join(parts)


# The SBR codebooks in the order of SbrBookId (decoder/sbr_tables.h).
SBR_BOOKS = ["t_env_1_5", "f_env_1_5", "t_env_3_0", "f_env_3_0", "t_noise_3_0"]


def gen_sbr(table_dir):
    """The SBR codebooks as lists of codewords, shortest first (few are read, all at open):
    bits 0-19 the codeword, right-aligned; bits 20-24 its length; bits 25-31 its index."""
    rows = read_tsv(os.path.join(table_dir, "sbr_codebooks.tsv"))
    parts = [HEADER + '#include "sbr_tables.h"\n', "namespace aacdec {\n"]
    refs = []
    for book in SBR_BOOKS:
        codes = sorted(((int(r["length_bits"]), int(r["index"]), int(r["codeword_hex"], 16))
                        for r in rows if r["codebook"] == book))
        assert all(length <= 20 and index < 128 for length, index, _ in codes)
        # A complete prefix code: every bit string begins with exactly one codeword.
        assert sum(2 ** (20 - length) for length, _, _ in codes) == 2 ** 20, book
        words = sorted(format(code, "0%db" % length) for length, _, code in codes)
        assert all(not b.startswith(a) for a, b in zip(words, words[1:])), book
        entries = [code | (length << 20) | (index << 25) for length, index, code in codes]
        name = "kSbrCodebook_" + book
        parts.append("// SBR codebook %s: %d codewords\n" % (book, len(codes)))
        parts.append(c_array("uint32_t", name, entries) + "\n")
        refs.append("{%s, %d}" % (name, len(codes)))
    parts.append("const SbrBook kSbrBook[%d] = {%s};\n" % (len(SBR_BOOKS), ", ".join(refs)))
    parts.append("}  // namespace aacdec\n")
    return "\n".join(parts)


WINDOWS = ["long1024", "short128", "long960", "short120"]


def gen_bands(table_dir):
    swb = read_tsv(os.path.join(table_dir, "swb_offsets.tsv"))
    pred = read_tsv(os.path.join(table_dir, "pred_sfb_max.tsv"))
    rates = read_tsv(os.path.join(table_dir, "sampling_rates.tsv"))
    parts = [HEADER + '#include "band_tables.h"\n', "namespace aacdec {\n"]
    refs = {w: [] for w in WINDOWS}
    for w in WINDOWS:
        for index in range(13):
            row = [r for r in swb if r["window"] == w and int(r["sampling_frequency_index"]) == index]
            assert len(row) == 1, (w, index)
            offsets = [int(v) for v in row[0]["offsets"].split(",")]
            num_swb = int(row[0]["num_swb"])
            assert len(offsets) == num_swb + 1
            name = "kSwbOffset_%s_%d" % (w, index)
            parts.append(c_array("uint16_t", name, offsets, per_line=16, fmt="{}"))
            refs[w].append("{%d, %s}" % (num_swb, name))
    parts.append("const SwbOffsetTable kSwbOffset[4][13] = {\n" + "".join(
        "    {%s},\n" % ", ".join(refs[w]) for w in WINDOWS) + "};\n")
    pred_max = [int(r["pred_sfb_max"]) for r in sorted(pred, key=lambda r: int(r["sampling_frequency_index"]))]
    assert len(pred_max) == 13
    parts.append(c_array("uint8_t", "kPredSfbMax", pred_max, per_line=13, fmt="{}") + "\n")
    mins = []
    for r in rates:
        if r["table_rate_min_hz"] not in ("-", ""):
            mins.append((int(r["sampling_frequency_index"]), int(r["table_rate_min_hz"])))
    mins.sort()
    assert [i for i, _ in mins] == list(range(len(mins)))
    parts.append(c_array("uint32_t", "kSamplingIndexMinRate", [m for _, m in mins], per_line=12,
                         fmt="{}") + "\n")
    parts.append("}  // namespace aacdec\n")
    return "\n".join(parts)


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    table_dir = args[0] if args else os.path.join(ROOT, "decoder", "tables")
    outputs = {
        os.path.join(ROOT, "decoder", "huffman_tables.cpp"): gen_huffman(table_dir),
        os.path.join(ROOT, "decoder", "band_tables.cpp"): gen_bands(table_dir),
        os.path.join(ROOT, "decoder", "sbr_tables.cpp"): gen_sbr(table_dir),
    }
    stale = []
    for path, text in outputs.items():
        name = os.path.relpath(path, ROOT)
        if check:
            with open(path, encoding="utf-8") as f:
                same = f.read() == text
            print("%s %s" % (name, "matches its data" if same else "DIFFERS from its data"))
            if not same:
                stale.append(name)
            continue
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        print("wrote", name)
    if stale:
        sys.exit("regenerate with scripts/gen_aac_tables.py: " + ", ".join(stale))


if __name__ == "__main__":
    main()
