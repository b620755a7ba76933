#!/usr/bin/python3
"""Draws the editor's vector art into resources/.

Writes large_logo_name.svg, small_logo_name.svg, small_logo_name_hover.svg,
plugin_logo.svg, ad_new_icon.svg, faded_rectangle.svg and splash_vonta_bg.svg.

Lettering is converted to outlines from the embedded fonts (resources/*.ttf),
because JUCE's SVG reader would set <text> in whatever system font it finds.
Only the SVG subset that JUCE's reader understands is used: rect, circle,
path, g, linear/radial gradients, fill/stroke with their opacities and
transforms. Every file starts with an invisible rectangle covering the whole
view box, so that the drawable's bounds (the union of its shapes) come out as
exactly the nominal size; nothing else reaches outside that box.

Run with Debian's python3 (needs python3-fonttools). Output is deterministic.
"""

import math
import os
import random

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))

# Palette of the editor.
BG_DEEP = "#1A1815"
BG_DARK = "#1F1C18"
BG_MID = "#2A2621"
TRACK = "#39352E"
CREAM = "#EADFD2"
CAPTION = "#CEC5B6"
HOVER = "#F8CA96"
ACCENT = "#F2B708"


def num(v):
    """Compact number text: at most two decimals, no trailing zeros."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def inset(box, by=0.01):
    """Box shrunk so that coordinates rounded to two decimals stay inside."""
    x, y, w, h = box
    return (x + by, y + by, w - 2 * by, h - 2 * by)


class Lettering:
    """Text set in one of the embedded fonts, as outline path data."""

    def __init__(self, font_file):
        self.font = TTFont(os.path.join(RES, font_file))
        self.glyphs = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()

    def _layout(self, text, tracking):
        x = 0.0
        placed = []
        for ch in text:
            name = self.cmap[ord(ch)]
            placed.append((name, x))
            x += self.glyphs[name].width + tracking
        return placed

    def ink_bounds(self, text, tracking=0.0):
        pen = BoundsPen(self.glyphs)
        for name, x in self._layout(text, tracking):
            self.glyphs[name].draw(TransformPen(pen, (1, 0, 0, 1, x, 0)))
        return pen.bounds

    def fitted(self, text, box, tracking=0.0, align="centre"):
        """Path data of the text scaled so that its ink fits the box
        (x, y, w, h), centred in it (or left-aligned), flipped to SVG's
        downward y axis. Returns (path data, ink box actually used)."""
        bx, by, bw, bh = inset(box)
        x0, y0, x1, y1 = self.ink_bounds(text, tracking)
        scale = min(bw / (x1 - x0), bh / (y1 - y0))
        iw, ih = (x1 - x0) * scale, (y1 - y0) * scale
        ox = bx + ((bw - iw) / 2 if align == "centre" else 0) - x0 * scale
        oy = by + (bh - ih) / 2 + y1 * scale  # baseline, y flips below
        parts = []
        for name, x in self._layout(text, tracking):
            pen = SVGPathPen(self.glyphs, ntos=num)
            self.glyphs[name].draw(
                TransformPen(pen, (scale, 0, 0, -scale, ox + x * scale, oy)))
            parts.append(pen.getCommands())
        used = (ox + x0 * scale, oy - y1 * scale, iw, ih)
        return "".join(parts), used

    def fitted_words(self, words, box, tracking=0.0):
        """Like fitted(), but returns one path per word so each can have its
        own colour. words is a list of strings joined with single spaces."""
        text = " ".join(words)
        bx, by, bw, bh = inset(box)
        x0, y0, x1, y1 = self.ink_bounds(text, tracking)
        scale = min(bw / (x1 - x0), bh / (y1 - y0))
        iw, ih = (x1 - x0) * scale, (y1 - y0) * scale
        ox = bx + (bw - iw) / 2 - x0 * scale
        oy = by + (bh - ih) / 2 + y1 * scale
        layout = self._layout(text, tracking)
        out, i = [], 0
        for word in words:
            pen = SVGPathPen(self.glyphs, ntos=num)
            for name, x in layout[i:i + len(word)]:
                self.glyphs[name].draw(
                    TransformPen(pen, (scale, 0, 0, -scale, ox + x * scale, oy)))
            out.append(pen.getCommands())
            i += len(word) + 1
        return out, (ox + x0 * scale, oy - y1 * scale, iw, ih)


def document(w, h, body):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" version="1.1" '
        f'width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
        f'<rect x="0" y="0" width="{w}" height="{h}" fill="#000000" fill-opacity="0"/>\n'
        + body + "</svg>\n")


def write(name, text):
    with open(os.path.join(RES, name), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def staircase(x0, x1, step, mid, amp, cycles, phase=0.0):
    """Sample-and-hold picture of a sine: the product's sound in one line."""
    pts = []
    n = max(1, int(round((x1 - x0) / step)))
    step = (x1 - x0) / n
    for i in range(n):
        t = (i + 0.5) / n
        y = mid - amp * math.sin(2 * math.pi * cycles * t + phase)
        xa, xb = x0 + i * step, x0 + (i + 1) * step
        if not pts:
            pts.append(f"M{num(xa)} {num(y)}")
        else:
            pts.append(f"V{num(y)}")
        pts.append(f"H{num(xb)}")
    return "".join(pts)


