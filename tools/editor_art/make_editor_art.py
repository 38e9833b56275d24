#!/usr/bin/python3
"""Draws every image of the editor and writes them to resources/images/.

Each image is drawn at SUPERSAMPLE times its size with cairo and averaged down in blocks; textures come from a fixed seed, so a run always writes the same pixels.
Everything is laid out in the editor's 980-unit reference square: an image that the editor
places at (x, y) is drawn with its origin moved there, so the art lines up with the editor's
fixed coordinates by construction.

Run from anywhere: /usr/bin/python3 tools/editor_art/make_editor_art.py [--out DIR]
"""

import argparse
import math
import os

import cairo
import numpy as np
from PIL import Image
from scipy import ndimage

SUPERSAMPLE = 4
SEED = 20261213

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "images"))

DISPLAY_FONT = "Bebas Neue"
TEXT_FONT = "Liberation Sans"

# --- Layout of the editor, in reference units (scale 1.0 = one pixel per unit) -------------

REF = 980
PRESET_STRIP_H = 49  # the preset bar's strip across the top when it is shown

# The central dial: its component and the ring the editor draws around it.
MAIN_KNOB = (242.0, 254.0, 496.0, 500.0)
MAIN_CX = MAIN_KNOB[0] + MAIN_KNOB[2] / 2  # 490
MAIN_CY = MAIN_KNOB[1] + MAIN_KNOB[3] / 2  # 504
MAIN_RING_OUTER = MAIN_KNOB[2] * (1 - 2 * 0.093) / 2  # ~201.9: the value ring's outer edge
MAIN_RING_INNER = MAIN_RING_OUTER * 0.96  # ~193.8
MAIN_CAP_R = 183.0  # the knob face must stay inside the value ring
BIG_BUTTON_POS = (287.0, 309.5)  # buttonbig / buttonbigir

# The small dials: components, the ring the editor draws, and the rotary well image.
SMALL_KNOBS = [(132.0, 104.0), (804.0, 103.5)]
SMALL_KNOB_SIZE = 55.0
SMALL_RING_OUTER = SMALL_KNOB_SIZE * (1 - 2 * 0.093) / 2  # ~22.4
SMALL_RING_INNER = SMALL_RING_OUTER * 0.9  # ~20.1
SMALL_CAP_R = 18.6
ROTARY_POS = [(131.0, 104.0), (803.0, 104.0)]
# Centre of the small dials in the rotary image (the same offset for both sides).
ROTARY_CENTRE = (SMALL_KNOBS[0][0] + SMALL_KNOB_SIZE / 2 - ROTARY_POS[0][0],
                 SMALL_KNOBS[0][1] + SMALL_KNOB_SIZE / 2 - ROTARY_POS[0][1])

# Meters (5 x 38.5) and their clip lights (5 x 3) above them.
METERS = [(116.1, 115.0), (867.9, 115.0)]
METER_W, METER_H = 5.0, 38.5
CLIP_Y = 110.0

# Page buttons and preset-slot buttons: image origin, image size, and caption.
PAGE_BUTTONS = [
    ("buttongain", "GAIN", (211.5, 746.5), (108, 69)),
    ("buttongate", "GATE", (326.5, 747.5), (104, 63)),
    ("button_eq_", "EQ", (438.0, 745.0), (105, 66)),
    ("button_ir_", "IR", (549.5, 747.0), (106, 64)),
    ("button_fx_", "FX", (662.5, 747.5), (108, 67)),
]
SLOT_BUTTONS = [
    ("button_P1_", "P1", (212.0, 183.5), (108, 69)),
    ("button_P2_", "P2", (327.0, 185.5), (104, 63)),
    ("button_P3_", "P3", (437.5, 183.0), (105, 66)),
    ("button_P4_", "P4", (550.0, 185.0), (106, 64)),
    ("button_P5_", "P5", (663.0, 185.5), (108, 67)),
]
BUTTON_W, BUTTON_H = 92.0, 44.0
PAGE_ROW_CY = 779.0
SLOT_ROW_CY = 217.0

# The impulse-response controls that sit on the plate on page 3 (drawn by the editor).
IR_CONTROLS = (382.0, 441.0, 598.5, 560.5)

RESIZE_POS, RESIZE_SIZE = (914.0, 921.5), (56, 55)
SETTINGS_POS, SETTINGS_SIZE = (13.5, 921.5), (53, 52)

# Faceplate
PLATE = (26.0, 60.0, 954.0, 906.0)

ACCENT = (0x56 / 255, 0xF9 / 255, 0x7C / 255)
CAPTION = (0.78, 0.80, 0.82)
CAPTION_DIM = (0.50, 0.52, 0.55)

RNG = np.random.default_rng(SEED)


# --- Canvas -------------------------------------------------------------------------------

class Canvas:
    """A cairo surface of size (w, h) pixels drawn at SUPERSAMPLE, in reference units."""

    def __init__(self, w, h, origin=(0.0, 0.0)):
        self.w, self.h = w, h
        self.ss = SUPERSAMPLE
        self.surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w * self.ss, h * self.ss)
        self.ctx = cairo.Context(self.surface)
        self.ctx.scale(self.ss, self.ss)
        self.ctx.translate(-origin[0], -origin[1])
        self.origin = origin

    def layer(self, array_rgba, alpha=1.0, operator=cairo.OPERATOR_OVER):
        """Paints a float RGBA array (supersampled size, straight alpha) over the canvas."""
        surf = array_to_surface(array_rgba)
        c = self.ctx
        c.save()
        c.identity_matrix()
        c.set_operator(operator)
        c.set_source_surface(surf, 0, 0)
        c.paint_with_alpha(alpha)
        c.restore()

    def grid(self):
        """Reference-unit coordinates of every supersampled pixel centre."""
        ys, xs = np.mgrid[0:self.h * self.ss, 0:self.w * self.ss].astype(np.float32)
        xs = (xs + 0.5) / self.ss + self.origin[0]
        ys = (ys + 0.5) / self.ss + self.origin[1]
        return xs, ys

    def save(self, path):
        self.surface.flush()
        data = np.ndarray((self.h * self.ss, self.w * self.ss, 4), np.uint8,
                          self.surface.get_data()).copy()
        rgba_premultiplied = data[:, :, [2, 1, 0, 3]]
        big = Image.fromarray(rgba_premultiplied, "RGBa")
        # A box filter: every output pixel is the exact average of its own block, so nothing
        # bleeds past an edge (a knob face stays clear of the value ring drawn under it).
        small = big.reduce(self.ss).convert("RGBA")
        assert small.size == (self.w, self.h)
        small.save(path, optimize=True)


