#!/usr/bin/env python3
"""Draws the danmaku assistant's pictures into resources/images (our own simple shapes): the
popularity flame, the unread bubble, the auto-scroll toggles, the row arrow and the frames of
the landscape tip. Pure Python, at @2x; run through scripts/draw-danmaku-assistant-pictures.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import picture_tools as pictures  # noqa: E402

RED = (0xDA, 0x58, 0x51, 255)
CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)


def flame(x, y):
    # A drop pointing up: a circle below, narrowing to a tip at the top.
    cx, cy, r = 14, 17, 8
    if math.hypot(x - cx, y - cy) <= r:
        return RED
    if 3 <= y < cy and abs(x - cx) <= (y - 3) * r / (cy - 3) * 0.95:
        return RED
    return CLEAR


def bubble(x, y):
    # A round red bubble with a small tail at the bottom.
    if math.hypot(x - 28, y - 25) <= 22:
        return RED
    if 40 <= y <= 53 and abs(x - 28) <= (53 - y) * 0.7:
        return RED
    return CLEAR


def scroll(stopped):
    def pixel(x, y):
        # A down arrow; the "stop" picture adds a bar under it.
        if abs(x - 14) <= 1.6 and 5 <= y <= 19:
            return RED
        if 12 <= y <= 20 and abs(abs(x - 14) - (20 - y)) <= 1.6:
            return RED
        if stopped and 22 <= y <= 24.5 and 6 <= x <= 22:
            return RED
        return CLEAR
    return pixel


def arrow(x, y):
    grey = (0xBB, 0xBB, 0xBB, 255)
    # A chevron pointing right, in the middle of the square.
    if 6 <= y <= 20 and abs((x - 10) - (7 - abs(y - 13))) <= 1.5:
        return grey
    return CLEAR


def tip_frame(angle):
    def pixel(x, y):
        # A phone turning from upright to its side, drawn white on clear.
        c = 80
        u, v = x - c, y - c
        a = math.radians(angle)
        pu = u * math.cos(a) + v * math.sin(a)
        pv = -u * math.sin(a) + v * math.cos(a)
        inside = abs(pu) <= 26 and abs(pv) <= 46
        hole = abs(pu) <= 20 and abs(pv) <= 34
        if inside and not hole:
            return WHITE
        if abs(pu) <= 3 and 38 <= pv <= 43:
            return CLEAR
        # A curved arrow around the phone.
        d = math.hypot(u, v)
        if 62 <= d <= 66 and -2.6 < math.atan2(v, u) < -0.9:
            return WHITE
        return CLEAR
    return pixel


def main():
    pictures.write_png("人气值@2x.png", 28, flame)
    pictures.write_png("弹幕指示@2x.png", 56, bubble)
    pictures.write_png("开始滚屏@2x.png", 28, scroll(False))
    pictures.write_png("关闭滚屏@2x.png", 28, scroll(True))
    pictures.write_png("右箭头@2x.png", 26, arrow)
    for i, angle in enumerate((0, 30, 60, 90)):
        pictures.write_png("横屏提示_%d@2x.png" % (i + 1), 160, tip_frame(angle))


if __name__ == "__main__":
    main()
