#!/usr/bin/python3
"""Sketches the 760 x 760 editor from the pictures, with the control boxes and
label texts laid over them, to check that every control has a readable ground.
Usage: preview.py [resource folder] [output.png]"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

INK = (0x35, 0x4B, 0x47, 255)
WHITE = (255, 255, 255, 255)
# (x, y, w, h, text, colour, font height); text None = control box only
CONTROLS = [
    (70, 571, 155, 16, "TIME", INK, 13), (70, 587, 155, 15, "380 ms", INK, 12), (103, 620, 90, 90, None, None, 0),
    (225, 571, 155, 16, "REPEATS", INK, 13), (225, 587, 155, 15, "45 %", INK, 12), (258, 620, 90, 90, None, None, 0),
    (380, 571, 155, 16, "MEMORY", INK, 13), (380, 587, 155, 15, "0 %", INK, 12), (412, 620, 90, 90, None, None, 0),
    (535, 571, 155, 16, "DRY / WET", INK, 13), (535, 587, 155, 15, "35 %", INK, 12), (567, 620, 90, 90, None, None, 0),
    (70, 565, 58, 28, None, None, 0),
    (706, 54, 28, 24, None, None, 0), (706, 78, 28, 24, None, None, 0), (706, 102, 28, 24, None, None, 0),
    (685, 128, 70, 15, "COMP", INK, 10),
    (367, 523, 32, 32, None, None, 0), (350, 553, 66, 15, "Jump Vol", WHITE, 10),
    (364, 336, 40, 40, None, None, 0), (352, 378, 64, 16, "WIDTH", WHITE, 11),
    (340, 438, 88, 16, "FILTER", WHITE, 11), (274, 455, 222, 28, None, None, 0),
    (281, 482, 98, 17, "120 Hz", INK, 11), (379, 482, 12, 17, "-", INK, 11), (391, 482, 98, 17, "8.0 kHz", INK, 11),
    (18, 18, 25, 23, None, None, 0), (46, 18, 25, 23, None, None, 0), (74, 18, 198, 23, None, None, 0),
    (347, 18, 67, 23, None, None, 0), (486, 18, 70, 23, None, None, 0), (562, 18, 82, 23, None, None, 0),
    (650, 18, 31, 23, "OUT", INK, 10), (683, 18, 23, 23, None, None, 0), (709, 18, 49, 23, "-3.0 dB", INK, 9.5),
    (351, 265, 67, 23, None, None, 0),
    (207, 499, 36, 24, None, None, 0), (500, 499, 36, 24, None, None, 0), (207, 525, 36, 23, None, None, 0),
    (246, 525, 36, 23, None, None, 0), (461, 525, 36, 23, None, None, 0), (500, 525, 36, 23, None, None, 0),
]
REELS = [(192, 91, 143), (446, 91, 143)]


def main(folder, out_path, boxes=True):
    editor = Image.new("RGBA", (760, 760), (0xE7, 0xBA, 0xA7, 255))
    tape = Image.open(os.path.join(folder, "newt_tape.png")).convert("RGBA").resize((760, 570), Image.LANCZOS)
    editor.alpha_composite(tape, (0, 0))
    editor.alpha_composite(Image.open(os.path.join(folder, "newt_footer_v117.png")).convert("RGBA"), (0, 570))
    for (x, y, size), name in zip(REELS, ("reel_left_v117.png", "reel_right_v117.png")):
        reel = Image.open(os.path.join(folder, name)).convert("RGBA").resize((size, size), Image.LANCZOS)
        clip = Image.new("L", (size, size), 0)
        ImageDraw.Draw(clip).ellipse([0, 0, size - 1, size - 1], fill=255)
        reel.putalpha(Image.composite(reel.getchannel("A"), clip, clip))
        editor.alpha_composite(reel, (x, y))
    draw = ImageDraw.Draw(editor)
    font_path = os.path.join(folder, "newtlark_crooked.ttf")
    for x, y, w, h, text, colour, height in CONTROLS:
        if text is None:
            if boxes:
                draw.rectangle([x, y, x + w - 1, y + h - 1], outline=(0, 0, 255, 160))
            continue
        font = ImageFont.truetype(font_path, int(round(height)))
        tw = draw.textlength(text, font=font)
        draw.text((x + (w - tw) / 2, y + (h - height) / 2 - 1), text, font=font, fill=colour)
    editor.save(out_path)


if __name__ == "__main__":
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    main(sys.argv[1] if len(sys.argv) > 1 else here, sys.argv[2] if len(sys.argv) > 2 else "/tmp/newtlark_preview.png")
