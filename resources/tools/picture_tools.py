"""What the Python picture tools share: the images folder, PNG writing (square pictures sampled
4 x 4 a pixel, plain ones sampled once a pixel, or rows of pixels as they are), colours given as
"rrggbb" and a small canvas of smoothed shapes. Pure Python (zlib + struct). Each tool puts its
own folder on the import path, so it runs from any working directory.
"""

import math
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "images")
SS = 4  # samples per pixel side


def write_rows(name, width, height, rows):
    """rows: list of bytearrays of RGBA pixels."""
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


def write_png(name, size, pixel):
    """pixel(x, y) -> (r, g, b, a) in 0..255, x and y in picture pixels (centre of a sample)."""
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(SS):
                for si in range(SS):
                    r, g, b, a = pixel(i + (si + 0.5) / SS, j + (sj + 0.5) / SS)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / (SS * SS)
            if acc[3] > 0:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(a)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(row)
    write_rows(name, size, size, rows)


def write_rect_png(name, width, height, pixel):
    """A picture that is not square, sampled once per pixel (the shapes are large and plain)."""
    write_rows(name, width, height, [bytearray(b"".join(bytes(pixel(x + 0.5, y + 0.5)) for x in range(width)))
                                     for y in range(height)])


def color_of(hexa, alpha=255):
    return tuple(int(hexa[i:i + 2], 16) for i in (0, 2, 4)) + (alpha,)


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.rows = [bytearray(bytes(fill) * w) for _ in range(h)]

    def blend(self, x, y, color, coverage):
        if coverage <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        r, g, b, a = color
        a = a / 255.0 * min(coverage, 1.0)
        row = self.rows[y]
        i = x * 4
        da = row[i + 3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for k, c in enumerate((r, g, b)):
            row[i + k] = int(round((c * a + row[i + k] * da * (1 - a)) / oa))
        row[i + 3] = int(round(oa * 255))

    def shape(self, x0, y0, x1, y1, inside, color):
        """inside(px, py) -> signed distance (negative inside); edges are smoothed."""
        for y in range(max(0, int(y0)), min(self.h, int(y1) + 1)):
            for x in range(max(0, int(x0)), min(self.w, int(x1) + 1)):
                d = inside(x + 0.5, y + 0.5)
                self.blend(x, y, color, 0.5 - d)

    def circle(self, cx, cy, r, color):
        self.shape(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1,
                   lambda x, y: math.hypot(x - cx, y - cy) - r, color)

    def ring(self, cx, cy, r, width, color, gap=None):
        def d(x, y):
            dist = abs(math.hypot(x - cx, y - cy) - r) - width / 2
            if gap:
                ang = math.degrees(math.atan2(y - cy, x - cx)) % 360
                if gap[0] <= ang <= gap[1]:
                    return 1.0
            return dist
        self.shape(cx - r - width, cy - r - width, cx + r + width, cy + r + width, d, color)

    def rounded(self, x, y, w, h, radius, color):
        def d(px, py):
            qx = max(abs(px - (x + w / 2)) - (w / 2 - radius), 0)
            qy = max(abs(py - (y + h / 2)) - (h / 2 - radius), 0)
            return math.hypot(qx, qy) - radius
        self.shape(x - 1, y - 1, x + w + 1, y + h + 1, d, color)

    def polygon(self, points, color):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def d(px, py):
            inside = False
            best = 1e9
            n = len(points)
            for i in range(n):
                ax, ay = points[i]
                bx, by = points[(i + 1) % n]
                if (ay > py) != (by > py) and px < (bx - ax) * (py - ay) / (by - ay) + ax:
                    inside = not inside
                vx, vy = bx - ax, by - ay
                t = max(0, min(1, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy or 1)))
                best = min(best, math.hypot(px - (ax + t * vx), py - (ay + t * vy)))
            return -best if inside else best
        self.shape(min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1, d, color)

    def save(self, name):
        write_rows(name, self.w, self.h, self.rows)
