#!/usr/bin/env python3
"""Converts between 8-bit RGB PNG images and raw PixelYC frames (.yc).

PixelYC frames are little-endian int16 Y, Cb, Cr per pixel with Y 0..4096
from black to white and Cb, Cr -2048..2048 (BT.601 matrix, full range).

  yc_png.py to-yc INPUT.png OUTPUT.yc [--noise SIGMA --seed N]   prints WxH
  yc_png.py to-png INPUT.yc WxH OUTPUT.png

Only the standard library is used, so it runs on a bare machine.
"""
import random
import struct
import sys
import zlib

SCALE = 4096 / 255


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise SystemExit(f"{path}: only 8-bit RGB or RGBA PNG without interlacing is supported")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def rgb_to_yc(r, g, b):
    y = 0.299 * r + 0.587 * g + 0.114 * b
    cb = -0.168736 * r - 0.331264 * g + 0.5 * b
    cr = 0.5 * r - 0.418688 * g - 0.081312 * b
    return y * SCALE, cb * SCALE, cr * SCALE


def yc_to_rgb(y, cb, cr):
    y, cb, cr = y / SCALE, cb / SCALE, cr / SCALE
    return tuple(clamp(round(v), 0, 255) for v in (y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb))


def read_yc(path, width, height):
    data = open(path, "rb").read(width * height * 6)
    if len(data) < width * height * 6:
        raise SystemExit(f"{path}: shorter than one {width}x{height} frame")
    samples = struct.unpack(f"<{width * height * 3}h", data)
    return [[yc_to_rgb(*samples[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]


def parse_size(text):
    w, h = text.split("x")
    return int(w), int(h)


def main(argv):
    if len(argv) >= 3 and argv[0] == "to-yc":
        sigma = float(argv[argv.index("--noise") + 1]) if "--noise" in argv else 0.0
        rng = random.Random(int(argv[argv.index("--seed") + 1]) if "--seed" in argv else 1)
        width, height, rows = read_png(argv[1])
        out = bytearray()
        for row in rows:
            for pixel in row:
                y, cb, cr = rgb_to_yc(*pixel)
                if sigma:
                    y, cb, cr = y + rng.gauss(0, sigma), cb + rng.gauss(0, sigma / 2), cr + rng.gauss(0, sigma / 2)
                out += struct.pack("<3h", clamp(round(y), -32768, 32767), clamp(round(cb), -32768, 32767),
                                   clamp(round(cr), -32768, 32767))
        open(argv[2], "wb").write(out)
        print(f"{width}x{height}")
    elif len(argv) == 4 and argv[0] == "to-png":
        width, height = parse_size(argv[2])
        write_png(argv[3], width, height, read_yc(argv[1], width, height))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
