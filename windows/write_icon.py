#!/usr/bin/env python3
"""Writes the program's icon group: the tray icon's artwork at the eight
sizes Windows asks for, each a 32-bit image with alpha.

Usage: write_icon.py SOURCE.ico OUTPUT.ico
SOURCE holds one PNG image (8-bit RGBA, not interlaced), as the tray icon does.
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 96, 128, 256)


def first_png(ico: bytes) -> bytes:
    _, kind, count = struct.unpack_from("<HHH", ico, 0)
    if kind != 1 or count < 1:
        raise ValueError("not an icon file")
    size, offset = struct.unpack_from("<II", ico, 6 + 8)
    data = ico[offset:offset + size]
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        raise ValueError("the first image is not a PNG")
    return data


def decode_png(png: bytes):
    pos, idat, header = 8, b"", None
    while pos < len(png):
        length, kind = struct.unpack_from(">I4s", png, pos)
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise ValueError("only 8-bit RGBA PNGs without interlacing are read")
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up, upleft = prev[i], prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upleft
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upleft)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else upleft)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(line)
        prev = line
    return width, height, rows


def pixel(rows, x, y):
    r, g, b, a = rows[y][x * 4:x * 4 + 4]
    return (r * a, g * a, b * a, a)


def enlarge(width, height, rows, size):
    """Bilinear interpolation of premultiplied colour (sizes above the source)."""
    out, scale = [], width / size
    for ty in range(size):
        line = bytearray()
        fy = min(max((ty + 0.5) * scale - 0.5, 0.0), height - 1.0)
        y0 = int(fy)
        y1, wy = min(y0 + 1, height - 1), fy - y0
        for tx in range(size):
            fx = min(max((tx + 0.5) * scale - 0.5, 0.0), width - 1.0)
            x0 = int(fx)
            x1, wx = min(x0 + 1, width - 1), fx - x0
            acc = [0.0] * 4
            for px, py, w in ((x0, y0, (1 - wx) * (1 - wy)), (x1, y0, wx * (1 - wy)), (x0, y1, (1 - wx) * wy),
                              (x1, y1, wx * wy)):
                for i, v in enumerate(pixel(rows, px, py)):
                    acc[i] += v * w
            colour = [min(255, round(c / acc[3])) if acc[3] else 0 for c in acc[:3]]
            line += bytes(colour + [min(255, round(acc[3]))])
        out.append(line)
    return out


def resample(width, height, rows, size):
    """Area average of premultiplied colour over each target pixel's footprint."""
    if size > width:
        return enlarge(width, height, rows, size)
    out, scale = [], width / size
    for ty in range(size):
        line = bytearray()
        y0, y1 = ty * scale, (ty + 1) * scale
        for tx in range(size):
            x0, x1 = tx * scale, (tx + 1) * scale
            acc, total = [0.0, 0.0, 0.0, 0.0], 0.0
            sy = int(y0)
            while sy < y1 and sy < height:
                wy = min(y1, sy + 1) - max(y0, sy)
                sx = int(x0)
                while sx < x1 and sx < width:
                    w = wy * (min(x1, sx + 1) - max(x0, sx))
                    r, g, b, a = rows[sy][sx * 4:sx * 4 + 4]
                    acc[0] += r * a * w
                    acc[1] += g * a * w
                    acc[2] += b * a * w
                    acc[3] += a * w
                    total += w
                    sx += 1
                sy += 1
            alpha = acc[3] / total
            colour = [round(c / acc[3]) if acc[3] else 0 for c in acc[:3]]
            line += bytes(colour + [round(alpha)])
        out.append(line)
    return out


def dib(size, rows) -> bytes:
    """BITMAPINFOHEADER (double height: colour then mask), BGRA bottom-up, AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for line in reversed(rows):
        for x in range(size):
            r, g, b, a = line[x * 4:x * 4 + 4]
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    return header + bytes(pixels) + bytes(mask_stride * size)


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        width, height, rows = decode_png(first_png(f.read()))
    images = [dib(size, resample(width, height, rows, size)) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        edge = size % 256  # 256 is written as 0
        directory += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(target, "wb") as f:
        f.write(directory + b"".join(images))


if __name__ == "__main__":
    main()
