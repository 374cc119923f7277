#!/usr/bin/env python3
"""Draws the portrait live screen's own pictures into resources/images: the four like
balloons "zan_0" to "zan_3" (hearts in four colours) and the pressed black close cross of the
anchor card. Pure Python, at @2x; run through scripts/draw-live-portrait-pictures.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from danmaku_overlay_pictures import write_png  # noqa: E402


def heart(color):
    def pixel(x, y):
        # A heart from the classic implicit curve, centred in a 64-pixel square.
        u = (x - 32) / 24.0
        v = (30 - y) / 24.0
        f = (u * u + v * v - 1) ** 3 - u * u * v ** 3
        if f <= 0:
            # A light spot on the upper left lobe.
            if math.hypot(x - 22, y - 20) < 5:
                return (255, 255, 255, 200)
            return color
        return (0, 0, 0, 0)
    return pixel


def close_cross(x, y):
    c = 22
    d1 = abs((x - c) - (y - c)) / math.sqrt(2)
    d2 = abs((x - c) + (y - c)) / math.sqrt(2)
    inside = abs(x - c) < 13 and abs(y - c) < 13
    if inside and min(d1, d2) < 2.2:
        return (40, 40, 40, 255)
    if math.hypot(x - c, y - c) < 20:
        return (220, 220, 220, 255)
    return (0, 0, 0, 0)


def main():
    colors = [(255, 92, 120, 255), (255, 170, 60, 255), (90, 180, 255, 255), (140, 210, 90, 255)]
    for i, c in enumerate(colors):
        write_png("zan_%d@2x.png" % i, 64, heart(c))
    write_png("btn_close_black_pressed@2x.png", 44, close_cross)


if __name__ == "__main__":
    main()
