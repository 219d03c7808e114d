#!/usr/bin/env python3
"""Writes bench/RESULTS.md from the result files of bench/compare.sh.

Usage: bench/report.py RESULTS_DIR REPO_ROOT OUTPUT REPS DECODE_REPS

Every NAME.txt in RESULTS_DIR is one line of key=value fields: printed by a timed program
(with `median` in seconds) or written by compare.sh's whole-process timer (`times_ns`).

Blocks of the existing OUTPUT between a `<!-- NAME:begin -->` line and its `<!-- NAME:end -->`
line belong to other scripts (each refreshes its own); they are kept unchanged, in their order,
after the tables written here.
"""
import datetime
import json
import os
import platform
import re
import statistics
import subprocess
import sys

BLOCK_BEGIN = re.compile(r"^<!-- ([A-Za-z0-9_-]+):begin -->$")


def kept_blocks(path):
    """The delimited blocks of the file at `path`, each as its lines, begin and end included."""
    if not os.path.exists(path):
        return []
    blocks, current, name = [], None, None
    for line in open(path, encoding="utf-8").read().splitlines():
        if current is None:
            m = BLOCK_BEGIN.match(line)
            if m:
                name, current = m.group(1), [line]
            continue
        current.append(line)
        if line == "<!-- %s:end -->" % name:
            blocks.append(current)
            current = None
    if current is not None:
        raise SystemExit("%s: block %s has no end line" % (path, name))
    return blocks


def short_symbol(text):
    """A profile line's function name, without its source file, namespaces, return type,
    arguments and binary."""
    text = re.sub(r"\s*\[[^\]]*\]$", "", text.strip())
    text = re.sub(r"^(\?\?\?|[^:\s]+):(?!:)", "", text)
    text = text.replace("(anonymous namespace)::", "").replace("aacdec::", "")
    depth, out = 0, ""
    for ch in text:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        elif depth == 0:
            out += ch
    return out.split()[-1] if out.split() else text


def fields(path):
    out = {}
    for item in open(path).read().split():
        key, _, value = item.partition("=")
        out[key] = value
    return out


def sh(*args, cwd=None):
    try:
        return subprocess.run(args, capture_output=True, text=True, cwd=cwd).stdout.strip()
    except OSError:
        return ""


def machine():
    model, cpus = "", ""
    for line in sh("lscpu").splitlines():
        key, _, value = line.partition(":")
        if key.strip() == "Model name" and not model:
            model = value.strip()
        elif key.strip() == "CPU(s)" and not cpus:
            cpus = value.strip()
    ram = ""
    for line in open("/proc/meminfo"):
        if line.startswith("MemTotal:"):
            ram = "%.1f GiB" % (int(line.split()[1]) / 1024 / 1024)
    osname = platform.system()
    if os.path.exists("/etc/os-release"):
        for line in open("/etc/os-release"):
            if line.startswith("PRETTY_NAME="):
                osname = line.split("=", 1)[1].strip().strip('"')
    return "%s, %s CPUs, %s RAM, %s, kernel %s" % (model, cpus, ram, osname, platform.release())


