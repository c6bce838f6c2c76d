#!/usr/bin/python3
"""Paints the four Newtlark pictures as paper collages.

    newt_tape.png         1448 x 1086  the newt in its pond; its eyes hold the reels
    newt_footer_v117.png   760 x  190  two newt faces whose ring eyes frame the knobs
    reel_left_v117.png     272 x  272  tape reel (left eye)
    reel_right_v117.png    272 x  272  tape reel (right eye)

The background is laid out in editor pixels (it is shown at 760 x 570) and
rendered at 1448/760 of that, so every socket, dark patch and light patch
lands under the control it serves.  Usage: make_pictures.py [output folder]
"""
import math
import os
import sys

import numpy as np

from paper import Canvas, hex_colour, smoothstep, write_png

# ------------------------------------------------------------------ palette
PINK = "#e8b8a5"
PINK_LIGHT = "#f1cbbb"
PINK_DEEP = "#dca291"
ROSE = "#d98a86"
CREAM = "#eee1c5"
PAPER_WHITE = "#f8f0e3"
INK = "#354b47"
SKIN = "#6f9b80"
SKIN_LIGHT = "#8fb797"
SKIN_DARK = "#4f7a66"
SPOT = "#3c5e52"
BELLY = "#f2c58f"
APRICOT = "#eba46d"
SOCKET = "#2a211e"
MOUTH = "#2e2523"
MOUTH_DEEP = "#201918"
METAL = "#cbc5b7"
METAL_DARK = "#8e887c"
TAPE = "#4b2e23"
WATER_BACK = "#4a7977"
WATER = "#2d5659"
WATER_DEEP = "#234548"
RIPPLE = "#79a6a0"
PAD = "#819c57"
PAD_DARK = "#5d7a3f"
REED = "#7d8c4b"
REED_DARK = "#5f6e38"
CATTAIL = "#6b4232"
SUN = "#f5e2b5"

# ------------------------------------------------------------------ layout (editor pixels)
REEL_CENTRES = ((192 + 71.5, 91 + 71.5), (446 + 71.5, 91 + 71.5))
REEL_RADIUS = 71.5
HEAD_AXIS = (REEL_CENTRES[0][0] + REEL_CENTRES[1][0]) / 2.0
CONTROL_AXIS = 385.0
FOOTER_KNOB_CENTRES = (148.0, 303.0, 457.0, 612.0)
FOOTER_KNOB_Y = 95.0
FACE_SPACING = FOOTER_KNOB_CENTRES[2] - FOOTER_KNOB_CENTRES[0]


def arc_points(cx, cy, rx, ry, a0, a1, steps=48):
    return [
        (cx + rx * math.cos(a0 + (a1 - a0) * i / steps), cy + ry * math.sin(a0 + (a1 - a0) * i / steps))
        for i in range(steps + 1)
    ]


