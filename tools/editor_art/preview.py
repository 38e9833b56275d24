#!/usr/bin/python3
"""Composes the editor images the way the editor places them, for checking the art by eye.

Not a screenshot of the editor (docs/editor.png is made from the real one): this only puts the
images on their fixed spots at a given scale, with the value rings drawn the way the dials draw
them, so the art can be checked before the editor builds.

/usr/bin/python3 tools/editor_art/preview.py [--scale 0.75] [--page 0..4] [--slot 0..4] [--out F]
"""

import argparse
import math
import os

import cairo
import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "images"))

PAGES = [("buttongain", (211.5, 746.5)), ("buttongate", (326.5, 747.5)), ("button_eq_", (438.0, 745.0)),
         ("button_ir_", (549.5, 747.0)), ("button_fx_", (662.5, 747.5))]
SLOTS = [("button_P1_", (212.0, 183.5)), ("button_P2_", (327.0, 185.5)), ("button_P3_", (437.5, 183.0)),
         ("button_P4_", (550.0, 185.0)), ("button_P5_", (663.0, 185.5))]


def load(name):
    im = Image.open(os.path.join(IMAGES, name)).convert("RGBA")
    arr = np.asarray(im).astype(np.float32) / 255
    a = arr[:, :, 3:4]
    bgra = np.concatenate([arr[:, :, 2:3] * a, arr[:, :, 1:2] * a, arr[:, :, 0:1] * a, a], axis=2)
    data = bytearray((bgra * 255 + 0.5).astype(np.uint8).tobytes())
    return cairo.ImageSurface.create_for_data(data, cairo.FORMAT_ARGB32, im.width, im.height), im.size


def draw_image(c, name, x, y, w, h, angle=None):
    surf, (iw, ih) = load(name)
    if w <= 0 or h <= 0:
        return
    c.save()
    if angle is not None:
        c.translate(x + w / 2, y + h / 2)
        c.rotate(angle)
        c.translate(-w / 2, -h / 2)
    else:
        c.translate(x, y)
    c.scale(w / iw, h / ih)
    c.set_source_surface(surf, 0, 0)
    c.get_source().set_filter(cairo.FILTER_GOOD)
    c.paint()
    c.restore()


def rel(v, size):
    return round(v * size)


def dial(c, name, bx, by, bw, bh, proportion, inner):
    d = 0.093 * bw
    rx, ry, rw, rh = bx + d, by + d, bw - 2 * d, bh - 2 * d
    start = -0.75 * math.pi
    sweep = proportion * 1.5 * math.pi
    colour = (0x56 / 255, 0xF9 / 255, 0x7C / 255)

    def pie(inner_prop):
        c.save()
        c.translate(rx + rw / 2, ry + rh / 2)
        c.scale(rw / 2, rh / 2)
        a0, a1 = start - math.pi / 2, start + sweep - math.pi / 2
        c.arc(0, 0, 1, a0, a1)
        c.arc_negative(0, 0, inner_prop, a1, a0)
        c.close_path()
        c.restore()

    if sweep > 0:
        for i in range(40):
            c.set_source_rgba(*colour, round(0.95 * math.exp(-0.12 * i) * 255) / 255)
            pie(inner + 0.012 * math.exp(0.06 * i))
            c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
            c.fill()
        c.set_source_rgb(*colour)
        pie(inner)
        c.fill()
    draw_image(c, name, bx, by, bw, bh, angle=start + sweep)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--page", type=int, default=0)
    ap.add_argument("--slot", type=int, default=0)
    ap.add_argument("--value", type=float, default=0.62)
    ap.add_argument("--out", default="/tmp/editor_preview.png")
    args = ap.parse_args()
    s = args.scale
    W = H = int(980 * s)
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, W, H)
    c = cairo.Context(surf)
    c.set_source_rgb(0.2, 0.2, 0.2)
    c.paint()
    draw_image(c, "background.png", 0, 0, W, H)
    draw_image(c, "bglight.png", int((W - 980 * s) * 0.5), int((H - 980 * s) * 0.5), int(980 * s), int(980 * s))
    big = "buttonbigir.png" if args.page == 3 else "buttonbig.png"
    draw_image(c, big, int(287 * s), int(309.5 * s), int(406 * s), int(409 * s))
    for x in (131, 803):
        draw_image(c, "rotary.png", int(x * s), int(104 * s), int(57 * s), int(58 * s))
    # meters and clip lights
    for mx in (116.1, 867.9):
        x, y, w, h = rel(mx / 980, W), rel(115 / 980, H), rel(5 / 980, W), rel(38.5 / 980, H)
        c.rectangle(x, y, w, h)
        c.set_source_rgb(0, 0, 0)
        c.fill()
        b = (-12 + 60) * h / 66
        c.rectangle(x, y + h - b, w, b)
        c.set_source_rgb(1, 1, 1)
        c.fill()
        c.rectangle(x, rel(110 / 980, H), w, rel(3 / 980, H))
        c.set_source_rgb(1, 0, 0) if mx > 500 else c.set_source_rgb(0, 0, 0)
        c.fill()
    for i, (stem, (x, y)) in enumerate(PAGES):
        im = Image.open(os.path.join(IMAGES, stem + "on.png"))
        draw_image(c, stem + ("on" if i == args.page else "off") + ".png", rel(x / 980, W), rel(y / 980, H),
                   rel(im.width / 980, W), rel(im.height / 980, H))
    for i, (stem, (x, y)) in enumerate(SLOTS):
        im = Image.open(os.path.join(IMAGES, stem + "on.png"))
        draw_image(c, stem + ("on" if i == args.slot else "off") + ".png", rel(x / 980, W), rel(y / 980, H),
                   rel(im.width / 980, W), rel(im.height / 980, H))
    if args.page != 3:
        dial(c, "buttonbigdial.png", rel(242 / 980, W), rel(254 / 980, H), rel(499 / 980 - 0.003, W),
             rel(500 / 980, H), args.value, 0.96)
    else:
        for x, y, w, h in ((0.3905, 0.495, 0.03, 31 / 980), (0.5805, 0.495, 0.03, 31 / 980),
                           (0.428, 0.45, 0.145, 31 / 980), (0.428, 0.495, 0.145, 31 / 980),
                           (0.428, 0.54, 0.145, 31 / 980)):
            c.rectangle(rel(x, W) + 1, rel(y, H) + 1, rel(w, W) - 2, rel(h, H) - 2)
            c.set_source_rgb(1, 1, 1)
            c.set_line_width(2)
            c.stroke()
    dial(c, "rotarydial.png", rel(132 / 980, W), rel(104 / 980, H), rel(55 / 980, W), rel(55 / 980, H), 0.5, 0.9)
    dial(c, "rotarydial.png", rel(804 / 980, W), rel(103.5 / 980, H), rel(55 / 980, W), rel(55 / 980, H), 0.3, 0.9)
    for path, size in (("resize.png", (914, 921.5)), ("settingsgear.png", (13.5, 921.5))):
        draw_image(c, path, rel(size[0] / 980, W), rel(size[1] / 980, H), rel(56 / 980, W), rel(55 / 980, H))
    surf.write_to_png(args.out)


if __name__ == "__main__":
    main()