def main():
    res, root, output, reps, decode_reps = sys.argv[1:6]
    info = json.load(open(os.path.join(res, "long.json")))
    noise = json.load(open(os.path.join(res, "noise.json")))
    blocks = kept_blocks(output)
    r = {name[:-4]: fields(os.path.join(res, name))
         for name in os.listdir(res) if name.endswith(".txt")}

    def secs(name):
        f = r[name]
        if "median" in f:
            return float(f["median"])
        return statistics.median(int(t) for t in f["times_ns"].split(",")) / 1e9

    def all_times(name, key="times"):
        f = r[name]
        if key in f:
            return [float(t) for t in f[key].split(",")]
        return [int(t) / 1e9 for t in f["times_ns"].split(",")]

    def spread(name, key="times"):
        t = all_times(name, key)
        return "%.4f–%.4f" % (min(t), max(t))

    def out_text(name):
        return open(os.path.join(res, name + ".out")).read().strip()

    mb = 1e6
    frames = info["frames"]
    rate = info["rate"]
    true_dur = info["true_duration"]
    adts_mb = info["adts_bytes"] / mb
    lines = []
    w = lines.append

    commit = os.environ.get("AACRDR_COMMIT") or sh("git", "rev-parse", "--short", "HEAD", cwd=root)
    dirty = os.environ.get("AACRDR_DIRTY", "").strip()
    if dirty == "":
        dirty = sh("git", "status", "--porcelain", "--", "reader", "decoder", "include",
                   "platform", "tags", "CMakeLists.txt", cwd=root)
    dirty = dirty not in ("", "0")
    w("# Comparison with the peers")
    w("")
    w("Made by `bench/compare.sh` (one command; re-run it to refresh this file).")
    w("")
    w("- Date: %s" % datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"))
    w("- Commit: %s%s" % (commit, " with uncommitted changes in the library's sources "
                          "(the working tree was built)" if dirty else ""))
    w("- Machine: %s; load average at the start %s (a shared machine: other builds ran "
      "alongside, so the min–max columns show the spread of the repetitions)" % (
          machine(), os.environ.get("AACRDR_LOAD", "?")))
    w("- Peers: %s; GStreamer %s; mutagen %s" % (
        sh("ffmpeg", "-version").splitlines()[0].split(" Copyright")[0],
        sh("gst-launch-1.0", "--version").splitlines()[0].split()[-1],
        sh("/usr/bin/python3", "-c", "import mutagen; print(mutagen.version_string)")))
    w("- Stream: `%s` (AAC LC, %d Hz, stereo) repeated %d times: %d frames, %.3f s, "
      "ADTS %d bytes; raw %d bytes, ADIF %d bytes (same access units, header once)." % (
          os.path.relpath(info["fixture"], root), rate, info["copies"], frames, true_dur,
          info["adts_bytes"], info["raw_bytes"], info["adif_bytes"]))
    w("- Non-repeating stream (bench/make_noise.py): %g s of pink noise (two independent "
      "channels) with a 440 Hz tone, encoded by Debian's ffmpeg (its AAC encoder, 160 kb/s, "
      "AAC LC, %d Hz, stereo): %d frames, %.3f s, ADTS %d bytes; raw %d bytes, ADIF %d bytes; "
      "%d distinct access units of %d." % (
          noise["seconds"], noise["rate"], noise["frames"], noise["true_duration"],
          noise["adts_bytes"], noise["raw_bytes"], noise["adif_bytes"], noise["distinct_units"],
          noise["frames"]))
    w("- Repetitions: %s (FFmpeg decode runs: %s); every figure is the median. MB = 10^6 bytes."
      % (reps, decode_reps))
    w("- Timing: `in-program` = monotonic clock inside the program (bench/aacrdr_drive.cpp, "
      "bench/peers/lavf_demux.c, bench/peers/lavc_decode.c, bench/peers/lavf_decode.c); "
      "`process` = the whole command "
      "timed by bash with `date +%s%N` after one untimed warm-up run (includes process start). "
      "Files are in the page cache.")
    w("")

    # 1. Delivery.
    lavf_s = secs("lavf")
    memcpy_s = secs("memcpy")
    w("## 1. ADTS frame delivery, every frame in order")
    w("")
    w("| reader | what is timed | frames | median s | min–max s | MB/s | × libavformat | "
      "× memcpy |")
    w("|---|---|---:|---:|---:|---:|---:|---:|")
    rows = [
        ("aacrdr, in-memory host, budget 0", "in-program: open + read loop (copying each frame) "
         "+ close; file read into memory before", "read_mem"),
        ("aacrdr, in-memory host, whole-file budget", "same, the open scanning the whole file "
         "first", "read_mem_whole"),
        ("aacrdr, stdio host, budget 0", "in-program: open + read loop + close, through fopen/"
         "fread", "read_stdio"),
        ("libavformat", "in-program: avformat_open_input + find_stream_info + av_read_frame "
         "loop + close", "lavf"),
        ("GStreamer aacparse", "process: `gst-launch-1.0 -q filesrc location=F ! aacparse ! "
         "fakesink`", "gst"),
        ("memcpy (the limit)", "in-program: one memcpy of the file's bytes", "memcpy"),
    ]
    for label, what, name in rows:
        s = secs(name)
        n = r[name].get("frames") or r[name].get("packets") or ""
        w("| %s | %s | %s | %.4f | %s | %.0f | %.1f | %.2f |" % (
            label, what, n, s, spread(name), adts_mb / s, lavf_s / s, memcpy_s / s))
    w("")
    w("The memcpy copies the whole file into a second buffer of the same size, so it writes "
      "as many bytes to memory as it reads; the reader's copies land in its own buffer "
      "(AACRDR_BUFFER_SIZE) and one frame buffer, which stay in cache, so its memory traffic "
      "is mostly reads and it can come near or past this limit.")
    w("")
    w("GStreamer's process start alone (`gst-launch-1.0 -q fakesrc num-buffers=1 ! fakesink`): "
      "%.3f s of its %.3f s." % (secs("gst_empty"), secs("gst")))
    w("")

    # 2. Duration.
    w("## 2. Duration of the hour-long ADTS file")
    w("")
    w("True duration: %d frames (walked from the ADTS headers by bench/make_long.py) × 1024 / "
      "%d = %.6f s." % (frames, rate, true_dur))
    w("")
    w("| who | what is timed | frames | duration s | error s | error % | median s |")
    w("|---|---|---:|---:|---:|---:|---:|")

    def dur_row(label, what, n, dur, s):
        err = dur - true_dur
        w("| %s | %s | %s | %.6f | %+.6f | %+.4f | %.4f |" % (
            label, what, n, dur, err, 100 * err / true_dur, s))

    for host in ("stdio", "mem"):
        o = r["open_" + host]
        n = int(o["frames"])
        dur_row("aacrdr, %s host: frameCount × 1024 / rate" % host,
                "in-program: open (whole-file budget) + GetMediaDetails + close", n,
                n * 1024 / rate, secs("open_" + host))
        dur_row("aacrdr, %s host: durationMs" % host, "(same open)", n,
                int(o["duration_ms"]) / 1000, secs("open_" + host))
    dur_row("ffprobe", "process: `ffprobe -show_entries format=duration`", "",
            float(out_text("ffprobe")), secs("ffprobe"))
    dur_row("mutagen", "process: `python3 -c ... mutagen.aac.AAC(f).info.length`", "",
            float(out_text("mutagen")), secs("mutagen"))
    lavf_dur = float(r["lavf"]["duration"])
    dur_row("libavformat (reading every packet)", "in-program, as in table 1",
            r["lavf"]["packets"], lavf_dur, lavf_s)
    w("")
    w("`durationMs` is, as the header says, frameCount times the whole milliseconds of one "
      "frame (%s ms for 1024/%d s = %.4f ms), so it runs short by that rounding." % (
          r["open_stdio"]["frame_ms"], rate, 1024000 / rate))
    w("")

    # 3. Sizing.
    w("## 3. Access-unit sizing of the raw and ADIF forms")
    w("")
    w("Each stream's rows are measured against FFmpeg on the same access units: libavcodec's "
      "decoder fed the raw form's units, libavformat and libavcodec demuxing and decoding the "
      "ADTS form in one process, and the ffmpeg command doing the same.")
    w("")
    w("| stream | who | file | what is timed | units | median s | min–max s | MB/s | "
      "× libavcodec | × FFmpeg in one process | × ffmpeg |")
    w("|---|---|---|---|---:|---:|---:|---:|---:|---:|---:|")
    streams = [
        ("repeated fixture (1 h)", info, "long", "", "ffmpeg_decode"),
        ("non-repeating (10 min)", noise, "noise", "_noise", "ffmpeg_noise"),
    ]
    for title, meta, stem, suffix, ffmpeg_name in streams:
        lavc_s = secs("lavc" + suffix)
        lavfc_s = secs("lavf_decode" + suffix)
        ffmpeg_s = secs(ffmpeg_name)
        sizing = "size_raw" if not suffix else "size_noise_raw"
        adif = "size_adif" if not suffix else "size_noise_adif"
        rows = [
            ("aacrdr", stem + ".raw", meta["raw_bytes"], "in-program: open (budget 0) + read "
             "loop sizing every unit (no copy) + close; in-memory host", sizing),
            ("aacrdr", stem + ".adif", meta["adif_bytes"], "same", adif),
            ("libavcodec AAC decoder", stem + ".raw", meta["raw_bytes"], "in-program: decoder "
             "opened with the AudioSpecificConfig as extradata, all units in one packet, every "
             "frame received (it finds each unit's end by decoding it)", "lavc" + suffix),
            ("libavformat + libavcodec", stem + ".aac", meta["adts_bytes"], "in-program: ADTS "
             "demuxer opened, every packet sent to the AAC decoder, every frame received",
             "lavf_decode" + suffix),
            ("ffmpeg", stem + ".aac", meta["adts_bytes"], "process: `ffmpeg -nostdin -v error -i "
             "%s.aac -f null -` (demux + decode + s16 conversion of the same units)" % stem,
             ffmpeg_name),
        ]
        for label, name, size, what, key in rows:
            t = secs(key)
            n = r[key].get("frames", "")
            w("| %s | %s | %s | %s | %s | %.4f | %s | %.1f | %.1f | %.1f | %.1f |" % (
                title, label, name, what, n, t, spread(key), size / mb / t, lavc_s / t,
                lavfc_s / t, ffmpeg_s / t))
        units = int(r[sizing]["frames"])
        if units != meta["frames"] or int(r[adif]["frames"]) != meta["frames"]:
            w("")
            w("**The sizing of %s delivered %s (raw) and %s (ADIF) units of %d.**" % (
                title, units, r[adif]["frames"], meta["frames"]))
        if int(r["lavc" + suffix].get("errors", "0")) != 0:
            w("")
            w("**libavcodec reported %s errors on %s.**" % (r["lavc" + suffix]["errors"], title))
    w("")
    w("No FFmpeg demuxer reads the ADIF or raw forms (ffprobe: \"Invalid data found\"), so the "
      "decoder is fed the raw form's units directly; the ADIF form holds the same units.")
    w("")

    # 4. Random access.
    w("## 4. Random access: 1000 reads of random frame numbers against 1000 sequential reads")
    w("")
    w("In-program, in-memory host, frames copied out. Random: 1000 frame numbers drawn "
      "uniformly from 1..%d (seed 7) on a freshly opened reader; sequential: frames 1..1000 on "
      "another. The open is not timed. Every delivered frame's size is checked against the "
      "independent walk's size for that frame number." % frames)
    w("")
    w("| stream | positioning | budget | 1000 random s | 1000 sequential s | ratio | "
      "failed | size ≠ frame N's |")
    w("|---|---|---|---:|---:|---:|---:|---:|")
    rows = [
        ("ADTS", "sequential (scanned to its end)", "whole file", "random_adts_whole"),
        ("ADTS", "by estimate", "64 KiB", "random_adts_small"),
        ("raw", "sequential, index from the open's scan", "whole file", "random_raw"),
        ("raw", "sequential, index gathered by the reads", "64 KiB", "random_raw_small"),
        ("ADIF", "sequential, index from the open's scan", "whole file", "random_adif"),
    ]
    for stream, pos, budget, name in rows:
        f = r[name]
        rs, ss = float(f["random_median"]), float(f["seq_median"])
        w("| %s | %s | %s | %.5f | %.5f | %.1f | %s | %s |" % (
            stream, pos, budget, rs, ss, rs / ss, f["random_failed"], f["random_mismatched"]))
    w("")
    w("Streams positioned by estimate deliver the frame at the estimated offset, not frame N; "
      "the last column counts that for the estimate row, and must be 0 elsewhere.")
    w("")

    # Profiles.
    profiles = [(label, os.path.join(res, name + ".profile")) for label, name in (
        ("ADTS delivery, in-memory host, 30 passes", "delivery"),
        ("raw sizing, in-memory host, 1 pass", "sizing"),
        ("raw sizing of the non-repeating stream, in-memory host, 20 passes", "sizing_noise"))]
    profiles = [(label, path) for label, path in profiles
                if os.path.exists(path) and os.path.getsize(path) > 0]
    counted = os.path.join(res, "sizing_noise.instructions")
    if profiles or (os.path.exists(counted) and os.path.getsize(counted) > 0):
        w("## Where the library's time goes")
        w("")
    if profiles:
        w("`perf record` (sampling) of bench/aacrdr_drive, top symbols by self time; the "
          "figures include the program's own work (reading the file into memory, page faults).")
        w("")
        for label, path in profiles:
            w("%s:" % label)
            w("")
            w("```")
            for line in open(path).read().splitlines():
                w(line.strip())
            w("```")
            w("")
    if os.path.exists(counted) and os.path.getsize(counted) > 0:
        w("`valgrind --tool=callgrind` counting the instructions of bench/aacrdr_drive sizing "
          "the non-repeating raw stream once, top functions by their own count (instructions, "
          "not time: a chain of dependent table loads costs more than its count says); the "
          "figures include reading the file into memory and the reader's buffer refills (the "
          "memcpy).")
        w("")
        w("```")
        # A function's lines from several source files (inlined code) are added up.
        counts = {}
        for line in open(counted).read().splitlines():
            m = re.match(r"^\s*([\d,]+)\s+\(\s*([\d.]+)%\)\s+(.*)$", line)
            if m:
                c = counts.setdefault(short_symbol(m.group(3)), [0, 0.0])
                c[0] += int(m.group(1).replace(",", ""))
                c[1] += float(m.group(2))
        for symbol, (count, pct) in sorted(counts.items(), key=lambda kv: -kv[1][0])[:6]:
            w("%12s %6.2f%%  %s" % ("{:,}".format(count), pct, symbol))
        w("```")
        w("")

    # Targets.
    deliv = secs("read_mem")
    deliv_stdio = secs("read_stdio")
    open_s = secs("open_stdio")
    open_frames = int(r["open_stdio"]["frames"])
    rr = r["random_raw"]
    rand_ratio = float(rr["random_median"]) / float(rr["seq_median"])

    def mark(ok):
        return "**met**" if ok else "**missed**"

    w("## Targets")
    w("")
    t1a = lavf_s / deliv
    t1b = memcpy_s / deliv
    w("- ADTS delivery ≥ 10× libavformat and ≥ 1/3 of memcpy: %s — in-memory host %.0f MB/s = "
      "%.1f× libavformat (%.0f MB/s) and %.2f of memcpy (%.0f MB/s); stdio host %.1f× "
      "libavformat, %.2f of memcpy." % (
          mark(t1a >= 10 and t1b >= 1 / 3), adts_mb / deliv, t1a, adts_mb / lavf_s, t1b,
          adts_mb / memcpy_s, lavf_s / deliv_stdio, memcpy_s / deliv_stdio))
    exact = open_frames == frames
    w("- Open with a whole-file budget < 1/10 of libavformat's read time, exact duration: %s — "
      "open %.4f s = 1/%.1f of libavformat's %.4f s; frame count %d (%s); frameCount × 1024 / "
      "rate is exact, the durationMs field is %+.3f%% off (whole-millisecond frames)." % (
          mark(open_s * 10 < lavf_s and exact), open_s, lavf_s / open_s, lavf_s, open_frames,
          "exact" if exact else "NOT exact, true %d" % frames,
          100 * (int(r["open_stdio"]["duration_ms"]) / 1000 - true_dur) / true_dur))
    t = secs("size_noise_raw")
    ta = secs("size_noise_adif")
    lavc_n = secs("lavc_noise")
    lavfc_n = secs("lavf_decode_noise")
    w("- Raw and ADIF sizing ≥ 10× libavcodec fed the same raw units and ≥ 10× FFmpeg demuxing "
      "and decoding the ADTS form in one process, non-repeating stream: %s — raw %.4f s: %.1f× "
      "libavcodec (%.4f s), %.1f× FFmpeg in one process (%.4f s); ADIF %.4f s: %.1f× and "
      "%.1f×." % (mark(min(lavc_n, lavfc_n) / max(t, ta) >= 10), t, lavc_n / t, lavc_n,
                  lavfc_n / t, lavfc_n, ta, lavc_n / ta, lavfc_n / ta))
    for title, key, lavc, ffmpeg_name in (
            ("non-repeating stream", "size_noise_raw", "lavc_noise", "ffmpeg_noise"),
            ("repeated fixture", "size_raw", "lavc", "ffmpeg_decode")):
        t = secs(key)
        w("- Raw sizing ≥ 10× the ffmpeg command demuxing and decoding the same units, %s: %s "
          "— %.4f s against the ffmpeg command's %.4f s: %.1f×; against libavcodec fed the raw "
          "units (%.4f s): %.1f×." % (title, mark(secs(ffmpeg_name) / t >= 10), t,
                                      secs(ffmpeg_name), secs(ffmpeg_name) / t, secs(lavc),
                                      secs(lavc) / t))
    w("- 1000 random reads of the hour-long raw stream < 10× 1000 sequential reads: %s — "
      "%.1f× (%.5f s against %.5f s), with the whole-file budget at open; with a 64 KiB budget "
      "(index gathered by the reads themselves) %.1f×." % (
          mark(rand_ratio < 10), rand_ratio, float(rr["random_median"]),
          float(rr["seq_median"]), float(r["random_raw_small"]["random_median"]) /
          float(r["random_raw_small"]["seq_median"])))
    w("")
    for block in blocks:
        w("")
        lines.extend(block)
    text = "\n".join(lines) + "\n"
    open(output, "w").write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
