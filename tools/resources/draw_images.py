#!/usr/bin/python3
"""Paints the editor's two bitmap backdrops into resources/.

  static_background.png  742 x 446  main screen, drawn one pixel per unit
  ad_background.png      522 x 443  card of the ad panel, with rounded corners

Shapes are painted at 4x and reduced for clean edges; the film grain is added
at the final size from a fixed seed, so every run writes the same bytes.
Run with Debian's python3 (needs python3-pil).
"""

import math
import os
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))
SS = 4  # supersampling factor

TRACK = (0x39, 0x35, 0x2E)
CAPTION = (0xCE, 0xC5, 0xB6)
HOVER = (0xF8, 0xCA, 0x96)
ACCENT = (0xF2, 0xB7, 0x08)

# Where the main screen puts its rate dial (centre and radius, in units).
DIAL_CX, DIAL_CY, DIAL_R = 371, 194, 60
# The dial's travel: 216 to 504 degrees clockwise from twelve o'clock.
DIAL_START, DIAL_END = math.radians(216), math.radians(504)


def vertical_gradient(w, h, stops):
    """RGB image graded top to bottom through (position, colour) stops."""
    col = Image.new("RGB", (1, h))
    px = col.load()
    for y in range(h):
        t = y / max(1, h - 1)
        for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
            if t0 <= t <= t1:
                f = 0 if t1 == t0 else (t - t0) / (t1 - t0)
                px[0, y] = tuple(round(a + (b - a) * f) for a, b in zip(c0, c1))
                break
    return col.resize((w, h), Image.NEAREST)


def radial_mask(w, h, cx, cy, r_in, r_out, peak=255):
    """L mask that is `peak` inside r_in and falls smoothly to 0 at r_out."""
    m = Image.new("L", (w, h))
    px = m.load()
    for y in range(h):
        dy = y + 0.5 - cy
        for x in range(w):
            d = math.hypot(x + 0.5 - cx, dy)
            if d <= r_in:
                v = 1.0
            elif d >= r_out:
                v = 0.0
            else:
                t = (d - r_in) / (r_out - r_in)
                v = 1.0 - t * t * (3 - 2 * t)
            px[x, y] = round(peak * v)
    return m


def blend_colour(base, colour, mask):
    return Image.composite(Image.new("RGB", base.size, colour), base, mask)


def add_grain(img, amount, seed):
    rnd = random.Random(seed)
    w, h = img.size
    noise = Image.new("L", (w, h))
    noise.putdata([max(0, min(255, round(128 + rnd.gauss(0, amount))))
                   for _ in range(w * h)])
    grain = Image.merge("RGB", (noise, noise, noise))
    # Overlay-like: shift every channel by (noise - 128).
    up = ImageChops.subtract(grain, Image.new("RGB", (w, h), (128,) * 3))
    down = ImageChops.subtract(Image.new("RGB", (w, h), (128,) * 3), grain)
    return ImageChops.subtract(ImageChops.add(img, up), down)


def stair_points(x0, x1, steps, mid, amp, cycles, phase, scale):
    pts = []
    step = (x1 - x0) / steps
    for i in range(steps):
        t = (i + 0.5) / steps
        y = mid - amp * math.sin(2 * math.pi * cycles * t + phase)
        pts += [((x0 + i * step) * scale, y * scale), ((x0 + (i + 1) * step) * scale, y * scale)]
    return pts


def sine_points(x0, x1, mid, amp, cycles, phase, scale, n=200):
    return [((x0 + (x1 - x0) * i / n) * scale,
             (mid - amp * math.sin(2 * math.pi * cycles * i / n + phase)) * scale)
            for i in range(n + 1)]


def horizontal_fade(w, h, x_full0, x_full1, x_zero0, x_zero1):
    """L mask: 255 between x_full0..x_full1, ramping to 0 at x_zero0/x_zero1."""
    row = []
    for x in range(w):
        if x_full0 <= x <= x_full1:
            v = 1.0
        elif x_zero0 < x < x_full0:
            v = (x - x_zero0) / (x_full0 - x_zero0)
        elif x_full1 < x < x_zero1:
            v = (x_zero1 - x) / (x_zero1 - x_full1)
        else:
            v = 0.0
        row.append(round(255 * v))
    m = Image.new("L", (w, 1))
    m.putdata(row)
    return m.resize((w, h), Image.NEAREST)


