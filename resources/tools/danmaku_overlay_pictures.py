#!/usr/bin/env python3
"""Draws the danmaku overlay pictures into resources/images (our own simple shapes): the
avatar placeholder, the input bar's emoticon and keyboard toggles, and the emoticon keyboard's
delete key. Pure Python, at @2x; run through scripts/draw-danmaku-overlay-pictures.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture_tools import write_png  # noqa: E402


def avatar(x, y):
    c = 32
    if math.hypot(x - c, y - 26) < 11:  # head
        return (255, 255, 255, 255)
    if y > 42 and math.hypot(x - c, y - 64) < 22:  # shoulders
        return (255, 255, 255, 255)
    return (196, 200, 206, 255)


def face(color):
    def pixel(x, y):
        d = math.hypot(x - 24, y - 24)
        if 18 <= d <= 21:
            return color
        if math.hypot(x - 17, y - 19) < 2.6 or math.hypot(x - 31, y - 19) < 2.6:
            return color
        if 9 <= math.hypot(x - 24, y - 24) <= 11.5 and y > 27:  # smile
            return color
        return (0, 0, 0, 0)
    return pixel


def keyboard(x, y):
    grey = (90, 90, 90, 255)
    inside = 4 <= x <= 44 and 11 <= y <= 37
    border = inside and not (6.5 <= x <= 41.5 and 13.5 <= y <= 34.5)
    if border:
        return grey
    for row, ys in enumerate((17, 23)):
        for k in range(6):
            if abs(x - (10 + 5.6 * k)) < 1.7 and abs(y - ys) < 1.7:
                return grey
    if 14 <= x <= 34 and 29 <= y <= 31.5:
        return grey
    return (0, 0, 0, 0)


def delete_key(x, y):
    grey = (120, 120, 120, 255)
    # A pentagon pointing left: x from 12 to 60, y from 20 to 50, tip at (12, 35).
    in_body = 26 <= x <= 60 and 20 <= y <= 50
    in_tip = 12 <= x < 26 and abs(y - 35) <= (x - 12) * 15 / 14
    if not (in_body or in_tip):
        return (0, 0, 0, 0)
    # White cross inside.
    u, v = x - 41, y - 35
    if abs(u) <= 8 and abs(v) <= 8 and (abs(u - v) < 2.2 or abs(u + v) < 2.2):
        return (255, 255, 255, 255)
    return grey


def main():
    write_png("avatar_placeholder@2x.png", 64, avatar)
    write_png("btn_vdo_face@2x.png", 48, face((120, 120, 120, 255)))
    write_png("btn_vdo_face_click@2x.png", 48, face((60, 60, 60, 255)))
    write_png("btn_keyboard@2x.png", 48, keyboard)
    write_png("emotion_del_normal@2x.png", 70, delete_key)


if __name__ == "__main__":
    main()