def array_to_surface(rgba):
    h, w = rgba.shape[:2]
    a = np.clip(rgba[:, :, 3], 0, 1)
    out = np.empty((h, w, 4), np.uint8)
    for i, ch in enumerate((2, 1, 0)):
        out[:, :, i] = np.clip(rgba[:, :, ch] * a * 255 + 0.5, 0, 255)
    out[:, :, 3] = np.clip(a * 255 + 0.5, 0, 255)
    stride = cairo.ImageSurface.format_stride_for_width(cairo.FORMAT_ARGB32, w)
    assert stride == w * 4
    return cairo.ImageSurface.create_for_data(bytearray(out.tobytes()), cairo.FORMAT_ARGB32, w, h)


# --- Drawing helpers ----------------------------------------------------------------------

def rounded_rect(c, x0, y0, x1, y1, r):
    c.new_sub_path()
    c.arc(x1 - r, y0 + r, r, -math.pi / 2, 0)
    c.arc(x1 - r, y1 - r, r, 0, math.pi / 2)
    c.arc(x0 + r, y1 - r, r, math.pi / 2, math.pi)
    c.arc(x0 + r, y0 + r, r, math.pi, 3 * math.pi / 2)
    c.close_path()


def vgradient(y0, y1, stops):
    g = cairo.LinearGradient(0, y0, 0, y1)
    for off, col in stops:
        g.add_color_stop_rgba(off, *col) if len(col) == 4 else g.add_color_stop_rgb(off, *col)
    return g


def radial(cx, cy, r0, r1, stops, cx1=None, cy1=None):
    g = cairo.RadialGradient(cx, cy, r0, cx if cx1 is None else cx1, cy if cy1 is None else cy1, r1)
    for off, col in stops:
        g.add_color_stop_rgba(off, *col) if len(col) == 4 else g.add_color_stop_rgb(off, *col)
    return g