def sine_path(x0, x1, mid, amp, cycles, phase=0.0, segments=120):
    pts = []
    for i in range(segments + 1):
        t = i / segments
        x = x0 + (x1 - x0) * t
        y = mid - amp * math.sin(2 * math.pi * cycles * t + phase)
        pts.append(("M" if i == 0 else "L") + f"{num(x)} {num(y)}")
    return "".join(pts)


# ---------------------------------------------------------------------------
# Logos

def logo_with_wave(fredoka, w, h, word_fills, wave_colour, wave_width, text_h, steps):
    """Name across the full width, a stepped wave underneath."""
    words, ink = fredoka.fitted_words(["Vonta", "Zira"], (0.5, 0, w - 1, text_h),
                                      tracking=12)
    body = ""
    for d, fill in zip(words, word_fills):
        body += f'<path fill="{fill}" d="{d}"/>\n'
    margin = wave_width / 2 + 0.25
    top = ink[1] + ink[3] + 2.5
    mid = (top + h - margin) / 2
    amp = (h - margin - top) / 2
    wave = staircase(ink[0] + margin, ink[0] + ink[2] - margin,
                     ink[2] / steps, mid, amp, 1.0, 0.3)
    body += (f'<path fill="none" stroke="{wave_colour}" stroke-width="{num(wave_width)}" '
             f'stroke-linejoin="round" stroke-linecap="round" d="{wave}"/>\n')
    return document(w, h, body)


def small_logo(fredoka, fill):
    """Name only: at 13 units a wave would read as a smudge. A hairline
    stroke in the fill colour thickens the letters for the small size."""
    d, _ = fredoka.fitted("Vonta Zira", (0.3, 0.3, 55.4, 12.4), tracking=12)
    body = (f'<path fill="{fill}" stroke="{fill}" stroke-width="0.4" '
            f'stroke-linejoin="round" d="{d}"/>\n')
    return document(56, 13, body)


def plugin_logo(fredoka):
    # Fills the 66 x 9 box exactly: letter height 9, tracking opens the width.
    lo, hi = 0.0, 400.0
    for _ in range(40):
        mid = (lo + hi) / 2
        x0, y0, x1, y1 = fredoka.ink_bounds("Vonta Zira", mid)
        if (x1 - x0) / (y1 - y0) * 9 < 66:
            lo = mid
        else:
            hi = mid
    words, _ = fredoka.fitted_words(["Vonta", "Zira"], (0, 0, 66, 9), tracking=lo)
    body = (f'<path fill="{CREAM}" d="{words[0]}"/>\n'
            f'<path fill="{HOVER}" d="{words[1]}"/>\n')
    return document(66, 9, body)


# ---------------------------------------------------------------------------
# "NEW" badge

def new_badge(fredoka):
    cx = cy = 35.5
    points = 18
    outer, inner = 34.6, 30.2
    star = []
    for i in range(points * 2):
        a = math.pi * i / points - math.pi / 2
        r = outer if i % 2 == 0 else inner
        star.append(("M" if i == 0 else "L") + f"{num(cx + r * math.cos(a))} {num(cy + r * math.sin(a))}")
    star = "".join(star) + "Z"
    text, _ = fredoka.fitted("NEW", (14, 26.5, 43, 18), tracking=30)
    body = (
        '<defs>\n'
        '<radialGradient id="badgeFill" cx="29" cy="26" r="40" gradientUnits="userSpaceOnUse">\n'
        '<stop offset="0" stop-color="#FFD54A"/>\n'
        f'<stop offset="0.7" stop-color="{ACCENT}"/>\n'
        '<stop offset="1" stop-color="#D99A05"/>\n'
        '</radialGradient>\n'
        '</defs>\n'
        f'<path fill="url(#badgeFill)" d="{star}"/>\n'
        f'<circle cx="{num(cx)}" cy="{num(cy)}" r="25.5" fill="none" stroke="{BG_DARK}" '
        'stroke-opacity="0.35" stroke-width="1.2"/>\n'
        f'<g transform="rotate(-12 {num(cx)} {num(cy)})">\n'
        f'<path fill="{BG_DARK}" d="{text}"/>\n'
        '</g>\n')
    return document(71, 71, body)