def quad_curve(p0, p1, p2, steps=24):
    pts = []
    for i in range(steps + 1):
        t = i / steps
        pts.append(
            (
                (1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
                (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1],
            )
        )
    return pts


def wave_edge(x0, x1, y, amplitude, waves, phase, steps=80):
    return [
        (x0 + (x1 - x0) * i / steps, y + amplitude * math.sin(phase + waves * 2 * math.pi * i / steps))
        for i in range(steps + 1)
    ]


def vertical_gradient(canvas, top_colour, bottom_colour, y_top, y_bottom):
    def shade(region, _base):
        y0, y1, x0, x1 = region
        ys = (np.arange(y0, y1, dtype=np.float32) / canvas.scale - y_top) / (y_bottom - y_top)
        t = np.clip(ys, 0.0, 1.0)[:, None, None]
        top, bottom = hex_colour(top_colour), hex_colour(bottom_colour)
        return np.broadcast_to(top * (1 - t) + bottom * t, (y1 - y0, x1 - x0, 3)).copy()

    return shade


def radial_gradient(canvas, cx, cy, radius, inner_colour, outer_colour):
    def shade(region, _base):
        y0, y1, x0, x1 = region
        ys = np.arange(y0, y1, dtype=np.float32)[:, None] / canvas.scale - cy
        xs = np.arange(x0, x1, dtype=np.float32)[None, :] / canvas.scale - cx
        t = np.clip(np.sqrt(xs * xs + ys * ys) / radius, 0.0, 1.0)[..., None]
        a, b = hex_colour(inner_colour), hex_colour(outer_colour)
        return a * (1 - t) + b * t

    return shade


# ------------------------------------------------------------------ background
def reed(c, base_x, base_y, top_x, top_y, width, colour, seed_bend):
    mid = ((base_x + top_x) / 2 + seed_bend, (base_y + top_y) / 2)
    left = quad_curve((base_x - width, base_y), (mid[0] - width * 0.5, mid[1]), (top_x, top_y))
    right = quad_curve((top_x, top_y), (mid[0] + width * 0.5, mid[1]), (base_x + width, base_y))
    c.paper(c.polygon(left + right[1:]), colour, tear=0.8, wobble=0.8, fringe=1.0, shadow=0.22)


def cattail(c, x, y_top, y_base, lean):
    c.paper(c.line([(x, y_base), (x + lean * 0.5, (y_top + y_base) / 2), (x + lean, y_top - 18)], 3.2), REED_DARK, tear=0.4, wobble=0.3, fringe=0.6, shadow=0.2)
    c.paper(c.rounded_rect(x + lean - 6.5, y_top, x + lean + 6.5, y_top + 44, 6.5), CATTAIL, tear=0.9, wobble=0.6, fringe=1.0, shadow=0.28)


def lily_pad(c, cx, cy, rx, ry, notch_angle, colour):
    pts = arc_points(cx, cy, rx, ry, notch_angle + 0.25, notch_angle + 2 * math.pi - 0.25, 64) + [(cx, cy)]
    c.paper(c.polygon(pts), colour, tear=1.0, wobble=1.2, fringe=1.4, shadow=0.3)
    for k in range(5):
        a = notch_angle + 0.9 + k * 1.05
        c.ink(c.line([(cx, cy), (cx + rx * 0.7 * math.cos(a), cy + ry * 0.7 * math.sin(a))], 1.1), PAD_DARK, opacity=0.55)


def lotus(c, cx, cy, size):
    for k, (dx, h, col) in enumerate(((-0.55, 0.8, ROSE), (0.55, 0.8, ROSE), (-0.25, 1.0, "#f0a8a0"), (0.25, 1.0, "#f0a8a0"), (0.0, 1.15, "#f7c1b5"))):
        pts = quad_curve((cx + dx * size - 0.35 * size, cy), (cx + dx * size * 1.5, cy - h * size * 1.4), (cx + dx * size + 0.35 * size, cy))
        c.paper(c.polygon(pts), col, tear=0.6, wobble=0.5, fringe=1.0, shadow=0.25)


def newt_arm(c, mirror):
    def m(p):
        return (2 * CONTROL_AXIS - p[0], p[1]) if mirror else p

    arm = [m(p) for p in [(205, 400), (236, 428), (210, 474), (176, 506), (150, 500), (168, 462), (182, 420)]]
    c.paper(c.polygon(arm), SKIN, tear=1.0, wobble=1.6, fringe=1.4, shadow=0.3)
    for dx, dy in ((-22, 0), (-9, 9), (6, 10), (19, 4)):
        hx, hy = m((162 + dx, 506 + dy))
        c.paper(c.ellipse(hx, hy, 7.5, 6.0), SKIN_LIGHT, tear=0.6, wobble=0.5, fringe=1.0, shadow=0.25)


def newt_tail(c):
    """A long tail sweeping out of the water on the right and curling up, with a wavy fin on top."""
    # centre line of the tail from its root behind the body to the curled tip
    control = [(585, 494), (640, 499), (688, 489), (714, 464), (722, 436), (712, 410), (698, 400)]
    spine = []
    for i in range(len(control) - 1):
        (x0, y0), (x1, y1) = control[i], control[i + 1]
        for k in range(8):
            t = k / 8.0
            spine.append((x0 + (x1 - x0) * t, y0 + (y1 - y0) * t))
    spine.append(control[-1])
    # smooth the polyline into a curve
    for _ in range(3):
        spine = [spine[0]] + [((a[0] + 2 * b[0] + c_[0]) / 4, (a[1] + 2 * b[1] + c_[1]) / 4) for a, b, c_ in zip(spine, spine[1:], spine[2:])] + [spine[-1]]
    n = len(spine)
    def normal(i):
        (x0, y0), (x1, y1) = spine[max(0, i - 1)], spine[min(n - 1, i + 1)]
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1.0
        return (dy / length, -dx / length)  # points to the outer (upper) side of the curl
    widths = [16 * (1 - i / (n - 1)) ** 0.9 + 2.5 for i in range(n)]
    outer = [(x + normal(i)[0] * w, y + normal(i)[1] * w) for i, ((x, y), w) in enumerate(zip(spine, widths))]
    inner = [(x - normal(i)[0] * w, y - normal(i)[1] * w) for i, ((x, y), w) in enumerate(zip(spine, widths))]
    fin = [(x + normal(i)[0] * (w + 8 + 3 * abs(math.sin(i * 0.45))), y + normal(i)[1] * (w + 8 + 3 * abs(math.sin(i * 0.45))))
           for i, ((x, y), w) in enumerate(zip(spine, widths))]
    c.paper(c.polygon(fin + list(reversed(spine))), "#a7c59f", tear=1.0, wobble=0.6, fringe=1.2, shadow=0.22)
    c.paper(c.polygon(outer + list(reversed(inner))), SKIN_DARK, tear=1.0, wobble=0.8, fringe=1.4, shadow=0.32)
    belly_edge = [(x - normal(i)[0] * w * 0.35, y - normal(i)[1] * w * 0.35) for i, ((x, y), w) in enumerate(zip(spine, widths))]
    c.paper(c.polygon(belly_edge[: n - 6] + list(reversed(inner[: n - 6]))), APRICOT, tear=0.6, wobble=0.4, fringe=0.6, shadow=0.1)
    for i in range(4, n - 8, 7):
        (x, y), w = spine[i], widths[i]
        c.paper(c.ellipse(x + normal(i)[0] * w * 0.3, y + normal(i)[1] * w * 0.3, 2.5 + w * 0.12), SPOT, tear=0.4, wobble=0.3, fringe=0.5, shadow=0.12)


def dragonfly(c, cx, cy, angle):
    ca, sa = math.cos(angle), math.sin(angle)
    def rot(x, y):
        return (cx + x * ca - y * sa, cy + x * sa + y * ca)
    for side in (-1, 1):
        for (ax, length, width) in ((-3, 25, 6.0), (4, 22, 5.0)):
            pts = [rot(ax + width * math.sin(math.pi * i / 20) * (0.6 if i > 10 else 1.0), side * (2 + length * i / 20)) for i in range(21)]
            pts += [rot(ax - width * 0.8 * math.sin(math.pi * i / 20), side * (2 + length * i / 20)) for i in range(20, -1, -1)]
            c.paper(c.polygon(pts), "#f6efe0", tear=0.4, wobble=0.3, fringe=0.5, shadow=0.18, opacity=0.8)
    c.paper(c.line([rot(-10, 0), rot(30, 0)], 3.2), "#3f6f78", tear=0.3, wobble=0.2, fringe=0.5, shadow=0.2)
    c.paper(c.ellipse(*rot(-11, 0), 4.2), "#3f6f78", tear=0.3, wobble=0.2, fringe=0.5, shadow=0.2)


def eye_socket(c, cx, cy):
    # skin bulge, pale rim, then the dark hollow the reel turns in
    c.paper(c.ellipse(cx, cy, 97, 95), SKIN, tear=1.1, wobble=1.6, fringe=1.6, shadow=0.3)
    c.paper(c.ellipse(cx, cy - 1, 88, 87), SKIN_LIGHT, tear=0.9, wobble=1.2, fringe=1.2, shadow=0.22)
    c.paper(c.ellipse(cx, cy, REEL_RADIUS + 8.5), SOCKET, tear=0.7, wobble=0.8, fringe=1.0, shadow=0.4, shadow_blur=4.0)
    c.tone(c.ellipse(cx + 2, cy + 4, REEL_RADIUS + 2), "#120d0c", 0.5)
    # a cut-paper highlight crescent on the upper lid
    outer = c.ellipse(cx - 10, cy - 10, 84, 82)
    inner = c.ellipse(cx - 2, cy - 2, 84, 83)
    c.paper(np.clip(outer - inner, 0, 1), "#b4d2b0", tear=0.5, wobble=0.5, fringe=0, shadow=0, grain=0.7)


def tape_path(c):
    lx, ly = REEL_CENTRES[0]
    rx, ry = REEL_CENTRES[1]
    head_y = 291.0
    left_roller = (334.0, 296.0)
    right_roller = (437.0, 296.0)
    for start, end in (((lx + 38, ly + 54), (left_roller[0] - 6, left_roller[1] + 1)), ((rx - 38, ry + 54), (right_roller[0] + 6, right_roller[1] + 1))):
        c.paper(c.line([start, end], 5.6), TAPE, tear=0.3, wobble=0.3, fringe=0.6, shadow=0.35)
        c.tone(c.line([(start[0] + 0.8, start[1]), (end[0] + 0.8, end[1])], 1.0), "#8a5a44", 0.6)
    for x, y in (left_roller, right_roller):
        c.paper(c.ellipse(x, y, 9.5), CREAM, tear=0.5, wobble=0.4, fringe=0.8, shadow=0.35)
        c.paper(c.ellipse(x, y, 3.5), SOCKET, tear=0.3, wobble=0.2, fringe=0, shadow=0)
    return head_y, left_roller, right_roller


def tape_head(c, head_y, left_roller, right_roller):
    c.paper(c.rounded_rect(344, head_y - 3, 426, 330, 9), METAL, tear=0.7, wobble=0.6, fringe=1.2, shadow=0.4,
            shade=vertical_gradient(c, "#ddd8cb", "#a9a396", head_y, 330))
    c.paper(c.rounded_rect(350, 318, 420, 334, 5), METAL_DARK, tear=0.6, wobble=0.5, fringe=0.8, shadow=0.3)
    c.ink(c.line([(CONTROL_AXIS, head_y + 1), (CONTROL_AXIS, head_y + 22)], 2.0), "#3a3330", opacity=0.9)
    for x in (356, 414):
        c.paper(c.ellipse(x, 308, 3.2), METAL_DARK, tear=0.2, wobble=0.2, fringe=0.5, shadow=0.25)
    c.paper(c.line([(left_roller[0] + 2, left_roller[1] - 8.0), (CONTROL_AXIS, head_y - 4), (right_roller[0] - 2, right_roller[1] - 8.0)], 5.0),
            TAPE, tear=0.3, wobble=0.2, fringe=0.5, shadow=0.35)


def background(out_path):
    c = Canvas(1448, 1086, 1448.0 / 760.0, seed=1117)
    c.ground(PINK)
    # collage sky: a few sheets of pink in slightly different shades
    c.paper(c.polygon([(-20, -20), (300, -20), (250, 60), (120, 150), (-20, 190)]), PINK_LIGHT, tear=1.6, wobble=3, fringe=2.0, shadow=0.18)
    c.paper(c.polygon([(520, -20), (780, -20), (780, 210), (700, 160), (610, 60)]), "#eec3b1", tear=1.6, wobble=3, fringe=2.0, shadow=0.16)
    c.paper(c.polygon([(-20, 300), (140, 250), (260, 330), (250, 460), (-20, 470)]), PINK_DEEP, tear=1.5, wobble=3, fringe=2.0, shadow=0.16)
    c.paper(c.polygon([(560, 330), (700, 240), (780, 260), (780, 470), (560, 470)]), PINK_DEEP, tear=1.5, wobble=3, fringe=2.0, shadow=0.16)
    # sun and a couple of paper dots
    c.paper(c.ellipse(82, 118, 46), SUN, tear=1.2, wobble=1.8, fringe=1.8, shadow=0.25,
            shade=radial_gradient(c, 82, 118, 46, "#f8ebc8", "#f0d49c"))
    for (x, y, r, col) in ((160, 70, 5, CREAM), (650, 78, 4, CREAM), (620, 180, 6, PINK_LIGHT), (40, 210, 5, PINK_LIGHT), (175, 200, 4, CREAM)):
        c.paper(c.ellipse(x, y, r), col, tear=0.6, wobble=0.5, fringe=0.8, shadow=0.2)

    # far water behind the newt
    far = wave_edge(-20, 780, 430, 5, 3.5, 0.4) + [(780, 600), (-20, 600)]
    c.paper(c.polygon(far), WATER_BACK, tear=1.4, wobble=2.5, fringe=1.8, shadow=0.25,
            shade=vertical_gradient(c, "#5a8a86", "#3d6a69", 430, 520))
    for y, x0, x1 in ((450, 20, 150), (470, 60, 200), (455, 600, 730), (478, 560, 700)):
        c.paper(c.polygon(wave_edge(x0, x1, y, 1.5, 1.5, x0) + wave_edge(x1, x0, y + 4, 1.5, 1.5, x1)), RIPPLE, tear=0.7, wobble=0.8, fringe=0.8, shadow=0.1)

    # reeds at both sides
    for bx, tx, ty, w, col, bend in ((22, 14, 250, 9, REED, 14), (48, 70, 300, 8, REED_DARK, -10), (92, 118, 352, 7, REED, 8),
                                     (735, 748, 232, 9, REED, -12), (706, 688, 282, 8, REED_DARK, 10), (668, 640, 360, 7, REED, -6)):
        reed(c, bx, 500, tx, ty, w, col, bend)
    cattail(c, 36, 262, 500, 10)
    cattail(c, 720, 248, 500, -8)

    newt_tail(c)
    # the crest of a crested newt, peeking up behind the head between the eyes
    crest = [(HEAD_AXIS - 44, 96)]
    for i in range(57):
        dx = -42 + 84 * i / 56.0
        height = 36 * (1 - (dx / 44.0) ** 2) * (0.68 + 0.32 * abs(math.cos(dx * math.pi / 12.0)))
        crest.append((HEAD_AXIS + dx, 88 - height))
    crest.append((HEAD_AXIS + 44, 96))
    c.paper(c.polygon(crest), SKIN_DARK, tear=0.9, wobble=0.8, fringe=1.4, shadow=0.25)
    dragonfly(c, 652, 196, -0.35)
    # the newt: body, arms, head
    c.paper(c.ellipse(HEAD_AXIS - 3, 505, 240, 78), SKIN_DARK, tear=1.2, wobble=2.2, fringe=1.8, shadow=0.3)
    newt_arm(c, False)
    newt_arm(c, True)
    c.paper(c.ellipse(HEAD_AXIS - 2, 250, 252, 178), SKIN, tear=1.3, wobble=2.4, fringe=2.0, shadow=0.35,
            shade=radial_gradient(c, HEAD_AXIS - 20, 180, 300, "#7fa98b", "#5f8b72"))
    c.paper(c.ellipse(CONTROL_AXIS, 398, 205, 92), SKIN, tear=1.2, wobble=2.0, fringe=1.4, shadow=0.25,
            shade=vertical_gradient(c, "#6a957b", "#5a856c", 320, 490))
    # marbled spots on the skin, clear of the controls
    for (x, y, rx, ry) in ((168, 262, 11, 8), (186, 318, 8, 6), (160, 360, 6, 5), (612, 262, 11, 8), (594, 316, 8, 6), (616, 360, 6, 5),
                           (232, 392, 7, 5), (538, 392, 7, 5), (300, 300, 6, 4.5), (476, 300, 6, 4.5), (390, 74, 7, 5), (356, 88, 4.5, 3.5), (424, 90, 4.5, 3.5)):
        c.paper(c.ellipse(x, y, rx, ry), SPOT, tear=0.8, wobble=0.8, fringe=0.8, shadow=0.18)
    for (x, y, r) in ((200, 238, 3.5), (578, 236, 3.5), (214, 350, 3), (560, 350, 3), (150, 300, 3), (630, 300, 3)):
        c.paper(c.ellipse(x, y, r), APRICOT, tear=0.4, wobble=0.3, fringe=0.6, shadow=0.15)
    # cheeks
    c.paper(c.ellipse(206, 328, 22, 14), "#e3958c", tear=0.9, wobble=1.0, fringe=1.2, shadow=0.15, opacity=0.85)
    c.paper(c.ellipse(570, 328, 22, 14), "#e3958c", tear=0.9, wobble=1.0, fringe=1.2, shadow=0.15, opacity=0.85)

    for cx, cy in REEL_CENTRES:
        eye_socket(c, cx, cy)

    # chin and belly: the light ground of the frequency readouts
    c.paper(c.ellipse(CONTROL_AXIS, 492, 178, 44), BELLY, tear=1.0, wobble=1.6, fringe=1.6, shadow=0.25,
            shade=vertical_gradient(c, "#f5cf9c", "#eeb277", 455, 530))
    for (x, y, rx_, ry_) in ((232, 478, 9, 6), (252, 500, 6, 4.5), (520, 476, 8, 6), (540, 498, 7, 5), (222, 500, 4, 3), (553, 486, 4, 3)):
        c.paper(c.ellipse(x, y, rx_, ry_), "#3b3a33", tear=0.6, wobble=0.6, fringe=0.6, shadow=0.12)
    # the mouth: a dark hollow for the white WIDTH and FILTER labels
    mouth = c.rounded_rect(262, 317, 508, 480, 58)
    c.paper(mouth, MOUTH, tear=1.0, wobble=1.4, fringe=1.8, shadow=0.4,
            shade=vertical_gradient(c, "#3a2e2b", MOUTH_DEEP, 320, 480))
    # a tongue of darker rose paper, kept inside the mouth and dark enough for white text
    tongue = c.ellipse(CONTROL_AXIS, 470, 112, 34) * c.rounded_rect(266, 321, 504, 476, 56)
    c.paper(tongue, "#4d302f", tear=0.9, wobble=1.2, fringe=0.8, fringe_colour="#6b4442", shadow=0.3,
            shade=vertical_gradient(c, "#553534", "#3f2827", 436, 480))
    lip = np.clip(c.rounded_rect(262, 317, 508, 480, 58) - c.rounded_rect(268, 327, 502, 480, 54), 0, 1)
    c.tone(lip, "#120c0b", 0.55)
    for tx, lean in ((292, 1), (478, -1)):
        tooth = [(tx - 6, 323), (tx + 6, 323), (tx + 1.5 * lean, 334)]
        c.paper(c.polygon(tooth), CREAM, tear=0.5, wobble=0.5, fringe=0.8, shadow=0.35)
    head_y, left_roller, right_roller = tape_path(c)
    tape_head(c, head_y, left_roller, right_roller)

    # near water in front of the newt: dark, under the Jump Vol label
    # its lower edge is torn just above the footer's pink paper, so the seam between the pictures looks cut by hand
    near = wave_edge(-20, 780, 509, 3.0, 4.0, 1.3) + wave_edge(780, -20, 569.2, 0.5, 7.0, 0.2)
    c.paper(c.polygon(near), WATER, tear=1.3, wobble=2.0, fringe=1.8, shadow=0.35,
            shade=vertical_gradient(c, "#33605f", WATER_DEEP, 510, 570))
    for y, x0, x1 in ((528, 40, 170), (544, 560, 700), (532, 600, 690), (556, 150, 300), (560, 470, 610), (538, 300, 342)):
        c.paper(c.polygon(wave_edge(x0, x1, y, 1.2, 1.5, x0 * 0.1) + wave_edge(x1, x0, y + 3.5, 1.2, 1.5, x1 * 0.1)), RIPPLE, tear=0.6, wobble=0.6, fringe=0.6, shadow=0.1, opacity=0.8)
    lily_pad(c, 78, 548, 60, 19, -0.9, PAD)
    lily_pad(c, 690, 552, 56, 17, -2.2, PAD)
    lotus(c, 700, 546, 14)
    write_png(c.image(), out_path)


# ------------------------------------------------------------------ footer
def footer_face(face_canvas, offset_x):
    """One face whose two ring eyes sit under knobs at offset_x + 148 and offset_x + 303."""
    c = face_canvas
    lx, rx = FOOTER_KNOB_CENTRES[0] + offset_x, FOOTER_KNOB_CENTRES[1] + offset_x
    mid = (lx + rx) / 2.0
    y = FOOTER_KNOB_Y
    c.paper(c.ellipse(mid, 172, 152, 90), SKIN, tear=1.2, wobble=2.2, fringe=1.8, shadow=0.32,
            shade=radial_gradient(c, mid, 120, 190, "#7ea98a", "#5c876f"))
    for ex in (lx, rx):
        c.paper(c.ellipse(ex, y, 63), SKIN, tear=1.1, wobble=1.6, fringe=1.6, shadow=0.3)
        c.paper(c.ellipse(ex, y, 57), INK, tear=0.8, wobble=1.0, fringe=1.2, shadow=0.35)
        c.paper(c.ellipse(ex, y, 43), "#c9dcc0", tear=0.6, wobble=0.8, fringe=1.0, shadow=0.35, shadow_blur=2.5,
                shade=radial_gradient(c, ex - 6, y - 8, 50, "#dbe8cf", "#b4cdb0"))
        ring_hi = np.clip(c.ellipse(ex - 3, y - 3, 54) - c.ellipse(ex + 1, y + 1, 52), 0, 1)
        c.tone(ring_hi, "#7f9a92", 0.7)
    # nostrils, smile, cheeks and a few spots
    for nx in (mid - 9, mid + 9):
        c.paper(c.ellipse(nx, 128, 3.4, 2.6), SPOT, tear=0.3, wobble=0.3, fringe=0.5, shadow=0.15)
    c.paper(c.line(quad_curve((mid - 46, 160), (mid, 186), (mid + 46, 160)), 3.4), INK, tear=0.4, wobble=0.5, fringe=0.6, shadow=0.2)
    for cx in (lx - 18, rx + 18):
        c.paper(c.ellipse(cx, 170, 17, 10), "#e3958c", tear=0.7, wobble=0.8, fringe=1.0, shadow=0.12, opacity=0.85)
    for (dx, dy, r) in ((-108, 150, 5), (110, 146, 4.5), (-4, 112, 3.0), (-92, 176, 3.5), (96, 178, 3.5)):
        c.paper(c.ellipse(mid + dx, dy, r, r * 0.8), SPOT, tear=0.4, wobble=0.4, fringe=0.6, shadow=0.15)


def footer(out_path):
    c = Canvas(760, 190, 1.0, seed=2117)
    c.ground(PINK)
    c.paper(c.polygon(wave_edge(-10, 770, 170, 2.0, 3.0, 0.7) + [(770, 200), (-10, 200)]), WATER, tear=1.1, wobble=1.6, fringe=1.6, shadow=0.3)
    for bx, tx, ty, w, col, bend in ((14, 8, 70, 6, REED, 6), (34, 46, 98, 5.5, REED_DARK, -5), (56, 70, 132, 5, REED, 4),
                                     (746, 752, 66, 6, REED, -6), (726, 714, 96, 5.5, REED_DARK, 5), (704, 690, 130, 5, REED, -4)):
        reed(c, bx, 196, tx, ty, w, col, bend)
    # the face is painted once on its own transparent sheet and pasted twice, so both are identical
    face = Canvas(380, 190, 1.0, seed=3117, transparent=True)
    footer_face(face, 190.0 - (FOOTER_KNOB_CENTRES[0] + FOOTER_KNOB_CENTRES[1]) / 2.0)
    face_left = (FOOTER_KNOB_CENTRES[0] + FOOTER_KNOB_CENTRES[1]) / 2.0 - 190.0
    for shift in (0.0, FACE_SPACING):
        x0 = int(round(face_left + shift))
        c.paste(face, x0, 0)
    write_png(c.image(), out_path)


# ------------------------------------------------------------------ reels
def reel(out_path, seed, window_phase_degrees, sticker_colour):
    size = 272
    c = Canvas(size, size, 1.0, seed=seed, transparent=True)
    cx = cy = size / 2.0
    c.paper(c.ellipse(cx, cy, 131), CREAM, tear=1.0, wobble=0.9, fringe=1.4, shadow=0.35, shadow_offset=(1.5, 2.5),
            shade=radial_gradient(c, cx - 30, cy - 30, 190, "#f5ead2", "#e2cfa8"))
    ring = np.clip(c.ellipse(cx, cy, 122) - c.ellipse(cx, cy, 119), 0, 1)
    c.tone(ring, "#b8a47e", 0.8)
    windows = np.zeros((size, size), dtype=np.float32)
    for k in range(5):
        a0 = math.radians(window_phase_degrees + 72 * k - 90 - 24)
        a1 = math.radians(window_phase_degrees + 72 * k - 90 + 24)
        pts = arc_points(cx, cy, 110, 110, a0, a1, 32) + arc_points(cx, cy, 50, 50, a1 + 0.12, a0 - 0.12, 16)
        w = c.polygon(pts)
        from scipy import ndimage

        w = smoothstep(0.42, 0.58, ndimage.gaussian_filter(w, 5.0))
        windows = np.maximum(windows, w)
    c.paper(windows, "#4b2b20", tear=0.7, wobble=0.6, fringe=1.2, fringe_colour="#fbf4e6", shadow=0, grain=1.2,
            shade=radial_gradient(c, cx, cy, 112, "#3a2119", "#5a3527"))
    # wound tape seen through the windows, and the shadow of the flange on it
    for r, alpha in ((64, 0.35), (78, 0.25), (92, 0.3), (103, 0.2)):
        c.tone(windows * np.clip(c.ellipse(cx, cy, r + 0.7) - c.ellipse(cx, cy, r - 0.7), 0, 1), "#7a4d3a", alpha)
    from scipy import ndimage

    inner_shadow = np.clip(windows - ndimage.shift(windows, (5, 4), order=1), 0, 1)
    c.tone(ndimage.gaussian_filter(inner_shadow, 1.5), "#1d100c", 0.6)
    # hub: black disc with three keyways and a spindle hole
    c.paper(c.ellipse(cx, cy, 38), "#161211", tear=0.6, wobble=0.5, fringe=1.2, shadow=0.4, grain=1.5)
    for k in range(3):
        a = math.radians(window_phase_degrees + 120 * k + 36)
        x, y = cx + 19 * math.cos(a), cy + 19 * math.sin(a)
        c.paper(c.line([(x, y), (cx + 30 * math.cos(a), cy + 30 * math.sin(a))], 6.5), "#3a3330", tear=0.3, wobble=0.2, fringe=0, shadow=0)
    c.paper(c.ellipse(cx, cy, 12), "#4a423d", tear=0.4, wobble=0.3, fringe=0.8, shadow=0.3)
    c.paper(c.ellipse(cx, cy, 5), "#0e0b0a", tear=0.2, wobble=0.2, fringe=0, shadow=0)
    c.tone(np.clip(c.ellipse(cx - 10, cy - 10, 22) - c.ellipse(cx - 6, cy - 6, 22), 0, 1) * c.ellipse(cx, cy, 36), "#8a807a", 0.5)
    # a small paper sticker on one spoke tells the two reels apart
    a = math.radians(window_phase_degrees - 90 + 36)
    sx, sy = cx + 82 * math.cos(a), cy + 82 * math.sin(a)
    c.paper(c.ellipse(sx, sy, 9.5), sticker_colour, tear=0.6, wobble=0.5, fringe=1.0, shadow=0.3)
    # rim highlight
    c.tone(np.clip(c.ellipse(cx - 3, cy - 3, 128) - c.ellipse(cx + 1, cy + 1, 127), 0, 1), "#fffaf0", 0.7)
    write_png(c.image(), out_path)


def main(folder):
    background(os.path.join(folder, "newt_tape.png"))
    footer(os.path.join(folder, "newt_footer_v117.png"))
    reel(os.path.join(folder, "reel_left_v117.png"), 4117, 0.0, "#e39a8c")
    reel(os.path.join(folder, "reel_right_v117.png"), 5117, 14.0, "#8fb797")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