def text_extents(c, text, font, size, bold=True, tracking=0.0):
    c.select_font_face(font, cairo.FONT_SLANT_NORMAL,
                       cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    c.set_font_size(size)
    width = 0.0
    for ch in text:
        width += c.text_extents(ch).x_advance + tracking
    width -= tracking
    asc = c.font_extents()[0]
    return width, asc


def text_path(c, text, cx, cy, font, size, bold=True, tracking=0.0):
    """Adds the outline of text centred on (cx, cy) (cap height centred) to the path."""
    width, _ = text_extents(c, text, font, size, bold, tracking)
    cap = c.text_extents("H")
    cap_h = -cap.y_bearing
    x = cx - width / 2
    y = cy + cap_h / 2
    for ch in text:
        c.move_to(x, y)
        c.text_path(ch)
        x += c.text_extents(ch).x_advance + tracking


def draw_text(c, text, cx, cy, font, size, colour, bold=True, tracking=0.0, shadow=None):
    if shadow:
        c.save()
        c.translate(*shadow[0])
        text_path(c, text, cx, cy, font, size, bold, tracking)
        c.set_source_rgba(*shadow[1])
        c.fill()
        c.restore()
    text_path(c, text, cx, cy, font, size, bold, tracking)
    c.set_source_rgba(*colour) if len(colour) == 4 else c.set_source_rgb(*colour)
    c.fill()


def blur_gray(a, radius_px):
    return ndimage.gaussian_filter(a.astype(np.float32), radius_px / 2.0, mode="nearest")


def glow_layer(canvas, draw_fn, radius, colour, strength=1.0):
    """Draws a shape on a scratch surface, blurs it and returns it as a coloured glow array."""
    scratch = Canvas(canvas.w, canvas.h, canvas.origin)
    draw_fn(scratch.ctx)
    scratch.surface.flush()
    data = np.ndarray((canvas.h * canvas.ss, canvas.w * canvas.ss, 4), np.uint8,
                      scratch.surface.get_data()).astype(np.float32)
    alpha = blur_gray(data[:, :, 3] / 255.0, radius * canvas.ss)
    out = np.zeros((canvas.h * canvas.ss, canvas.w * canvas.ss, 4), np.float32)
    out[:, :, 0], out[:, :, 1], out[:, :, 2] = colour
    out[:, :, 3] = np.clip(alpha * strength, 0, 1)
    return out


def shadow_layer(canvas, draw_fn, radius, offset, opacity):
    scratch = Canvas(canvas.w, canvas.h, (canvas.origin[0] - offset[0], canvas.origin[1] - offset[1]))
    draw_fn(scratch.ctx)
    scratch.surface.flush()
    data = np.ndarray((canvas.h * canvas.ss, canvas.w * canvas.ss, 4), np.uint8,
                      scratch.surface.get_data()).astype(np.float32)
    alpha = blur_gray(data[:, :, 3] / 255.0, radius * canvas.ss)
    out = np.zeros((canvas.h * canvas.ss, canvas.w * canvas.ss, 4), np.float32)
    out[:, :, 3] = np.clip(alpha * opacity, 0, 1)
    return out


def screw(c, x, y, r=6.0, angle=0.6):
    c.arc(x, y + 0.8, r + 1.2, 0, 2 * math.pi)
    c.set_source_rgba(0, 0, 0, 0.55)
    c.fill()
    c.arc(x, y, r, 0, 2 * math.pi)
    c.set_source(radial(x - r * 0.35, y - r * 0.45, 0, r * 1.4,
                        [(0, (0.62, 0.64, 0.66)), (0.6, (0.30, 0.31, 0.33)), (1, (0.15, 0.15, 0.16))]))
    c.fill()
    c.save()
    c.translate(x, y)
    c.rotate(angle)
    for a in (0, math.pi / 2):
        c.save()
        c.rotate(a)
        c.rectangle(-r * 0.75, -0.7, r * 1.5, 1.4)
        c.restore()
    c.set_source_rgba(0.05, 0.05, 0.06, 0.9)
    c.fill()
    c.restore()


# --- Textures -----------------------------------------------------------------------------

def tolex(h, w, base, seed_offset=0):
    """A leather-grain covering: blurred noise shaded as bumps under light from the top."""
    rng = np.random.default_rng(SEED + seed_offset)
    n = rng.normal(0, 1, (h, w)).astype(np.float32)
    bumps = blur_gray(n, 2.2) - 0.6 * blur_gray(n, 7.0)
    shade = np.roll(bumps, 2, axis=0) - bumps
    shade = shade / (np.std(shade) + 1e-6)
    v = 1.0 + 0.10 * shade + 0.05 * bumps / (np.std(bumps) + 1e-6)
    out = np.empty((h, w, 4), np.float32)
    for i in range(3):
        out[:, :, i] = np.clip(base[i] * v, 0, 1)
    out[:, :, 3] = 1
    return out


def brushed_rows(h, w, seed_offset=1, strength=0.05):
    """Horizontal brushing: row noise stretched along x."""
    rng = np.random.default_rng(SEED + seed_offset)
    n = rng.normal(0, 1, (h, max(2, w // 64))).astype(np.float32)
    streak = np.asarray(Image.fromarray(n, "F").resize((w, h), Image.BILINEAR), np.float32)
    fine = rng.normal(0, 1, (h, w)).astype(np.float32)
    fine = blur_gray(fine, 0.6)
    fine = np.asarray(Image.fromarray(fine, "F").resize((w // 8, h), Image.BILINEAR)
                      .resize((w, h), Image.BILINEAR), np.float32)
    return 1.0 + strength * (0.7 * streak + 0.6 * fine)


def concentric_brush(xs, ys, cx, cy, seed_offset=2, period=0.35):
    """Lathe marks: noise as a function of the radius only."""
    rng = np.random.default_rng(SEED + seed_offset)
    r = np.hypot(xs - cx, ys - cy)
    table = rng.normal(0, 1, 4096).astype(np.float32)
    table = np.convolve(table, np.ones(3) / 3, mode="same")
    idx = np.clip((r / period).astype(np.int32), 0, 4095)
    return table[idx], r


# --- Background ---------------------------------------------------------------------------

def arc_angle(a):
    """Converts a clockwise-from-twelve angle to cairo's clockwise-from-three angle."""
    return a - math.pi / 2


def draw_background(out):
    cv = Canvas(REF, REF)
    c = cv.ctx
    S = cv.ss
    H = W = REF * S

    # Tolex covering over the whole window
    cv.layer(tolex(H, W, (0.085, 0.085, 0.09)))

    # Vignette on the covering
    c.rectangle(0, 0, REF, REF)
    c.set_source(radial(490, 480, 250, 760, [(0, (0, 0, 0, 0)), (1, (0, 0, 0, 0.55))]))
    c.fill()

    # Faceplate: dark brushed metal with bevelled edge and a shadow on the covering
    x0, y0, x1, y1 = PLATE

    def plate_shape(cc):
        rounded_rect(cc, x0, y0, x1, y1, 16)
        cc.set_source_rgb(0, 0, 0)
        cc.fill()

    cv.layer(shadow_layer(cv, plate_shape, 9, (0, 6), 0.85))
    xs, ys = cv.grid()
    brush = brushed_rows(H, W, strength=0.07)
    plate = np.empty((H, W, 4), np.float32)
    shade = 0.165 - 0.05 * (ys - y0) / (y1 - y0)
    for i, tint in enumerate((1.0, 1.02, 1.07)):
        plate[:, :, i] = np.clip(shade * tint * brush, 0, 1)
    plate[:, :, 3] = 1
    c.save()
    rounded_rect(c, x0, y0, x1, y1, 16)
    c.clip()
    cv.layer(plate)
    # light falling on the plate from above, darker corners
    c.rectangle(x0, y0, x1 - x0, y1 - y0)
    c.set_source(radial(490, 300, 80, 720, [(0, (1, 1, 1, 0.05)), (0.6, (1, 1, 1, 0.0)),
                                             (1, (0, 0, 0, 0.35))]))
    c.fill()
    c.restore()
    # bevel: bright top edge, dark bottom edge
    rounded_rect(c, x0 + 0.75, y0 + 0.75, x1 - 0.75, y1 - 0.75, 15.5)
    c.set_line_width(1.5)
    c.set_source(vgradient(y0, y1, [(0, (1, 1, 1, 0.28)), (0.08, (1, 1, 1, 0.07)),
                                    (0.9, (0, 0, 0, 0.2)), (1, (0, 0, 0, 0.6))]))
    c.stroke()
    for sx, sy in ((x0 + 18, y0 + 18), (x1 - 18, y0 + 18), (x0 + 18, y1 - 18), (x1 - 18, y1 - 18)):
        screw(c, sx, sy, 5.5, angle=0.4 + 0.37 * sx / 100)

    # Preset bar strip across the top: a darker channel the bar's controls sit in
    c.rectangle(0, 0, REF, PRESET_STRIP_H)
    c.set_source(vgradient(0, PRESET_STRIP_H, [(0, (0.03, 0.03, 0.035)), (1, (0.055, 0.055, 0.06))]))
    c.fill()
    c.rectangle(0, PRESET_STRIP_H - 1, REF, 1)
    c.set_source_rgba(1, 1, 1, 0.08)
    c.fill()
    c.rectangle(0, PRESET_STRIP_H, REF, 3)
    c.set_source(vgradient(PRESET_STRIP_H, PRESET_STRIP_H + 3, [(0, (0, 0, 0, 0.5)), (1, (0, 0, 0, 0))]))
    c.fill()

    # Wordmark plate at the top centre
    draw_wordmark(cv)

    # Small dial pods, captions, meter slots
    for i, (kx, ky) in enumerate(SMALL_KNOBS):
        cx, cy = kx + SMALL_KNOB_SIZE / 2, ky + SMALL_KNOB_SIZE / 2
        # recessed pod
        c.arc(cx, cy, 38, 0, 2 * math.pi)
        c.set_source(radial(cx, cy, 24, 38, [(0, (0, 0, 0, 0.45)), (0.75, (0, 0, 0, 0.25)),
                                             (1, (0, 0, 0, 0))]))
        c.fill()
        # scale dots along the dial's sweep
        for k in range(11):
            a = arc_angle(-0.75 * math.pi + k * 1.5 * math.pi / 10)
            r = 29.5
            big = k in (0, 5, 10)
            c.arc(cx + r * math.cos(a), cy + r * math.sin(a), 1.25 if big else 0.75, 0, 2 * math.pi)
            c.set_source_rgba(*CAPTION, 0.85 if big else 0.5)
            c.fill()
        draw_text(c, "INPUT" if i == 0 else "OUTPUT", cx, ky - 13, TEXT_FONT, 12.0, CAPTION,
                  tracking=1.6, shadow=((0, 1), (0, 0, 0, 0.7)))
    for mx, my in METERS:
        draw_meter_slot(c, mx, my)

    # Preset-slot rail and page rail
    for cy, caption in ((SLOT_ROW_CY, "PRESETS"), (PAGE_ROW_CY, "PAGES")):
        rail_x0, rail_x1 = 200.0, 782.0
        rounded_rect(c, rail_x0, cy - 30, rail_x1, cy + 30, 12)
        c.set_source(vgradient(cy - 30, cy + 30, [(0, (0.025, 0.025, 0.03, 0.95)),
                                                  (1, (0.06, 0.06, 0.065, 0.95))]))
        c.fill()
        rounded_rect(c, rail_x0 + 0.5, cy - 29.5, rail_x1 - 0.5, cy + 29.5, 11.5)
        c.set_line_width(1.0)
        c.set_source(vgradient(cy - 30, cy + 30, [(0, (0, 0, 0, 0.8)), (1, (1, 1, 1, 0.14))]))
        c.stroke()
        # a hairline caption at the left end, outside the rail
        c.save()
        c.translate(rail_x0 - 14, cy)
        c.rotate(-math.pi / 2)
        draw_text(c, caption, 0, 0, TEXT_FONT, 9.0, CAPTION_DIM, tracking=1.8)
        c.restore()

    draw_main_dial_surround(cv)

    # Maker's mark at the foot of the plate
    draw_text(c, "ORVELIX DSP", 490, 858, TEXT_FONT, 11.5, CAPTION_DIM, tracking=3.2,
              shadow=((0, 1), (0, 0, 0, 0.8)))
    c.rectangle(398, 872, 184, 1)
    c.set_source_rgba(1, 1, 1, 0.06)
    c.fill()

    cv.save(os.path.join(out, "background.png"))


def draw_wordmark(cv):
    c = cv.ctx
    cx, cy = 490.0, 112.0
    # engraved badge
    bx0, bx1, by0, by1 = 330.0, 650.0, 70.0, 156.0

    def badge(cc):
        rounded_rect(cc, bx0, by0, bx1, by1, 10)

    badge(c)
    c.set_source(vgradient(by0, by1, [(0, (0.035, 0.035, 0.04)), (1, (0.07, 0.07, 0.075))]))
    c.fill()
    rounded_rect(c, bx0 + 0.5, by0 + 0.5, bx1 - 0.5, by1 - 0.5, 9.5)
    c.set_line_width(1.0)
    c.set_source(vgradient(by0, by1, [(0, (0, 0, 0, 0.9)), (1, (1, 1, 1, 0.16))]))
    c.stroke()

    # green underglow behind the letters
    def letters(cc):
        text_path(cc, "VANTREL", cx, cy, DISPLAY_FONT, 76, True, 9.0)
        cc.set_source_rgb(1, 1, 1)
        cc.fill()

    cv.layer(glow_layer(cv, letters, 10, ACCENT, 0.35))
    # chrome letters with a dark drop edge
    c.save()
    c.translate(0, 2)
    text_path(c, "VANTREL", cx, cy, DISPLAY_FONT, 76, True, 9.0)
    c.set_source_rgba(0, 0, 0, 0.85)
    c.fill()
    c.restore()
    text_path(c, "VANTREL", cx, cy, DISPLAY_FONT, 76, True, 9.0)
    c.set_source(vgradient(cy - 28, cy + 28, [(0, (0.97, 0.98, 0.99)), (0.45, (0.80, 0.82, 0.85)),
                                              (0.52, (0.55, 0.57, 0.60)), (1, (0.86, 0.88, 0.90))]))
    c.fill_preserve()
    c.set_line_width(0.6)
    c.set_source_rgba(1, 1, 1, 0.35)
    c.stroke()
    # accent line under the wordmark
    c.rectangle(cx - 118, 146, 236, 1.6)
    g = cairo.LinearGradient(cx - 118, 0, cx + 118, 0)
    g.add_color_stop_rgba(0, *ACCENT, 0)
    g.add_color_stop_rgba(0.5, *ACCENT, 0.85)
    g.add_color_stop_rgba(1, *ACCENT, 0)
    c.set_source(g)
    c.fill()


def draw_meter_slot(c, mx, my):
    x0, x1 = mx - 2.5, mx + METER_W + 2.5
    y0, y1 = CLIP_Y - 2.5, my + METER_H + 2.5
    rounded_rect(c, x0, y0, x1, y1, 2.5)
    c.set_source_rgb(0.01, 0.01, 0.012)
    c.fill()
    rounded_rect(c, x0 - 0.5, y0 - 0.5, x1 + 0.5, y1 + 0.5, 3)
    c.set_line_width(1.0)
    c.set_source(vgradient(y0, y1, [(0, (0, 0, 0, 0.9)), (1, (1, 1, 1, 0.22))]))
    c.stroke()
    # dB marks beside the meter: -60 at the bottom, +6 at the top, so 0 dB sits at 60/66
    outward = -1 if mx < REF / 2 else 1
    edge = x0 - 2 if outward < 0 else x1 + 2
    for db in (0, -20, -40, -60):
        y = my + METER_H - (db + 60) * METER_H / 66
        length = 4 if db == 0 else 2.5
        c.rectangle(edge + (outward * length if outward < 0 else 0), y - 0.5, length, 1)
        c.set_source_rgba(*(ACCENT if db == 0 else CAPTION_DIM), 0.9)
        c.fill()


def draw_main_dial_surround(cv):
    c = cv.ctx
    cx, cy = MAIN_CX, MAIN_CY
    # recessed disc the dial sits in
    c.arc(cx, cy, 246, 0, 2 * math.pi)
    c.set_source(radial(cx, cy, 200, 246, [(0, (0, 0, 0, 0.42)), (0.8, (0, 0, 0, 0.18)),
                                           (1, (0, 0, 0, 0))]))
    c.fill()
    # groove for the value ring: a dark channel across the whole sweep
    start, end = arc_angle(-0.75 * math.pi), arc_angle(0.75 * math.pi)
    r_mid = (MAIN_RING_INNER + MAIN_RING_OUTER) / 2
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    c.arc(cx, cy, r_mid, start, end)
    c.set_line_width(MAIN_RING_OUTER - MAIN_RING_INNER + 8)
    c.set_source_rgba(0.0, 0.0, 0.0, 0.85)
    c.stroke()
    c.arc(cx, cy, r_mid, start, end)
    c.set_line_width(MAIN_RING_OUTER - MAIN_RING_INNER + 1)
    c.set_source_rgb(0.02, 0.045, 0.03)
    c.stroke()
    # lip of the groove catching the light
    c.arc(cx, cy, MAIN_RING_OUTER + 4.5, start, end)
    c.set_line_width(0.8)
    c.set_source_rgba(1, 1, 1, 0.10)
    c.stroke()
    c.set_line_cap(cairo.LINE_CAP_BUTT)
    # scale ticks outside the glow
    for k in range(51):
        a = arc_angle(-0.75 * math.pi + k * 1.5 * math.pi / 50)
        major = k % 5 == 0
        r0, r1 = (226.0, 238.0) if major else (227.0, 232.0)
        c.move_to(cx + r0 * math.cos(a), cy + r0 * math.sin(a))
        c.line_to(cx + r1 * math.cos(a), cy + r1 * math.sin(a))
        c.set_line_width(2.0 if major else 1.0)
        c.set_source_rgba(*CAPTION, 0.8 if major else 0.4)
        c.stroke()
    # end markers
    for k, label in ((0, "MIN"), (50, "MAX")):
        a = arc_angle(-0.75 * math.pi + k * 1.5 * math.pi / 50)
        r = 252.0
        draw_text(c, label, cx + r * math.cos(a), cy + r * math.sin(a), TEXT_FONT, 9.5,
                  CAPTION_DIM, tracking=1.2)


# --- Overlay light ------------------------------------------------------------------------

def draw_bglight(out):
    cv = Canvas(REF, REF)
    c = cv.ctx
    # a soft pool of light over the dial and a faint green cast from the value ring
    c.rectangle(0, 0, REF, REF)
    c.set_source(radial(MAIN_CX, MAIN_CY - 40, 0, 420, [(0, (1, 1, 1, 0.07)), (0.55, (1, 1, 1, 0.03)),
                                                        (1, (1, 1, 1, 0))]))
    c.fill()
    c.rectangle(0, 0, REF, REF)
    c.set_source(radial(MAIN_CX, MAIN_CY, 180, 300, [(0, (*ACCENT, 0)), (0.25, (*ACCENT, 0.05)),
                                                     (1, (*ACCENT, 0))]))
    c.fill()
    # light from above along the wordmark
    c.rectangle(0, 0, REF, REF)
    c.set_source(radial(490, 40, 0, 330, [(0, (1, 1, 1, 0.06)), (1, (1, 1, 1, 0))]))
    c.fill()
    cv.save(os.path.join(out, "bglight.png"))


# --- Central dial ---------------------------------------------------------------------------

def draw_buttonbig(out, ir_plate):
    w, h = 406, 409
    cv = Canvas(w, h, BIG_BUTTON_POS)
    c = cv.ctx
    cx, cy = MAIN_CX, MAIN_CY

    if not ir_plate:
        # the knob's shadow falls downwards into the recess
        def disc(cc):
            cc.arc(cx, cy, MAIN_CAP_R, 0, 2 * math.pi)
            cc.set_source_rgb(0, 0, 0)
            cc.fill()

        cv.layer(shadow_layer(cv, disc, 9, (0, 9), 0.9))
        # dark gap between the knob's skirt and the value ring
        c.arc(cx, cy, MAIN_RING_INNER - 2.5, 0, 2 * math.pi)
        c.arc_negative(cx, cy, MAIN_CAP_R - 4, 2 * math.pi, 0)
        c.set_source(radial(cx, cy, MAIN_CAP_R - 4, MAIN_RING_INNER - 2.5,
                            [(0, (0, 0, 0, 0.95)), (1, (0.02, 0.02, 0.025, 0.8))]))
        c.fill()
    else:
        draw_ir_plate(cv)
    cv.save(os.path.join(out, "buttonbigir.png" if ir_plate else "buttonbig.png"))


def draw_ir_plate(cv):
    c = cv.ctx
    cx, cy = MAIN_CX, MAIN_CY
    R = MAIN_RING_INNER - 3
    # a speaker behind grille cloth: basket rim, rubber surround, ribbed cone and dust cap, all
    # lit from above
    xs, ys = cv.grid()
    dx, dy = xs - cx, ys - cy
    r = np.hypot(dx, dy) + 1e-6
    up = -dy / r  # 1 at the top of a ring, -1 at the bottom
    lum = np.full(xs.shape, 0.035, np.float32)
    rim_in = R - 9
    roll_c, roll_w = R - 22, 12.0
    cone_out, cap_r = roll_c - roll_w, 56.0
    n_r = np.clip((r - roll_c) / roll_w, -1, 1)
    roll = 0.075 + 0.07 * n_r * up + 0.03 * np.sqrt(1 - n_r ** 2)
    lum = np.where((r >= roll_c - roll_w) & (r < roll_c + roll_w), roll, lum)
    lum = np.where((r >= rim_in) & (r < R), 0.05 + 0.05 * up * ((r - rim_in) / 9), lum)
    t = np.clip((r - cap_r) / (cone_out - cap_r), 0, 1)
    cone = 0.045 + 0.05 * t + 0.03 * up * (0.3 + 0.7 * t) + 0.010 * np.cos(r / 3.2)
    lum = np.where((r >= cap_r) & (r < cone_out), cone, lum)
    z = np.sqrt(np.clip(1 - (r / cap_r) ** 2, 0, 1))
    light = np.array([-0.3, -0.6, 0.75])
    light /= np.linalg.norm(light)
    ndotl = np.clip((dx / cap_r) * light[0] + (dy / cap_r) * light[1] + z * light[2], 0, 1)
    dome = 0.04 + 0.12 * ndotl + 0.25 * ndotl ** 24
    lum = np.where(r < cap_r, dome, lum)
    # grille cloth woven over it
    weave = 0.5 + 0.5 * np.sin(xs * 2.6) * np.sin(ys * 2.6)
    lum = 1.7 * lum * (0.8 + 0.2 * weave) + 0.012
    speaker = np.zeros(xs.shape + (4,), np.float32)
    for i, tint in enumerate((1.0, 1.0, 1.05)):
        speaker[:, :, i] = np.clip(lum * tint, 0, 1)
    speaker[:, :, 3] = np.clip(R - r, 0, 1.0 / cv.ss) * cv.ss
    cv.layer(speaker)
    # vignette inside the baffle and a rim
    c.arc(cx, cy, R, 0, 2 * math.pi)
    c.set_source(radial(cx, cy - 60, 40, R + 40, [(0, (1, 1, 1, 0.03)), (0.7, (0, 0, 0, 0.08)),
                                                  (1, (0, 0, 0, 0.5))]))
    c.fill()
    c.arc(cx, cy, R - 1, 0, 2 * math.pi)
    c.set_line_width(2.0)
    c.set_source(vgradient(cy - R, cy + R, [(0, (0, 0, 0, 0.9)), (1, (1, 1, 1, 0.18))]))
    c.stroke()
    # panel behind the controls so the drop-downs read clearly
    x0, y0, x1, y1 = IR_CONTROLS
    rounded_rect(c, x0 - 14, y0 - 46, x1 + 14, y1 + 14, 12)
    c.set_source_rgba(0.015, 0.015, 0.018, 0.82)
    c.fill_preserve()
    c.set_line_width(1.0)
    c.set_source_rgba(*ACCENT, 0.35)
    c.stroke()
    draw_text(c, "CABINET", cx, y0 - 22, DISPLAY_FONT, 26, (0.90, 0.92, 0.93), tracking=3.0)
    draw_text(c, "IMPULSE RESPONSE", cx, y1 + 38, TEXT_FONT, 9.5, CAPTION_DIM, tracking=2.2)


def draw_knob_face(out, name, size, centre, cap_r, big):
    w, h = size
    cv = Canvas(w, h)
    c = cv.ctx
    cx, cy = centre
    xs, ys = cv.grid()
    lathe, r = concentric_brush(xs, ys, cx, cy, seed_offset=3 if big else 4,
                                period=0.35 if big else 0.12)
    theta = np.arctan2(ys - cy, xs - cx)
    s = cap_r / 183.0  # proportions of the big knob

    # skirt with a knurled grip edge
    grip_in, grip_out = cap_r * (0.905 if big else 0.84), cap_r
    ridges = 90 if big else 24
    knurl = 0.5 + 0.5 * np.cos(theta * ridges)
    sheen = 0.5 + 0.5 * np.cos(2 * (theta + 0.9))  # two broad reflections, symmetric
    face = np.zeros(xs.shape + (4,), np.float32)
    lum = np.full(xs.shape, 0.12, np.float32)
    in_grip = (r >= grip_in) & (r < grip_out)
    lum = np.where(in_grip, 0.10 + 0.16 * knurl * (0.6 + 0.4 * sheen), lum)
    # chamfer
    ch_in = cap_r * (0.86 if big else 0.76)
    in_ch = (r >= ch_in) & (r < grip_in)
    t = (r - ch_in) / (grip_in - ch_in)
    lum = np.where(in_ch, 0.22 + 0.30 * sheen * (1 - t) + 0.05 * lathe, lum)
    # machined top: concentric lathe marks with a broad sheen
    top_in = cap_r * 0.67 if big else 0.0
    in_top = (r >= top_in) & (r < ch_in)
    spun = 0.65 * sheen ** 6 + 0.35 * (0.5 + 0.5 * np.cos(2 * (theta - 0.3))) ** 10  # spun-metal glints
    lum = np.where(in_top, 0.17 + 0.06 * sheen + 0.16 * spun + 0.035 * lathe, lum)
    if big:
        # display well in the middle (where the editor writes the dial's caption and value)
        in_well = r < top_in
        lum = np.where(in_well, 0.045 + 0.02 * np.clip(1 - r / top_in, 0, 1) + 0.006 * lathe, lum)
    for i, tint in enumerate((1.0, 1.015, 1.04)):
        face[:, :, i] = np.clip(lum * tint, 0, 1)
    face[:, :, 3] = np.clip(grip_out - r, 0, 1.0 / cv.ss) * cv.ss
    cv.layer(face)

    # edges: dark line at the well, highlight on the chamfer's outer lip
    edges = [(grip_in, (0, 0, 0, 0.6), 1.2 * s + 0.3), (grip_out - 0.5, (0, 0, 0, 0.8), 1.0)]
    if big:
        edges += [(top_in, (0, 0, 0, 0.9), 2.0 * s + 0.6), (top_in + 1.2 * s + 0.4, (1, 1, 1, 0.12), 0.8 * s + 0.3)]
    for radius, rgba, lw in edges:
        c.arc(cx, cy, radius, 0, 2 * math.pi)
        c.set_line_width(lw)
        c.set_source_rgba(*rgba)
        c.stroke()

    # pointer: an inlaid line at twelve o'clock on the machined top; nothing of it may spill
    # past the face onto the value ring
    c.arc(cx, cy, grip_out, 0, 2 * math.pi)
    c.clip()
    p0, p1 = (top_in + 4 * s, cap_r * 0.985) if big else (cap_r * 0.3, cap_r * 0.9)
    pw = 7.0 * s + 1.4
    if big:
        def pointer(cc):
            cc.move_to(cx, cy - p0)
            cc.line_to(cx, cy - p1)
            cc.set_line_width(pw)
            cc.set_line_cap(cairo.LINE_CAP_ROUND)
            cc.set_source_rgb(1, 1, 1)
            cc.stroke()

        cv.layer(glow_layer(cv, pointer, 6, ACCENT, 0.9))
    c.move_to(cx, cy - p0)
    c.line_to(cx, cy - p1)
    c.set_line_width(pw + 1.6 * s + 0.6)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    c.set_source_rgba(0, 0, 0, 0.8)
    c.stroke()
    c.move_to(cx, cy - p0)
    c.line_to(cx, cy - p1)
    c.set_line_width(pw)
    c.set_source_rgb(*(0.86, 1.0, 0.90) if big else (0.95, 0.96, 0.97))
    c.stroke()
    cv.save(os.path.join(out, name))


def draw_rotary(out):
    w, h = 57, 58
    cv = Canvas(w, h)
    c = cv.ctx
    cx, cy = ROTARY_CENTRE

    def disc(cc):
        cc.arc(cx, cy, SMALL_CAP_R, 0, 2 * math.pi)
        cc.set_source_rgb(0, 0, 0)
        cc.fill()

    cv.layer(shadow_layer(cv, disc, 2.0, (0, 2.2), 0.85))
    # groove under the value ring
    r_mid = (SMALL_RING_INNER + SMALL_RING_OUTER) / 2
    c.arc(cx, cy, r_mid, 0, 2 * math.pi)
    c.set_line_width(SMALL_RING_OUTER - SMALL_RING_INNER + 2.6)
    c.set_source_rgba(0, 0, 0, 0.85)
    c.stroke()
    c.arc(cx, cy, r_mid, 0, 2 * math.pi)
    c.set_line_width(SMALL_RING_OUTER - SMALL_RING_INNER)
    c.set_source_rgb(0.02, 0.045, 0.03)
    c.stroke()
    c.arc(cx, cy, SMALL_RING_OUTER + 2.0, 0, 2 * math.pi)
    c.set_line_width(0.7)
    c.set_source(vgradient(cy - 25, cy + 25, [(0, (0, 0, 0, 0.5)), (1, (1, 1, 1, 0.2))]))
    c.stroke()
    cv.save(os.path.join(out, "rotary.png"))


# --- Page and preset-slot buttons -----------------------------------------------------------

def draw_button(out, stem, caption, origin, size, row_cy, centre_x, on):
    w, h = size
    cv = Canvas(w, h, origin)
    c = cv.ctx
    bx0, bx1 = centre_x - BUTTON_W / 2, centre_x + BUTTON_W / 2
    by0, by1 = row_cy - BUTTON_H / 2, row_cy + BUTTON_H / 2
    rad = 7.0

    def shape(cc):
        rounded_rect(cc, bx0, by0, bx1, by1, rad)
        cc.set_source_rgb(1, 1, 1)
        cc.fill()

    if on:
        cv.layer(glow_layer(cv, shape, 4.5, ACCENT, 0.75))
    cv.layer(shadow_layer(cv, shape, 2.5, (0, 2.5), 0.9))

    # cap: dark machined face, lit from above
    rounded_rect(c, bx0, by0, bx1, by1, rad)
    if on:
        c.set_source(vgradient(by0, by1, [(0, (0.20, 0.25, 0.22)), (0.5, (0.12, 0.16, 0.13)),
                                          (1, (0.08, 0.11, 0.09))]))
    else:
        c.set_source(vgradient(by0, by1, [(0, (0.19, 0.195, 0.205)), (0.5, (0.12, 0.125, 0.13)),
                                          (1, (0.075, 0.078, 0.082))]))
    c.fill()
    # brushed grain on the face
    xs, ys = cv.grid()
    H, W = xs.shape
    brush = brushed_rows(H, W, seed_offset=11, strength=0.5)
    grain = np.zeros((H, W, 4), np.float32)
    grain[:, :, :3] = 1.0
    grain[:, :, 3] = np.clip((brush - 1.0) * 0.12, 0, 1)
    c.save()
    rounded_rect(c, bx0, by0, bx1, by1, rad)
    c.clip()
    cv.layer(grain)
    if on:
        # light spilling from the lamp into the face
        c.rectangle(bx0, by0, BUTTON_W, BUTTON_H)
        c.set_source(radial(centre_x, by1, 0, BUTTON_W * 0.7,
                            [(0, (*ACCENT, 0.35)), (1, (*ACCENT, 0))]))
        c.fill()
    c.restore()
    # bevel
    rounded_rect(c, bx0 + 0.5, by0 + 0.5, bx1 - 0.5, by1 - 0.5, rad - 0.5)
    c.set_line_width(1.0)
    c.set_source(vgradient(by0, by1, [(0, (1, 1, 1, 0.30 if on else 0.22)), (0.3, (1, 1, 1, 0.04)),
                                      (1, (0, 0, 0, 0.6))]))
    c.stroke()
    if on:
        rounded_rect(c, bx0 + 1.5, by0 + 1.5, bx1 - 1.5, by1 - 1.5, rad - 1.5)
        c.set_line_width(1.2)
        c.set_source_rgba(*ACCENT, 0.55)
        c.stroke()

    # lamp: a slim bar under the caption
    lx0, lx1, ly = centre_x - 20, centre_x + 20, by1 - 8.5
    if on:
        def lamp(cc):
            rounded_rect(cc, lx0, ly - 1.6, lx1, ly + 1.6, 1.6)
            cc.set_source_rgb(1, 1, 1)
            cc.fill()

        cv.layer(glow_layer(cv, lamp, 3.0, ACCENT, 1.0))
    rounded_rect(c, lx0, ly - 1.6, lx1, ly + 1.6, 1.6)
    c.set_source_rgb(*((0.80, 1.0, 0.86) if on else (0.03, 0.06, 0.04)))
    c.fill()
    if not on:
        rounded_rect(c, lx0 - 0.5, ly - 2.1, lx1 + 0.5, ly + 2.1, 2.1)
        c.set_line_width(0.8)
        c.set_source_rgba(1, 1, 1, 0.08)
        c.stroke()

    # caption
    ty = row_cy - 4.5
    if on:
        def label(cc):
            text_path(cc, caption, centre_x, ty, DISPLAY_FONT, 24, True, 2.0)
            cc.set_source_rgb(1, 1, 1)
            cc.fill()

        cv.layer(glow_layer(cv, label, 3.0, ACCENT, 0.9))
        draw_text(c, caption, centre_x, ty, DISPLAY_FONT, 24, (0.93, 1.0, 0.95), tracking=2.0,
                  shadow=((0, 1), (0, 0, 0, 0.5)))
    else:
        draw_text(c, caption, centre_x, ty, DISPLAY_FONT, 24, (0.60, 0.62, 0.65), tracking=2.0,
                  shadow=((0, 1), (0, 0, 0, 0.8)))
    cv.save(os.path.join(out, stem + ("on" if on else "off") + ".png"))


# --- Resize and settings buttons --------------------------------------------------------------

def icon_base(c, w, h, hover):
    x0, y0, x1, y1 = 5.0, 5.0, w - 5.0, h - 5.0
    rounded_rect(c, x0, y0 + 1.5, x1, y1 + 1.5, 8)
    c.set_source_rgba(0, 0, 0, 0.6)
    c.fill()
    rounded_rect(c, x0, y0, x1, y1, 8)
    c.set_source(vgradient(y0, y1, [(0, (0.17, 0.175, 0.185)), (1, (0.07, 0.072, 0.078))]))
    c.fill()
    rounded_rect(c, x0 + 0.5, y0 + 0.5, x1 - 0.5, y1 - 0.5, 7.5)
    c.set_line_width(1.0)
    if hover:
        c.set_source_rgba(*ACCENT, 0.7)
    else:
        c.set_source(vgradient(y0, y1, [(0, (1, 1, 1, 0.22)), (1, (0, 0, 0, 0.5))]))
    c.stroke()


def draw_resize(out, hover):
    w, h = RESIZE_SIZE
    cv = Canvas(w, h)
    c = cv.ctx
    icon_base(c, w, h, hover)
    cx, cy = w / 2, h / 2

    def arrows(cc, colour):
        cc.set_line_width(2.4)
        cc.set_line_cap(cairo.LINE_CAP_ROUND)
        cc.set_line_join(cairo.LINE_JOIN_ROUND)
        d = 11.0
        cc.move_to(cx - d + 2.5, cy + d - 2.5)
        cc.line_to(cx + d - 2.5, cy - d + 2.5)
        for sx, sy in ((1, -1), (-1, 1)):
            tipx, tipy = cx + sx * d, cy + sy * d
            cc.move_to(tipx - sx * 8, tipy)
            cc.line_to(tipx, tipy)
            cc.line_to(tipx, tipy - sy * 8)
        cc.set_source_rgb(*colour)
        cc.stroke()

    if hover:
        cv.layer(glow_layer(cv, lambda cc: arrows(cc, (1, 1, 1)), 2.5, ACCENT, 0.9))
    arrows(c, (0.85, 1.0, 0.89) if hover else (0.66, 0.68, 0.71))
    cv.save(os.path.join(out, "resizehover.png" if hover else "resize.png"))


def draw_settings(out, hover):
    w, h = SETTINGS_SIZE
    cv = Canvas(w, h)
    c = cv.ctx
    icon_base(c, w, h, hover)
    cx, cy = w / 2, h / 2

    def gear(cc, colour):
        teeth, r_out, r_in = 8, 13.0, 10.0
        cc.new_path()
        for k in range(teeth * 2):
            a0 = k * math.pi / teeth
            r = r_out if k % 2 == 0 else r_in
            half = math.pi / teeth * (0.36 if k % 2 == 0 else 0.5)
            cc.line_to(cx + r * math.cos(a0 - half), cy + r * math.sin(a0 - half))
            cc.line_to(cx + r * math.cos(a0 + half), cy + r * math.sin(a0 + half))
        cc.close_path()
        cc.new_sub_path()
        cc.arc_negative(cx, cy, 4.5, 2 * math.pi, 0)
        cc.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
        cc.set_source_rgb(*colour)
        cc.fill()

    if hover:
        cv.layer(glow_layer(cv, lambda cc: gear(cc, (1, 1, 1)), 2.5, ACCENT, 0.9))
    gear(c, (0.85, 1.0, 0.89) if hover else (0.66, 0.68, 0.71))
    cv.save(os.path.join(out, "settingsgearhover.png" if hover else "settingsgear.png"))


# --- Main -------------------------------------------------------------------------------------

def jobs(out):
    """Every image, by file name, with the call that draws it."""
    todo = {
        "background.png": lambda: draw_background(out),
        "bglight.png": lambda: draw_bglight(out),
        "buttonbig.png": lambda: draw_buttonbig(out, ir_plate=False),
        "buttonbigir.png": lambda: draw_buttonbig(out, ir_plate=True),
        "rotary.png": lambda: draw_rotary(out),
        "buttonbigdial.png": lambda: draw_knob_face(out, "buttonbigdial.png", (499, 500), (249.5, 250.0),
                                                    MAIN_CAP_R, True),
        "rotarydial.png": lambda: draw_knob_face(out, "rotarydial.png", (55, 55), (27.5, 27.5),
                                                 SMALL_CAP_R, False),
        "resize.png": lambda: draw_resize(out, False),
        "resizehover.png": lambda: draw_resize(out, True),
        "settingsgear.png": lambda: draw_settings(out, False),
        "settingsgearhover.png": lambda: draw_settings(out, True),
    }
    for buttons, row_cy in ((PAGE_BUTTONS, PAGE_ROW_CY), (SLOT_BUTTONS, SLOT_ROW_CY)):
        for stem, caption, origin, size in buttons:
            centre_x = origin[0] + size[0] / 2
            for on in (False, True):
                todo[stem + ("on" if on else "off") + ".png"] = (
                    lambda a=(stem, caption, origin, size, row_cy, centre_x, on): draw_button(out, *a))
    return todo


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=DEFAULT_OUT)
    parser.add_argument("names", nargs="*", help="only these images (file names); default all")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    todo = jobs(args.out)
    assert len(todo) == 31
    for name in args.names or todo:
        todo[name]()


if __name__ == "__main__":
    main()
