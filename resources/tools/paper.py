"""Cut-paper collage toolkit for the Newtlark pictures.

A Canvas holds a float RGBA picture.  Shapes are described in layout units
(the canvas scale turns them into pixels), rendered as anti-aliased masks,
given torn edges from a signed distance field plus multi-scale noise, filled
with a grainy paper colour and laid onto the canvas with a soft drop shadow
and, where the tear shows it, a pale fringe of paper core.

Everything is seeded, so the same script always writes the same pixels.
"""
import zlib

import numpy as np
from PIL import Image, ImageDraw
from scipy import ndimage

SUPERSAMPLE = 3


def hex_colour(value):
    value = value.lstrip("#")
    return np.array([int(value[i : i + 2], 16) / 255.0 for i in (0, 2, 4)], dtype=np.float32)


def smoothstep(edge0, edge1, x):
    t = np.clip((x - edge0) / (edge1 - edge0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def value_noise(shape, rng, cell):
    """Smooth noise in -1..1 with features about `cell` pixels wide."""
    h, w = shape
    gh, gw = int(h / cell) + 4, int(w / cell) + 4
    grid = rng.random((gh, gw), dtype=np.float32) * 2.0 - 1.0
    big = ndimage.zoom(grid, cell, order=3, mode="grid-wrap", grid_mode=True)
    return big[:h, :w]


def fbm(shape, rng, cells, weights):
    total = np.zeros(shape, dtype=np.float32)
    for cell, weight in zip(cells, weights):
        total += weight * value_noise(shape, rng, max(cell, 1.0))
    return total


class Canvas:
    def __init__(self, width, height, scale, seed, transparent=False):
        self.width, self.height, self.scale = width, height, scale
        self.rng = np.random.default_rng(seed)
        self.rgb = np.zeros((height, width, 3), dtype=np.float32)
        self.alpha = np.zeros((height, width), dtype=np.float32) if transparent else np.ones((height, width), dtype=np.float32)
        self._make_grain()

    # ----------------------------------------------------------------- textures
    def _make_grain(self):
        """One sheet of paper grain, reused at random offsets by every layer."""
        shape = (self.height, self.width)
        fine = fbm(shape, self.rng, [1.2, 2.5, 6.0], [0.5, 0.35, 0.25])
        blotch = fbm(shape, self.rng, [40.0, 110.0], [0.6, 0.4])
        fibres = Image.new("F", (self.width * 2, self.height * 2), 0.0)
        draw = ImageDraw.Draw(fibres)
        count = int(self.width * self.height / 90)
        xs = self.rng.random(count) * self.width * 2
        ys = self.rng.random(count) * self.height * 2
        angles = self.rng.random(count) * np.pi
        lengths = 6 + self.rng.random(count) * 22
        signs = np.where(self.rng.random(count) < 0.55, 1.0, -1.0)
        for x, y, a, l, s in zip(xs, ys, angles, lengths, signs):
            dx, dy = np.cos(a) * l, np.sin(a) * l
            bend = (self.rng.random() - 0.5) * l * 0.4
            draw.line(
                [(x, y), (x + dx * 0.5 - dy * bend / l, y + dy * 0.5 + dx * bend / l), (x + dx, y + dy)],
                fill=float(s),
                width=1,
            )
        fibre = np.asarray(fibres.resize((self.width, self.height), Image.BILINEAR), dtype=np.float32)
        self.fine = fine
        self.blotch = blotch
        self.fibre = ndimage.gaussian_filter(fibre, 0.4)

    def _texture(self, region, strength):
        (y0, y1, x0, x1) = region
        oy = int(self.rng.integers(0, self.height))
        ox = int(self.rng.integers(0, self.width))
        def take(a):
            return np.roll(np.roll(a, oy, axis=0), ox, axis=1)[y0:y1, x0:x1]
        return strength * (0.055 * take(self.fine) + 0.045 * take(self.blotch) + 0.05 * take(self.fibre))

    # -------------------------------------------------------------------- masks
    def px(self, v):
        return v * self.scale

    def mask(self, painter):
        """Anti-aliased coverage of whatever `painter(draw, k)` draws; k maps layout units to supersampled pixels."""
        k = self.scale * SUPERSAMPLE
        img = Image.new("L", (self.width * SUPERSAMPLE, self.height * SUPERSAMPLE), 0)
        painter(ImageDraw.Draw(img), k)
        small = img.resize((self.width, self.height), Image.BOX)
        return np.asarray(small, dtype=np.float32) / 255.0

    def ellipse(self, cx, cy, rx, ry=None):
        ry = rx if ry is None else ry
        return self.mask(lambda d, k: d.ellipse([(cx - rx) * k, (cy - ry) * k, (cx + rx) * k, (cy + ry) * k], fill=255))

    def polygon(self, points):
        return self.mask(lambda d, k: d.polygon([(x * k, y * k) for x, y in points], fill=255))

    def line(self, points, width):
        def paint(d, k):
            pts = [(x * k, y * k) for x, y in points]
            d.line(pts, fill=255, width=max(1, int(round(width * k))), joint="curve")
            r = width * k / 2
            for x, y in (pts[0], pts[-1]):
                d.ellipse([x - r, y - r, x + r, y + r], fill=255)
        return self.mask(paint)

    def rounded_rect(self, x0, y0, x1, y1, radius):
        return self.mask(lambda d, k: d.rounded_rectangle([x0 * k, y0 * k, x1 * k, y1 * k], radius=radius * k, fill=255))

    # ------------------------------------------------------------------- layers
    def _bbox(self, mask, margin):
        ys, xs = np.nonzero(mask > 0.002)
        if len(ys) == 0:
            return None
        return (
            max(0, ys.min() - margin),
            min(self.height, ys.max() + margin + 1),
            max(0, xs.min() - margin),
            min(self.width, xs.max() + margin + 1),
        )

    def _torn(self, mask, region, tear, wobble, seed_shift=0.0):
        y0, y1, x0, x1 = region
        m = mask[y0:y1, x0:x1]
        inside = m >= 0.5
        sd = ndimage.distance_transform_edt(inside) - ndimage.distance_transform_edt(~inside)
        # refine with the anti-aliased coverage so untorn edges stay smooth
        sd = np.where(np.abs(sd) <= 1.5, (m - 0.5) * 2.0, sd).astype(np.float32)
        shape = m.shape
        noise = np.zeros(shape, dtype=np.float32)
        if wobble > 0:
            noise += wobble * fbm(shape, self.rng, [self.px(26.0), self.px(9.0)], [0.7, 0.3])
        if tear > 0:
            noise += tear * fbm(shape, self.rng, [1.5, 3.5, 8.0], [0.35, 0.4, 0.45])
        return sd + noise + seed_shift

    def paper(
        self,
        mask,
        colour,
        tear=1.2,
        wobble=1.5,
        fringe=1.6,
        fringe_colour="#f7efe2",
        shadow=0.32,
        shadow_offset=(2.0, 3.0),
        shadow_blur=3.0,
        grain=1.0,
        opacity=1.0,
        shade=None,
    ):
        """Lay a sheet of paper of `colour` cut to `mask`.  `tear`/`wobble`/`fringe` in layout units."""
        margin = int(self.px(max(tear, wobble) * 3 + fringe * 2 + shadow_blur * 3 + 8))
        region = self._bbox(mask, margin)
        if region is None:
            return None
        y0, y1, x0, x1 = region
        tear_px, wobble_px = self.px(tear), self.px(wobble)
        field = self._torn(mask, region, tear_px, wobble_px)
        cover = smoothstep(-0.75, 0.75, field) * opacity
        if fringe > 0:
            fringe_noise = fbm(field.shape, self.rng, [self.px(4.0), self.px(12.0)], [0.5, 0.5])
            fringe_width = self.px(fringe) * np.clip(0.2 + fringe_noise * 1.4, 0.0, 1.4)
            fringe_cover = smoothstep(-0.75, 0.75, field + fringe_width) * opacity
        else:
            fringe_cover = cover
        if shadow > 0:
            dx, dy = self.px(shadow_offset[0]), self.px(shadow_offset[1])
            sh = ndimage.shift(fringe_cover, (dy, dx), order=1, mode="constant")
            sh = ndimage.gaussian_filter(sh, self.px(shadow_blur)) * shadow
            self._darken(region, sh)
        fringe_rgb = hex_colour(fringe_colour)[None, None, :] * (1.0 + self._texture(region, 0.6)[..., None])
        self._over(region, fringe_rgb, fringe_cover)
        base = hex_colour(colour) if isinstance(colour, str) else colour
        if callable(shade):
            rgb = shade(region, base)
        else:
            rgb = np.broadcast_to(base, field.shape + (3,)).copy()
        rgb = rgb * (1.0 + self._texture(region, grain)[..., None])
        self._over(region, rgb, cover)
        full = np.zeros((self.height, self.width), dtype=np.float32)
        full[y0:y1, x0:x1] = np.maximum(cover, fringe_cover)
        return full

    def _over(self, region, rgb, cover):
        """Straight-alpha "over": the canvas may be transparent (reels, stickers)."""
        y0, y1, x0, x1 = region
        a = cover[..., None]
        base_a = self.alpha[y0:y1, x0:x1][..., None]
        out_a = a + base_a * (1.0 - a)
        safe = np.where(out_a > 1e-6, out_a, 1.0)
        self.rgb[y0:y1, x0:x1] = (rgb * a + self.rgb[y0:y1, x0:x1] * base_a * (1.0 - a)) / safe
        self.alpha[y0:y1, x0:x1] = out_a[..., 0]

    def _darken(self, region, amount):
        """A shadow: multiplies what is there, or is a soft brown film on transparent ground."""
        y0, y1, x0, x1 = region
        base = self.rgb[y0:y1, x0:x1]
        base_a = self.alpha[y0:y1, x0:x1][..., None]
        shadow_colour = np.array([0.22, 0.12, 0.1], dtype=np.float32)
        colour = base * np.array([0.3, 0.2, 0.2], dtype=np.float32) * base_a + shadow_colour * (1.0 - base_a)
        self._over(region, colour, amount)

    def ground(self, colour, grain=1.3):
        region = (0, self.height, 0, self.width)
        rgb = np.broadcast_to(hex_colour(colour), (self.height, self.width, 3)).copy()
        self.rgb[:] = rgb * (1.0 + self._texture(region, grain)[..., None])
        self.alpha[:] = 1.0

    def ink(self, mask, colour, opacity=1.0, tear=0.5):
        """Brush or pencil marks: no shadow and no fringe, slightly ragged."""
        return self.paper(mask, colour, tear=tear, wobble=0.3, fringe=0, shadow=0, grain=0.6, opacity=opacity)

    def tone(self, mask, colour, opacity):
        """A soft wash (highlight or shade) over what is already there."""
        region = self._bbox(mask, 2)
        if region is None:
            return
        y0, y1, x0, x1 = region
        rgb = np.broadcast_to(hex_colour(colour), (y1 - y0, x1 - x0, 3))
        a = mask[y0:y1, x0:x1] * opacity
        self.rgb[y0:y1, x0:x1] = self.rgb[y0:y1, x0:x1] * (1.0 - a[..., None]) + rgb * a[..., None]

    # ------------------------------------------------------------------- output
    def image(self):
        rgb = np.clip(self.rgb, 0.0, 1.0)
        alpha = np.clip(self.alpha, 0.0, 1.0)
        data = np.dstack([rgb, alpha[..., None]])
        return Image.fromarray(np.round(data * 255.0).astype(np.uint8), "RGBA")


def write_png(image, path):
    """8-bit RGBA, not interlaced, no ancillary chunks (no gamma, profile, dpi or text)."""
    image = image.convert("RGBA")
    image.info.clear()
    image.save(path, format="PNG", optimize=True)
    check_png(path, image.size)


def check_png(path, size):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, chunks = 8, []
    while pos < len(data):
        length = int.from_bytes(data[pos : pos + 4], "big")
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        crc = int.from_bytes(data[pos + 8 + length : pos + 12 + length], "big")
        assert zlib.crc32(kind + body) & 0xFFFFFFFF == crc, path
        chunks.append((kind, body))
        pos += 12 + length
    kinds = {k for k, _ in chunks}
    assert kinds <= {b"IHDR", b"IDAT", b"IEND"}, (path, kinds)
    ihdr = chunks[0][1]
    width, height = int.from_bytes(ihdr[0:4], "big"), int.from_bytes(ihdr[4:8], "big")
    assert (width, height) == tuple(size), path
    assert ihdr[8] == 8 and ihdr[9] == 6 and ihdr[12] == 0, path


def _paste(self, other, x0, y0):
    """Lay another (transparent) canvas onto this one at pixel offset (x0, y0)."""
    h, w = other.height, other.width
    dx0, dy0 = max(0, x0), max(0, y0)
    dx1, dy1 = min(self.width, x0 + w), min(self.height, y0 + h)
    if dx1 <= dx0 or dy1 <= dy0:
        return
    src = (slice(dy0 - y0, dy1 - y0), slice(dx0 - x0, dx1 - x0))
    self._over((dy0, dy1, dx0, dx1), other.rgb[src], other.alpha[src])


Canvas.paste = _paste