# ---------------------------------------------------------------------------
# Fade over the top of the main screen (colours and stops are fixed)

def faded_rectangle():
    body = (
        '<defs>\n'
        '<linearGradient id="fade" x1="0" y1="0" x2="0" y2="107" gradientUnits="userSpaceOnUse">\n'
        '<stop offset="0" stop-color="#1F1F1F" stop-opacity="1"/>\n'
        '<stop offset="0.25" stop-color="#1F1F1F" stop-opacity="1"/>\n'
        '<stop offset="1" stop-color="#201E21" stop-opacity="0"/>\n'
        '</linearGradient>\n'
        '</defs>\n'
        '<rect x="0" y="0" width="742" height="107" fill="url(#fade)"/>\n')
    return document(742, 107, body)


# ---------------------------------------------------------------------------
# Splash backdrop

def circle_sub(cx, cy, r):
    return (f"M{num(cx - r)} {num(cy)}a{num(r)} {num(r)} 0 1 0 {num(2 * r)} 0"
            f"a{num(r)} {num(r)} 0 1 0 {num(-2 * r)} 0z")


def splash(fredoka, sofia):
    W, H = 743, 446
    # The editor draws this art 16 units left and 5 units up on a white
    # ground, so its last 15 columns and 5 rows of the window stay white.
    # A white margin of the same width all round makes that look deliberate.
    cx0, cy0, cw, ch = 31, 20, 712, 416
    ccx, ccy = cx0 + cw / 2, cy0 + ch / 2
    rnd = random.Random(1709)

    body = (
        '<defs>\n'
        f'<linearGradient id="card" x1="0" y1="{cy0}" x2="0" y2="{cy0 + ch}" gradientUnits="userSpaceOnUse">\n'
        f'<stop offset="0" stop-color="{BG_MID}"/>\n'
        f'<stop offset="1" stop-color="{BG_DEEP}"/>\n'
        '</linearGradient>\n'
        f'<radialGradient id="glow" cx="{num(ccx)}" cy="{num(ccy - 30)}" r="330" gradientUnits="userSpaceOnUse">\n'
        f'<stop offset="0" stop-color="{HOVER}" stop-opacity="0.16"/>\n'
        f'<stop offset="0.55" stop-color="{HOVER}" stop-opacity="0.04"/>\n'
        f'<stop offset="1" stop-color="{HOVER}" stop-opacity="0"/>\n'
        '</radialGradient>\n'
        f'<linearGradient id="bars" x1="0" y1="250" x2="0" y2="{cy0 + ch}" gradientUnits="userSpaceOnUse">\n'
        f'<stop offset="0" stop-color="{ACCENT}" stop-opacity="0.22"/>\n'
        f'<stop offset="1" stop-color="{ACCENT}" stop-opacity="0"/>\n'
        '</linearGradient>\n'
        '</defs>\n'
        f'<rect x="0" y="0" width="{W}" height="{H}" fill="#FFFFFF"/>\n'
        f'<rect x="{cx0}" y="{cy0}" width="{cw}" height="{ch}" rx="14" ry="14" fill="url(#card)"/>\n'
        f'<rect x="{cx0}" y="{cy0}" width="{cw}" height="{ch}" rx="14" ry="14" fill="url(#glow)"/>\n')

    # Halftone field: dots grow towards the top corners and the bottom edge,
    # like a coarse print; grouped by tone so the reader gets a few big paths.
    tones = {0: [], 1: [], 2: []}
    pitch = 9.0
    cols = int((cw - 28) // pitch)
    rows = int((ch - 28) // pitch)
    gx0 = ccx - (cols - 1) * pitch / 2
    gy0 = ccy - (rows - 1) * pitch / 2
    for j in range(rows):
        for i in range(cols):
            x = gx0 + i * pitch + (pitch / 2 if j % 2 else 0)
            y = gy0 + j * pitch
            if x > cx0 + cw - 12:
                continue
            u = (x - ccx) / (cw / 2)
            v = (y - ccy) / (ch / 2)
            corner = max(0.0, abs(u) * 0.9 + (-v) * 0.55 - 0.45)
            floor = max(0.0, v - 0.35) * 1.1
            k = min(1.0, corner + floor)
            k *= 0.85 + 0.15 * rnd.random()
            r = 3.6 * k
            if r < 0.45:
                continue
            tone = 0 if k < 0.4 else (1 if k < 0.7 else 2)
            tones[tone].append(circle_sub(x, y, r))
    for tone, colour, opacity in ((0, TRACK, 0.7), (1, "#433E36", 0.9), (2, "#514A3F", 0.95)):
        if tones[tone]:
            body += f'<path fill="{colour}" fill-opacity="{opacity}" d="{"".join(tones[tone])}"/>\n'

    # Concentric rings behind the name.
    for r, op in ((96, 0.5), (124, 0.35), (152, 0.2)):
        body += (f'<circle cx="{num(ccx)}" cy="{num(ccy - 34)}" r="{r}" fill="none" '
                 f'stroke="{TRACK}" stroke-opacity="{op}" stroke-width="1.5"/>\n')

    # Sample-and-hold bars with the smooth wave they stand for.
    x_a, x_b = cx0 + 24, cx0 + cw - 24
    n = 64
    step = (x_b - x_a) / n
    bars = []
    mid, amp = 352.0, 34.0

    def wave(t):
        return mid - amp * (0.75 * math.sin(2 * math.pi * 2.0 * t + 0.4)
                            + 0.25 * math.sin(2 * math.pi * 5.0 * t))

    for i in range(n):
        t = (i + 0.5) / n
        y = wave(t)
        bars.append(f"M{num(x_a + i * step + 0.8)} {num(y)}H{num(x_a + (i + 1) * step - 0.8)}"
                    f"V{num(cy0 + ch - 14)}H{num(x_a + i * step + 0.8)}Z")
    body += f'<path fill="url(#bars)" d="{"".join(bars)}"/>\n'
    smooth = "".join(("M" if i == 0 else "L") + f"{num(x_a + (x_b - x_a) * i / 240)} {num(wave(i / 240))}"
                     for i in range(241))
    body += (f'<path fill="none" stroke="{CAPTION}" stroke-opacity="0.3" stroke-width="1.2" '
             f'd="{smooth}"/>\n')
    steps = []
    for i in range(n):
        y = wave((i + 0.5) / n)
        steps.append((f"M{num(x_a)} {num(y)}" if i == 0 else f"V{num(y)}") + f"H{num(x_a + (i + 1) * step)}")
    body += (f'<path fill="none" stroke="{HOVER}" stroke-opacity="0.75" stroke-width="2" '
             f'stroke-linejoin="round" stroke-linecap="round" d="{"".join(steps)}"/>\n')

    # Name and maker.
    words, ink = fredoka.fitted_words(["Vonta", "Zira"], (ccx - 190, 128, 380, 70), tracking=12)
    body += (f'<path fill="#000000" fill-opacity="0.35" transform="translate(0 3)" d="{words[0]}{words[1]}"/>\n'
             f'<path fill="{CREAM}" d="{words[0]}"/>\n'
             f'<path fill="{HOVER}" d="{words[1]}"/>\n')
    rule_y = ink[1] + ink[3] + 18
    body += (f'<rect x="{num(ccx - 22)}" y="{num(rule_y)}" width="44" height="3" rx="1.5" ry="1.5" '
             f'fill="{ACCENT}"/>\n')
    maker, _ = sofia.fitted("QUENLARDE DSP", (ccx - 80, rule_y + 15, 160, 11), tracking=180)
    body += f'<path fill="{CAPTION}" d="{maker}"/>\n'
    return document(W, H, body)


def main():
    fredoka = Lettering("Fredoka.ttf")
    sofia = Lettering("SofiaSans-Regular.ttf")
    write("large_logo_name.svg",
          logo_with_wave(fredoka, 135, 30, [CREAM, HOVER], ACCENT, 2.0, 19, 11))
    write("small_logo_name.svg", small_logo(fredoka, CAPTION))
    write("small_logo_name_hover.svg", small_logo(fredoka, HOVER))
    write("plugin_logo.svg", plugin_logo(fredoka))
    write("ad_new_icon.svg", new_badge(fredoka))
    write("faded_rectangle.svg", faded_rectangle())
    write("splash_vonta_bg.svg", splash(fredoka, sofia))


if __name__ == "__main__":
    main()
