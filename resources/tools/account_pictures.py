#!/usr/bin/env python3
"""Draws the account screens' pictures into resources/images (our own simple shapes, no
fonts): the login backgrounds by screen length, the logo, the outside-account buttons, the
agreement toggle and the web page's reload button. Pure Python; run through
scripts/draw-account-pictures.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture_tools import Canvas, color_of  # noqa: E402


def background(name, w, h):
    """A dusk sky over the lake: gradient, a pale moon and two layers of hills."""
    top, bottom = (28, 32, 74), (148, 86, 122)
    c = Canvas(w, h)
    for y in range(h):
        t = y / (h - 1)
        col = tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(3)) + (255,)
        c.rows[y] = bytearray(bytes(col) * w)
    c.circle(w * 0.78, h * 0.16, w * 0.07, (255, 236, 214, 200))
    for layer, (base, amp, col) in enumerate(((0.80, 0.05, (70, 52, 98, 255)), (0.88, 0.04, (44, 34, 70, 255)))):
        for x in range(w):
            ridge = h * (base + amp * math.sin(x / w * math.pi * (2 + layer) + layer))
            for y in range(int(ridge), h):
                c.blend(x, y, col, 1.0 if y > ridge else ridge + 1 - y)
    c.save(name + "@2x.png")


def logo():
    s = 192
    c = Canvas(s, s)
    c.rounded(8, 8, s - 16, s - 16, 40, (218, 88, 81, 255))
    c.polygon([(100, 36), (100, 124), (150, 124)], (255, 255, 255, 255))       # sail
    c.polygon([(92, 56), (92, 124), (52, 124)], (255, 226, 210, 255))         # jib
    c.polygon([(40, 134), (152, 134), (134, 158), (58, 158)], (255, 255, 255, 255))  # hull
    c.save("logo@2x.png")


def outside_button(name, color, glyph):
    s = 96
    c = Canvas(s, s)
    c.circle(s / 2, s / 2, s / 2 - 2, color)
    glyph(c, s)
    c.save(name + "@2x.png")


def weibo_glyph(c, s):
    c.circle(s * 0.46, s * 0.56, s * 0.20, (255, 255, 255, 255))
    c.circle(s * 0.44, s * 0.58, s * 0.08, color_of("e6162d"))
    c.ring(s * 0.64, s * 0.36, s * 0.10, s * 0.04, (255, 255, 255, 255), gap=(90, 270))


def qq_glyph(c, s):
    c.rounded(s * 0.33, s * 0.22, s * 0.34, s * 0.52, s * 0.17, (255, 255, 255, 255))
    c.rounded(s * 0.26, s * 0.66, s * 0.48, s * 0.10, s * 0.05, (255, 204, 0, 255))


def weixin_glyph(c, s):
    c.circle(s * 0.42, s * 0.44, s * 0.18, (255, 255, 255, 255))
    c.circle(s * 0.60, s * 0.58, s * 0.15, (255, 255, 255, 255))
    for cx, cy in ((0.36, 0.42), (0.48, 0.42)):
        c.circle(s * cx, s * cy, s * 0.025, color_of("2dc100"))


def toggle(name, checked):
    s = 48
    c = Canvas(s, s)
    if checked:
        c.rounded(6, 6, 36, 36, 8, color_of("ff7700"))
        c.polygon([(14, 24), (20, 30), (34, 16), (37, 19), (20, 36), (11, 27)], (255, 255, 255, 255))
    else:
        c.rounded(6, 6, 36, 36, 8, color_of("bbbbbb"))
        c.rounded(9, 9, 30, 30, 6, (255, 255, 255, 255))
    c.save(name + "@2x.png")


def refresh(name, color):
    s = 44
    c = Canvas(s, s)
    c.ring(s / 2, s / 2, 13, 4, color, gap=(300, 350))
    c.polygon([(29, 4), (39, 14), (27, 17)], color)
    c.save(name + "@2x.png")


def main():
    for name, w, h in (("登录页底图480", 640, 960), ("登录页底图568", 640, 1136), ("登录页底图667", 750, 1334),
                       ("登录页底图736", 828, 1472), ("登录页底图", 1536, 2048)):
        background(name, w, h)
    logo()
    outside_button("login_weibo", color_of("e6162d"), weibo_glyph)
    outside_button("login_qq", color_of("12b7f5"), qq_glyph)
    outside_button("login_weixin", color_of("2dc100"), weixin_glyph)
    toggle("协议勾选", True)
    toggle("协议未勾选", False)
    refresh("刷新", (255, 255, 255, 255))
    refresh("刷新pressed", (255, 255, 255, 140))


if __name__ == "__main__":
    main()
