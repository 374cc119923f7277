#!/usr/bin/env python3
"""Draws the portrait live screen's own pictures into resources/images: the four like
balloons "zan_0" to "zan_3" (hearts in four colours), the pressed black close cross of the
anchor card, the message button, the camera buttons of the bottom row (beauty on and off,
flash on and off, camera switch, start-of-live reminder), the contribution arrow and the
chat-area tip. Pure Python, at @2x; run through scripts/draw-live-portrait-pictures.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture_tools import write_png, write_rect_png  # noqa: E402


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


def message_button(pressed):
    back = (0, 0, 0, 150 if pressed else 100)

    def pixel(x, y):
        c = 36
        if math.hypot(x - c, y - c) > 34:
            return (0, 0, 0, 0)
        # A speech bubble: a rounded box with a small tail at its lower left.
        inside_box = 18 <= x <= 54 and 22 <= y <= 46
        corner = min(abs(x - 18), abs(x - 54)) < 6 and min(abs(y - 22), abs(y - 46)) < 6
        if inside_box and corner:
            cx = 24 if x < 36 else 48
            cy = 28 if y < 34 else 40
            inside_box = math.hypot(x - cx, y - cy) <= 6
        tail = 24 <= x <= 34 and 46 <= y <= 54 and (x - 24) <= (54 - y) * 1.2
        if inside_box or tail:
            dots = 30 <= y <= 36 and any(abs(x - dx) < 2.6 and abs(y - 33) < 2.6 for dx in (27, 36, 45))
            return back if dots else (255, 255, 255, 235)
        return back
    return pixel


def camera_button(glyph, pressed=False, off=False, ink=(255, 255, 255, 235)):
    """A 36-point round button of the bottom row, as the message button: a dark disc with a
    glyph in ink; glyph(x, y) says whether a pixel of the 72-pixel square belongs to it. An off
    button is greyed and crossed out."""
    back = (0, 0, 0, 150 if pressed else 100)

    def pixel(x, y):
        c = 36
        if math.hypot(x - c, y - c) > 34:
            return (0, 0, 0, 0)
        if off and abs((x - c) - (y - c)) / math.sqrt(2) < 2.2 and abs(x - c) < 19:
            return (255, 255, 255, 235)
        if glyph(x, y):
            return (170, 170, 170, 235) if off else ink
        return back
    return pixel


def sparkles(x, y):
    # Skin smoothing: a large four-pointed star with a small one to its upper right.
    def star(cx, cy, r):
        dx, dy = abs(x - cx), abs(y - cy)
        return dx <= r and dy <= r and math.sqrt(dx) + math.sqrt(dy) <= math.sqrt(r)
    return star(33, 40, 17) or star(48, 22, 8)


def bolt(x, y):
    # A lightning bolt: two slanted bars meeting at a step.
    upper = 14 <= y <= 38 and 0 <= (x - (44 - (y - 14) * 0.55)) <= 9
    lower = 34 <= y <= 60 and 0 <= (x - (40 - (y - 34) * 0.55)) <= 9
    return upper or lower


def camera_switch(x, y):
    # A camera body with two open arcs turning round the lens, each ending in an arrowhead.
    body = 16 <= x <= 56 and 26 <= y <= 52
    hump = 28 <= x <= 44 and 20 <= y <= 26
    angle = math.degrees(math.atan2(y - 39, x - 36)) % 360
    ring = abs(math.hypot(x - 36, y - 39) - 8) < 1.8 and not (angle < 30 or 180 <= angle < 210)
    heads = (abs(y - 36) <= 4 and 0 <= x - 42 <= 6 - abs(y - 36) * 1.5) or (
        abs(y - 42) <= 4 and 0 <= 30 - x <= 6 - abs(y - 42) * 1.5)
    if ring or heads:
        return False
    return body or hump


def bell(x, y):
    # A bell: a dome over a flared rim, a clapper below and a knob on top.
    dome = 22 <= y <= 48 and abs(x - 36) <= 8 + (y - 22) * 0.42
    rim = 46 <= y <= 50 and abs(x - 36) <= 20
    clapper = math.hypot(x - 36, y - 55) < 4
    knob = math.hypot(x - 36, y - 18) < 3.5
    return dome or rim or clapper or knob


def right_arrow(x, y):
    # A white chevron pointing right, 12 x 20 pixels.
    if abs(x - (3 + (10 - abs(y - 10)) * 0.6)) < 1.8 and 1 <= y <= 19:
        return (255, 255, 255, 255)
    return (0, 0, 0, 0)


def chat_tip(x, y):
    # The chat-area tip: a dashed rounded frame around three chat lines and a hand pointing at
    # them from above.
    w, h = 448, 256
    r = 24
    left, top, right, bottom = 8, 100, w - 8, h - 8
    cx = min(max(x, left + r), right - r)
    cy = min(max(y, top + r), bottom - r)
    dist = math.hypot(x - cx, y - cy)
    on_edge = abs(dist - r) < 2.5 if (x < left + r or x > right - r) and (y < top + r or y > bottom - r) else (
        (abs(x - left) < 2.5 or abs(x - right) < 2.5) and top + r <= y <= bottom - r) or (
        (abs(y - top) < 2.5 or abs(y - bottom) < 2.5) and left + r <= x <= right - r)
    if on_edge and int((x + y) / 12) % 2 == 0:
        return (255, 255, 255, 255)
    for i, length in enumerate((300, 220, 260)):
        ly = top + 38 + i * 38
        if left + 30 <= x <= left + 30 + length and abs(y - ly) < 7:
            return (255, 255, 255, 170)
    # The hand: a round palm and a finger pointing down at the frame.
    if math.hypot(x - 224, y - 44) < 26 or (abs(x - 224) < 7 and 44 <= y <= 92):
        return (255, 214, 102, 255)
    return (0, 0, 0, 0)


def main():
    colors = [(255, 92, 120, 255), (255, 170, 60, 255), (90, 180, 255, 255), (140, 210, 90, 255)]
    for i, c in enumerate(colors):
        write_png("zan_%d@2x.png" % i, 64, heart(c))
    write_png("btn_close_black_pressed@2x.png", 44, close_cross)
    write_png("btn_message@2x.png", 72, message_button(False))
    write_png("btn_message_pressed@2x.png", 72, message_button(True))
    write_png("btn_beauty@2x.png", 72, camera_button(sparkles))
    write_png("btn_beauty_pressed@2x.png", 72, camera_button(sparkles, pressed=True))
    write_png("btn_beauty_close@2x.png", 72, camera_button(sparkles, off=True))
    write_png("btn_beauty_close_pressed@2x.png", 72, camera_button(sparkles, pressed=True, off=True))
    write_png("btn_flash_white@2x.png", 72, camera_button(bolt, ink=(255, 213, 74, 255)))
    write_png("btn_flash_close@2x.png", 72, camera_button(bolt, off=True))
    write_png("btn_switch_camera@2x.png", 72, camera_button(camera_switch))
    write_png("btn_notice@2x.png", 72, camera_button(bell))
    write_rect_png("contribution_right_arrow@2x.png", 12, 20, right_arrow)
    write_rect_png("\u7ad6\u5c4f\u5f39\u5e55\u533a\u5f15\u5bfc@2x.png", 448, 256, chat_tip)


if __name__ == "__main__":
    main()
