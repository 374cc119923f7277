#!/usr/bin/env python3
"""Draws the share panel's platform buttons and the portrait start panel's pictures into
resources/images (our own simple shapes, no fonts). Uses the canvas of picture_tools.py and the
platform glyphs of account_pictures.py; run through scripts/draw-share-portrait-pictures.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from account_pictures import qq_glyph, weibo_glyph, weixin_glyph  # noqa: E402
from picture_tools import Canvas, color_of  # noqa: E402

WHITE = (255, 255, 255, 255)


def timeline_glyph(c, s, color=WHITE):
    # An aperture: six petals around a hole.
    for k in range(6):
        a = math.radians(60 * k)
        c.circle(s / 2 + math.cos(a) * s * 0.16, s / 2 + math.sin(a) * s * 0.16, s * 0.11, color)
    c.circle(s / 2, s / 2, s * 0.08, (0, 0, 0, 0) if color != WHITE else color_of("3a3a3a"))


def star_glyph(c, s, color=WHITE):
    points = []
    for k in range(10):
        r = s * (0.30 if k % 2 == 0 else 0.13)
        a = math.radians(-90 + 36 * k)
        points.append((s / 2 + math.cos(a) * r, s / 2 + 2 + math.sin(a) * r))
    c.polygon(points, color)


def share_button(name, brand, glyph):
    s = 64
    for suffix, ground in (("", (255, 255, 255, 70)), ("pressed", color_of(brand))):
        c = Canvas(s, s)
        c.circle(s / 2, s / 2, s / 2 - 1, ground)
        glyph(c, s)
        c.save(name + suffix + "@2x.png")


def camera(name, color):
    s = 80
    c = Canvas(s, s)
    c.rounded(8, 22, 64, 44, 8, color)
    c.rounded(26, 14, 28, 12, 4, color)
    # The lens is cut out of the body, then ringed.
    for y in range(s):
        for x in range(s):
            if math.hypot(x + 0.5 - 40, y + 0.5 - 44) < 13:
                c.rows[y][x * 4 + 3] = 0
    c.ring(40, 44, 8, 4, color)
    c.save(name + "@2x.png")


def pencil(name):
    s = 28
    c = Canvas(s, s)
    c.polygon([(6, 18), (18, 6), (22, 10), (10, 22)], WHITE)
    c.polygon([(4, 24), (6, 18), (10, 22)], WHITE)
    c.save(name + "@2x.png")


def close(name, color):
    s = 60
    c = Canvas(s, s)
    w = 3
    for (x0, y0, x1, y1) in ((18, 18, 42, 42), (42, 18, 18, 42)):
        dx, dy = x1 - x0, y1 - y0
        n = math.hypot(dx, dy)
        ox, oy = -dy / n * w, dx / n * w
        c.polygon([(x0 + ox, y0 + oy), (x1 + ox, y1 + oy), (x1 - ox, y1 - oy), (x0 - ox, y0 - oy)], color)
    c.save(name + "@2x.png")


def main():
    share_button("朋友圈分享", "2dc100", timeline_glyph)
    share_button("微信分享", "2dc100", weixin_glyph)
    share_button("QQ空间分享", "f7c200", star_glyph)
    share_button("QQ分享", "12b7f5", qq_glyph)
    share_button("微博分享", "e6162d", weibo_glyph)
    camera("icon_cover_upload_camera", color_of("999999"))
    camera("icon_cover_upload_camera_pressed", color_of("ff5500"))
    pencil("btn_cover_upload")
    close("btn_close_white", WHITE)
    close("btn_close_white_pressed", (255, 255, 255, 120))


if __name__ == "__main__":
    main()
