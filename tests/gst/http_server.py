#!/usr/bin/env python3
"""The HTTP server of the element's player tests, on 127.0.0.1 only.

Usage: http_server.py ROOT. Prints the port it listens on, then serves files under ROOT by the
first part of the path:
  /len/F     with Content-Length, no ranges (as `python3 -m http.server`)
  /ranges/F  with Content-Length and byte ranges
  /nolen/F   without a length: the body ends when the connection closes
  /icy/F     an internet radio stream: with "Icy-MetaData: 1" in the request, metadata blocks
             every 4096 bytes (the first title at once, a second one later); no length
  /len+tag/F, /ranges+tag/F
             F behind an ID3v2.4 tag (the title "Tagged over HTTP") padded to 64 KiB, more than
             a typefinder sees of a pushed stream's start, so id3demux goes in front
  /hls/F/index.m3u8, /hls/F/segN.aac
             HLS packed audio: F's ADTS frames in three segments, each opening with an ID3 tag
             holding the segment's MPEG-TS timestamp, as HLS servers send them
The server stops when its standard input closes (the test's end, however it ends).
"""
import http.server
import os
import socketserver
import sys
import threading

ROOT = os.path.abspath(sys.argv[1])
ICY_INTERVAL = 4096
HLS_SEGMENTS = 3


def adts_frames(data):
    frames, at = [], 0
    while at + 7 <= len(data) and data[at] == 0xFF and (data[at + 1] & 0xF6) == 0xF0:
        length = ((data[at + 3] & 0x03) << 11) | (data[at + 4] << 3) | (data[at + 5] >> 5)
        if length < 7:
            break
        frames.append(data[at:at + length])
        at += length
    return frames


def adts_rate(frame):
    rates = [96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025,
             8000, 7350]
    return rates[(frame[2] >> 2) & 0x0F]


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def timestamp_tag(pts90k):
    owner = b"com.apple.streaming.transportStreamTimestamp\x00"
    body = owner + (pts90k & ((1 << 33) - 1)).to_bytes(8, "big")
    frame = b"PRIV" + synchsafe(len(body)) + b"\x00\x00" + body
    return b"ID3\x04\x00\x00" + synchsafe(len(frame)) + frame


def hls_segments(path):
    frames = adts_frames(open(path, "rb").read())
    per = (len(frames) + HLS_SEGMENTS - 1) // HLS_SEGMENTS
    rate = adts_rate(frames[0])
    segments = []
    for i in range(HLS_SEGMENTS):
        part = frames[i * per:(i + 1) * per]
        first = i * per
        pts = 10 * 90000 + first * 1024 * 90000 // rate
        segments.append((timestamp_tag(pts) + b"".join(part), len(part) * 1024 / rate))
    return segments


def big_tag():
    text = b"\x03Tagged over HTTP"
    frame = b"TIT2" + synchsafe(len(text)) + b"\x00\x00" + text
    body = frame + bytes(64 * 1024 - 10 - len(frame))
    return b"ID3\x04\x00\x00" + synchsafe(len(body)) + body


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def file_bytes(self, rel):
        path = os.path.realpath(os.path.join(ROOT, rel))
        if not path.startswith(ROOT + os.sep) or not os.path.isfile(path):
            return None, None
        return path, open(path, "rb").read()

    def send_body(self, body, content_type, length=True, extra=()):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        for name, value in extra:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        mode, _, rel = self.path.lstrip("/").partition("/")
        if mode == "hls":
            return self.hls(rel)
        path, body = self.file_bytes(rel)
        if body is None:
            self.send_error(404)
            return
        if mode.endswith("+tag"):
            mode, body = mode[:-len("+tag")], big_tag() + body
        if mode == "len":
            self.send_body(body, "audio/aac")
        elif mode == "nolen":
            self.send_body(body, "audio/aac", length=False)
        elif mode == "ranges":
            self.ranged(body)
        elif mode == "icy":
            self.icy(body)
        else:
            self.send_error(404)

    def ranged(self, body):
        wanted = self.headers.get("Range", "")
        if not wanted.startswith("bytes="):
            return self.send_body(body, "audio/aac", extra=[("Accept-Ranges", "bytes")])
        first, _, last = wanted[6:].split(",")[0].partition("-")
        start = int(first) if first else max(0, len(body) - int(last))
        end = int(last) if first and last else len(body) - 1
        if start >= len(body):
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % len(body))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        end = min(end, len(body) - 1)
        part = body[start:end + 1]
        self.send_response(206)
        self.send_header("Content-Type", "audio/aac")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, len(body)))
        self.send_header("Content-Length", str(len(part)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(part)

    def icy(self, body):
        if self.headers.get("Icy-MetaData") != "1":
            return self.send_body(body, "audio/aacp", length=False)
        out = bytearray()
        titles = {0: "First title", 2: "Second title"}
        for n, at in enumerate(range(0, len(body), ICY_INTERVAL)):
            out += body[at:at + ICY_INTERVAL]
            if at + ICY_INTERVAL > len(body):
                break
            text = b""
            if n in titles:
                text = ("StreamTitle='%s';" % titles[n]).encode()
                text += b"\x00" * (-len(text) % 16)
            out += bytes([len(text) // 16]) + text
        self.send_body(bytes(out), "audio/aacp", length=False,
                       extra=[("icy-metaint", str(ICY_INTERVAL)), ("icy-name", "aacrdr test")])

    def hls(self, rel):
        stem, _, name = rel.rpartition("/")
        path, body = self.file_bytes(stem)
        if body is None:
            self.send_error(404)
            return
        segments = hls_segments(path)
        if name == "index.m3u8":
            lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:%d" %
                     (int(max(d for _, d in segments)) + 1), "#EXT-X-MEDIA-SEQUENCE:0"]
            for i, (_, duration) in enumerate(segments):
                lines += ["#EXTINF:%.6f," % duration, "seg%d.aac" % i]
            lines.append("#EXT-X-ENDLIST")
            self.send_body(("\n".join(lines) + "\n").encode(), "application/vnd.apple.mpegurl")
        elif name.startswith("seg") and name.endswith(".aac") and name[3:-4].isdigit() and \
                int(name[3:-4]) < len(segments):
            self.send_body(segments[int(name[3:-4])][0], "audio/aac")
        else:
            self.send_error(404)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # until the test closes it, or ends
    server.shutdown()


if __name__ == "__main__":
    main()
