#!/usr/bin/python3
"""Builds newtlark_crooked.ttf from DejaVu Sans Bold.

Every simple glyph is tilted about its own centre by a pseudo-random angle and
its outline is warped by a smooth pseudo-random displacement, so a line of
text looks hand-inked.  Advance widths, the character map and the glyph set
stay those of DejaVu Sans Bold, so text sets exactly as in the original.
Composite glyphs (accented letters) keep their component references and so
inherit the crooked shapes of their parts.  TrueType hinting is dropped: the
instructions would no longer fit the moved points.

Deterministic: the angle and warp of a glyph depend only on its name.
"""
import math
import sys
import zlib

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import ttProgram

SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

FAMILY = "Newtlark Crooked Ink"
SUBFAMILY = "Regular"
FULL_NAME = "Newtlark Crooked Ink"
POSTSCRIPT_NAME = "NewtlarkCrookedInk-Regular"
UNIQUE_ID = "Oxbend:NewtlarkCrookedInk:1.0"
VERSION = "Version 2.37"

LATIN_MAX_TILT_DEGREES = 9.0  # letters and digits
OTHER_MAX_TILT_DEGREES = 6.0  # punctuation, symbols, other scripts
TILT_SHAPE = 1.2  # |tilt| = max * u^shape: mean about max / 2.2
WARP_FRACTION_OF_EM = 0.05  # largest point displacement
JITTER_FRACTION_OF_EM = 0.006  # small per-point tremor on top of the warp


class GlyphRandom:
    """Small deterministic generator (xorshift32) seeded from a glyph name."""

    def __init__(self, name):
        self.state = (zlib.crc32(("newtlark:" + name).encode("utf-8")) or 0x9E3779B9) & 0xFFFFFFFF

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x & 0xFFFFFFFF
        return self.state / 4294967296.0

    def symmetric(self):
        return self.next() * 2.0 - 1.0


def is_latin_letter_or_digit(codepoints):
    for cp in codepoints:
        ch = chr(cp)
        if ch.isdigit() and cp < 0x80:
            return True
        if ch.isalpha() and (cp < 0x250 or 0x1E00 <= cp <= 0x1EFF):
            return True
    return False


def tilt_for(rng, latin):
    limit = LATIN_MAX_TILT_DEGREES if latin else OTHER_MAX_TILT_DEGREES
    magnitude = limit * (rng.next() ** TILT_SHAPE)
    return math.radians(magnitude if rng.next() < 0.5 else -magnitude)


def crooked_coordinates(coords, rng, angle, em):
    xs = [p[0] for p in coords]
    ys = [p[1] for p in coords]
    cx = (min(xs) + max(xs)) * 0.5
    cy = (min(ys) + max(ys)) * 0.5
    cos_a, sin_a = math.cos(angle), math.sin(angle)

    # A smooth warp: two low-frequency waves per axis with random phases, so
    # neighbouring points move together and strokes bend rather than fray.
    warp = WARP_FRACTION_OF_EM * em * (0.45 + 0.55 * rng.next())
    waves = []
    for _ in range(2):
        waves.append(
            (
                rng.symmetric() * 0.5,  # amplitude share (x)
                rng.symmetric() * 0.5,  # amplitude share (y)
                (1.0 + 2.0 * rng.next()) * 2.0 * math.pi / em,  # spatial frequency
                rng.next() * 2.0 * math.pi,  # phase
                rng.next() * 2.0 * math.pi,  # direction of the wave
            )
        )
    jitter = JITTER_FRACTION_OF_EM * em

    result = []
    for x, y in coords:
        dx, dy = x - cx, y - cy
        rx = cx + dx * cos_a - dy * sin_a
        ry = cy + dx * sin_a + dy * cos_a
        for ax, ay, freq, phase, direction in waves:
            t = (x * math.cos(direction) + y * math.sin(direction)) * freq + phase
            s = math.sin(t)
            rx += ax * warp * s
            ry += ay * warp * math.cos(t * 0.7 + phase)
        rx += rng.symmetric() * jitter
        ry += rng.symmetric() * jitter
        result.append((int(round(rx)), int(round(ry))))
    return result


def set_names(font):
    name = font["name"]
    for record in list(name.names):
        if record.nameID in (16, 17):
            name.removeNames(nameID=record.nameID)
    for name_id, text in (
        (1, FAMILY),
        (2, SUBFAMILY),
        (3, UNIQUE_ID),
        (4, FULL_NAME),
        (5, VERSION),
        (6, POSTSCRIPT_NAME),
    ):
        name.setName(text, name_id, 1, 0, 0)
        name.setName(text, name_id, 3, 1, 0x409)


def drop_hinting(font):
    for tag in ("cvt ", "fpgm", "prep", "hdmx", "LTSH", "VDMX"):
        if tag in font:
            del font[tag]
    glyf = font["glyf"]
    for glyph_name in font.getGlyphOrder():
        glyph = glyf[glyph_name]
        if hasattr(glyph, "program"):
            glyph.program = ttProgram.Program()
            glyph.program.fromBytecode(b"")
    maxp = font["maxp"]
    maxp.maxZones = 1
    maxp.maxTwilightPoints = 0
    maxp.maxStorage = 0
    maxp.maxFunctionDefs = 0
    maxp.maxInstructionDefs = 0
    maxp.maxStackElements = 0
    maxp.maxSizeOfInstructions = 0
    if "gasp" in font:
        # Unhinted outlines: smooth everywhere, never grid-fit.
        font["gasp"].gaspRange = {0xFFFF: 0x000A}


def main(out_path):
    # keep the parent's timestamps so the output is byte-identical on every run
    font = TTFont(SOURCE, recalcTimestamp=False)
    em = font["head"].unitsPerEm
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    reverse_cmap = {}
    for cp, glyph_name in font.getBestCmap().items():
        reverse_cmap.setdefault(glyph_name, []).append(cp)

    drop_hinting(font)

    for glyph_name in font.getGlyphOrder():
        glyph = glyf[glyph_name]
        if glyph.isComposite() or glyph.numberOfContours <= 0:
            continue
        rng = GlyphRandom(glyph_name)
        angle = tilt_for(rng, is_latin_letter_or_digit(reverse_cmap.get(glyph_name, [])))
        coords = glyph.coordinates
        moved = crooked_coordinates(list(coords), rng, angle, em)
        for i, p in enumerate(moved):
            coords[i] = p
        glyph.recalcBounds(glyf)
        advance, _ = hmtx[glyph_name]
        hmtx[glyph_name] = (advance, glyph.xMin)

    for glyph_name in font.getGlyphOrder():
        glyph = glyf[glyph_name]
        if glyph.isComposite():
            glyph.recalcBounds(glyf)
            advance, _ = hmtx[glyph_name]
            hmtx[glyph_name] = (advance, glyph.xMin)

    set_names(font)
    os2 = font["OS/2"]
    os2.fsSelection = (os2.fsSelection & ~0b0100001) | 0b1000000  # REGULAR, not BOLD/ITALIC
    font["head"].macStyle = 0
    font.save(out_path)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "newtlark_crooked.ttf")