def static_background():
    W, H = 742, 446
    img = vertical_gradient(W, H, [(0.0, (0x2A, 0x26, 0x21)), (0.55, (0x23, 0x20, 0x1C)),
                                   (1.0, (0x1C, 0x19, 0x16))])

    # A faint warm lift behind the dial, then a darker well right under it,
    # so the dial's track colour still reads against the ground.
    img = blend_colour(img, (0x3A, 0x33, 0x2A), radial_mask(W, H, DIAL_CX, DIAL_CY, 40, 260, 90))
    img = blend_colour(img, (0x17, 0x15, 0x12), radial_mask(W, H, DIAL_CX, DIAL_CY, 70, 92, 235))

    # Side motifs: the held steps of a reduced sample rate over the wave they
    # came from, fading out before they reach the dial.
    layer = Image.new("RGB", (W * SS, H * SS), (0, 0, 0))
    alpha = Image.new("L", (W * SS, H * SS), 0)
    d_rgb = ImageDraw.Draw(layer)
    d_a = ImageDraw.Draw(alpha)
    for x0, x1, phase in ((34, 262, 0.6), (480, 708, 2.2)):
        smooth = sine_points(x0, x1, 300, 30, 1.5, phase, SS)
        d_rgb.line(smooth, fill=CAPTION, width=int(1.2 * SS), joint="curve")
        d_a.line(smooth, fill=60, width=int(1.2 * SS), joint="curve")
        stairs = stair_points(x0, x1, 19, 300, 30, 1.5, phase, SS)
        d_rgb.line(stairs, fill=HOVER, width=2 * SS)
        d_a.line(stairs, fill=95, width=2 * SS)
        # Sample dots at each hold.
        for i in range(19):
            px, py = stairs[2 * i]
            r = 2.2 * SS
            d_rgb.ellipse((px - r, py - r, px + r, py + r), fill=HOVER)
            d_a.ellipse((px - r, py - r, px + r, py + r), fill=105)
    layer = layer.resize((W, H), Image.LANCZOS)
    alpha = alpha.resize((W, H), Image.LANCZOS)
    fade = horizontal_fade(W, H, 70, 672, 20, 722)
    centre_gap = ImageChops.invert(horizontal_fade(W, H, 296, 446, 236, 506))
    alpha = ImageChops.multiply(alpha, ImageChops.multiply(fade, centre_gap))
    img = Image.composite(layer, img, alpha)

    # Scale ticks just outside the dial's arc, at eleven even steps of its travel.
    ticks = Image.new("L", (W * SS, H * SS), 0)
    dt = ImageDraw.Draw(ticks)
    for i in range(11):
        a = DIAL_START + (DIAL_END - DIAL_START) * i / 10
        long_tick = i in (0, 5, 10)
        r0, r1 = 70, (77 if long_tick else 74)
        p0 = ((DIAL_CX + r0 * math.sin(a)) * SS, (DIAL_CY - r0 * math.cos(a)) * SS)
        p1 = ((DIAL_CX + r1 * math.sin(a)) * SS, (DIAL_CY - r1 * math.cos(a)) * SS)
        dt.line([p0, p1], fill=255 if long_tick else 170, width=int(1.6 * SS))
    ticks = ticks.resize((W, H), Image.LANCZOS)
    img = blend_colour(img, (0x6A, 0x61, 0x55), ticks)

    # Thin ring that frames the well, open at the bottom like the dial so
    # the caption below it sits in the gap.
    ring = Image.new("L", (W * SS, H * SS), 0)
    box = ((DIAL_CX - 86) * SS, (DIAL_CY - 86) * SS, (DIAL_CX + 86) * SS, (DIAL_CY + 86) * SS)
    # PIL measures arcs clockwise from three o'clock.
    ImageDraw.Draw(ring).arc(box, math.degrees(DIAL_START) - 90, math.degrees(DIAL_END) - 90,
                             fill=120, width=SS)
    img = blend_colour(img, TRACK, ring.resize((W, H), Image.LANCZOS))

    # Soft vignette towards the edges.
    vig = radial_mask(W, H, W / 2, H * 0.45, 250, 520, 255)
    img = blend_colour(img, (0x12, 0x10, 0x0E), ImageChops.invert(vig).point(lambda v: v * 0.55))

    img = add_grain(img, 2.0, 4417)
    return img


def ad_background():
    W, H = 522, 443
    header_h = 116
    img = Image.new("RGB", (W, H))
    img.paste(vertical_gradient(W, header_h, [(0.0, (0x2C, 0x28, 0x22)), (1.0, (0x22, 0x1F, 0x1B))]),
              (0, 0))
    img.paste(vertical_gradient(W, H - header_h, [(0.0, (0xF1, 0xEA, 0xDF)), (1.0, (0xE6, 0xDC, 0xCE))]),
              (0, header_h))

    big = Image.new("L", (W * SS, H * SS), 0)
    d = ImageDraw.Draw(big)
    # Halftone dots in the header's right end, answering the badge on the left.
    for j in range(10):
        for i in range(14):
            x = 392 + i * 9 + (4.5 if j % 2 else 0)
            y = 12 + j * 9
            k = max(0.0, (x - 392) / 126) * (1 - j / 12)
            r = 3.2 * k
            if r > 0.4 and x < W - 10:
                d.ellipse(((x - r) * SS, (y - r) * SS, (x + r) * SS, (y + r) * SS), fill=255)
    dots = big.resize((W, H), Image.LANCZOS)
    img = blend_colour(img, (0x3B, 0x36, 0x2F), dots)

    # Accent rule under the header.
    img.paste(Image.new("RGB", (W, 3), ACCENT), (0, header_h))

    # A quiet stepped wave across the lower body, behind the ad picture.
    wave = Image.new("L", (W * SS, H * SS), 0)
    dw = ImageDraw.Draw(wave)
    dw.line(stair_points(24, W - 24, 23, 300, 46, 1.25, 0.9, SS), fill=255, width=3 * SS)
    wave = wave.resize((W, H), Image.LANCZOS).point(lambda v: v * 0.5)
    img = blend_colour(img, (0xD2, 0xC5, 0xB2), wave)

    # Rounded card corners, with a hairline edge so the card holds against
    # a dark backdrop.
    mask = Image.new("L", (W * SS, H * SS), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, W * SS - 1, H * SS - 1), radius=14 * SS, fill=255)
    edge = Image.new("L", (W * SS, H * SS), 0)
    ImageDraw.Draw(edge).rounded_rectangle((0, 0, W * SS - 1, H * SS - 1), radius=14 * SS,
                                           outline=255, width=SS)
    img = blend_colour(img, (0x14, 0x12, 0x10), edge.resize((W, H), Image.LANCZOS).point(lambda v: v * 0.6))
    img.putalpha(mask.resize((W, H), Image.LANCZOS))
    return img


def save(img, name):
    # No metadata chunks (time, software): the bytes depend only on pixels.
    img.save(os.path.join(RES, name), format="PNG", optimize=True)


def main():
    save(static_background(), "static_background.png")
    save(ad_background(), "ad_background.png")


if __name__ == "__main__":
    main()
