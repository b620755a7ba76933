#!/usr/bin/python3
"""Checks the files in resources/ against what the editor expects of them.

- fonts: static TrueType (glyf) outlines of the right family and weight;
- PNGs: decode at their exact pixel size;
- SVGs: well-formed, width/height/viewBox equal to the nominal size, an
  invisible full-size frame as first shape, only elements JUCE's SVG reader
  handles, no lettering left as <text>, and every shape (stroke included)
  inside the frame, so the drawable's bounds are exactly the nominal size;
- EULA.txt: UTF-8 with line feeds only.

Exits non-zero and names the problems when anything is off.
Run with Debian's python3 (needs python3-fonttools and python3-pil).
"""

import math
import os
import re
import sys
import xml.etree.ElementTree as ET

from fontTools.ttLib import TTFont
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))
NS = "{http://www.w3.org/2000/svg}"

FONTS = {
    "Fredoka.ttf": ("Fredoka", 400),
    "SofiaSans-Light.ttf": ("Sofia Sans", 300),
    "SofiaSans-Regular.ttf": ("Sofia Sans", 400),
    "SofiaSans-Bold.ttf": ("Sofia Sans", 700),
}
PNGS = {"ad_background.png": (522, 443), "static_background.png": (742, 446)}
SVGS = {
    "ad_new_icon.svg": (71, 71),
    "large_logo_name.svg": (135, 30),
    "small_logo_name.svg": (56, 13),
    "small_logo_name_hover.svg": (56, 13),
    "plugin_logo.svg": (66, 9),
    "splash_vonta_bg.svg": (743, 446),
    "faded_rectangle.svg": (742, 107),
}
ALLOWED = {"svg", "g", "defs", "path", "rect", "circle", "ellipse",
           "linearGradient", "radialGradient", "stop"}
SHAPES = {"path", "rect", "circle", "ellipse"}

problems = []


def fail(msg):
    problems.append(msg)


# --- geometry ---------------------------------------------------------------

def mat_mul(a, b):
    # (a, b, c, d, e, f) as in SVG: x' = a x + c y + e, y' = b x + d y + f
    return (a[0] * b[0] + a[2] * b[1], a[1] * b[0] + a[3] * b[1],
            a[0] * b[2] + a[2] * b[3], a[1] * b[2] + a[3] * b[3],
            a[0] * b[4] + a[2] * b[5] + a[4], a[1] * b[4] + a[3] * b[5] + a[5])


IDENTITY = (1, 0, 0, 1, 0, 0)


def parse_transform(text):
    m = IDENTITY
    for name, args in re.findall(r"(\w+)\s*\(([^)]*)\)", text or ""):
        v = [float(x) for x in re.split(r"[\s,]+", args.strip()) if x]
        if name == "translate":
            t = (1, 0, 0, 1, v[0], v[1] if len(v) > 1 else 0)
        elif name == "scale":
            t = (v[0], 0, 0, v[1] if len(v) > 1 else v[0], 0, 0)
        elif name == "rotate":
            a = math.radians(v[0])
            r = (math.cos(a), math.sin(a), -math.sin(a), math.cos(a), 0, 0)
            if len(v) == 3:
                t = mat_mul(mat_mul((1, 0, 0, 1, v[1], v[2]), r), (1, 0, 0, 1, -v[1], -v[2]))
            else:
                t = r
        elif name == "matrix":
            t = tuple(v)
        else:
            raise ValueError("unsupported transform " + name)
        m = mat_mul(m, t)
    return m


def apply(m, p):
    return (m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5])


def bezier_points(p0, ctrl, p1):
    """Points that bound a quadratic/cubic: ends plus the curve's extrema."""
    pts = [p0, p1]
    if len(ctrl) == 1:
        c = ctrl[0]
        for k in (0, 1):
            den = p0[k] - 2 * c[k] + p1[k]
            if den:
                t = (p0[k] - c[k]) / den
                if 0 < t < 1:
                    pts.append(tuple((1 - t) ** 2 * p0[j] + 2 * (1 - t) * t * c[j] + t * t * p1[j]
                                     for j in (0, 1)))
    else:
        c1, c2 = ctrl
        for k in (0, 1):
            a = -p0[k] + 3 * c1[k] - 3 * c2[k] + p1[k]
            b = 2 * (p0[k] - 2 * c1[k] + c2[k])
            cc = c1[k] - p0[k]
            roots = []
            if abs(a) < 1e-12:
                if b:
                    roots.append(-cc / b)
            else:
                disc = b * b - 4 * a * cc
                if disc >= 0:
                    s = math.sqrt(disc)
                    roots += [(-b + s) / (2 * a), (-b - s) / (2 * a)]
            for t in roots:
                if 0 < t < 1:
                    u = 1 - t
                    pts.append(tuple(u ** 3 * p0[j] + 3 * u * u * t * c1[j] + 3 * u * t * t * c2[j]
                                     + t ** 3 * p1[j] for j in (0, 1)))
    return pts


def path_points(d):
    """Points bounding the path; arcs are bounded by their whole circle."""
    toks = re.findall(r"[A-Za-z]|-?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?", d)
    i, cmd = 0, None
    cur = start = (0.0, 0.0)
    pts = []

    def nums(n):
        nonlocal i
        v = [float(t) for t in toks[i:i + n]]
        i += n
        return v

    while i < len(toks):
        if toks[i].isalpha():
            cmd = toks[i]
            i += 1
            if cmd in "Zz":
                cur = start
                continue
        rel = cmd.islower()
        c = cmd.upper()
        ox, oy = cur if rel else (0.0, 0.0)
        if c == "M":
            x, y = nums(2)
            cur = start = (ox + x, oy + y)
            pts.append(cur)
            cmd = "l" if rel else "L"
        elif c == "L":
            x, y = nums(2)
            cur = (ox + x, oy + y)
            pts.append(cur)
        elif c == "H":
            (x,) = nums(1)
            cur = ((cur[0] if rel else 0) + x, cur[1])
            pts.append(cur)
        elif c == "V":
            (y,) = nums(1)
            cur = (cur[0], (cur[1] if rel else 0) + y)
            pts.append(cur)
        elif c == "Q":
            x1, y1, x, y = nums(4)
            end = (ox + x, oy + y)
            pts += bezier_points(cur, [(ox + x1, oy + y1)], end)
            cur = end
        elif c == "C":
            x1, y1, x2, y2, x, y = nums(6)
            end = (ox + x, oy + y)
            pts += bezier_points(cur, [(ox + x1, oy + y1), (ox + x2, oy + y2)], end)
            cur = end
        elif c == "A":
            rx, ry, _rot, _large, _sweep, x, y = nums(7)
            end = (ox + x, oy + y)
            mx, my = (cur[0] + end[0]) / 2, (cur[1] + end[1]) / 2
            r = max(abs(rx), abs(ry), math.dist(cur, end) / 2)
            pts += [cur, end, (mx - r, my - r), (mx + r, my + r)]
            cur = end
        else:
            raise ValueError("unsupported path command " + cmd)
    return pts


def shape_points(el):
    tag = el.tag.replace(NS, "")
    f = lambda k, dflt=0.0: float(el.get(k, dflt))
    if tag == "path":
        return path_points(el.get("d", ""))
    if tag == "rect":
        x, y, w, h = f("x"), f("y"), f("width"), f("height")
        return [(x, y), (x + w, y), (x, y + h), (x + w, y + h)]
    if tag == "circle":
        cx, cy, r = f("cx"), f("cy"), f("r")
        return [(cx - r, cy - r), (cx + r, cy + r), (cx - r, cy + r), (cx + r, cy - r)]
    if tag == "ellipse":
        cx, cy, rx, ry = f("cx"), f("cy"), f("rx"), f("ry")
        return [(cx - rx, cy - ry), (cx + rx, cy + ry), (cx - rx, cy + ry), (cx + rx, cy - ry)]
    return []


def svg_bounds(el, m, acc):
    m = mat_mul(m, parse_transform(el.get("transform")))
    tag = el.tag.replace(NS, "")
    if tag in SHAPES:
        pts = [apply(m, p) for p in shape_points(el)]
        stroke = el.get("stroke")
        half = float(el.get("stroke-width", 1)) / 2 if stroke and stroke != "none" else 0.0
        scale = math.sqrt(abs(m[0] * m[3] - m[1] * m[2]))
        for x, y in pts:
            acc[0] = min(acc[0], x - half * scale)
            acc[1] = min(acc[1], y - half * scale)
            acc[2] = max(acc[2], x + half * scale)
            acc[3] = max(acc[3], y + half * scale)
    if tag != "defs":
        for child in el:
            svg_bounds(child, m, acc)


# --- checks -----------------------------------------------------------------

def check_fonts():
    for name, (family, weight) in FONTS.items():
        f = TTFont(os.path.join(RES, name))
        if "glyf" not in f:
            fail(f"{name}: no TrueType outlines")
        if "fvar" in f:
            fail(f"{name}: variable font")
        if f["OS/2"].usWeightClass != weight:
            fail(f"{name}: weight {f['OS/2'].usWeightClass}, expected {weight}")
        fam = f["name"].getDebugName(16) or f["name"].getDebugName(1)
        if fam != family:
            fail(f"{name}: family {fam!r}, expected {family!r}")
        cmap = f.getBestCmap()
        missing = [c for c in "Vonta Zira 0123456789 Hz ms %" if ord(c) not in cmap]
        if missing:
            fail(f"{name}: missing glyphs for {missing}")


def check_pngs():
    for name, size in PNGS.items():
        with Image.open(os.path.join(RES, name)) as im:
            im.load()
            if im.format != "PNG" or im.size != size:
                fail(f"{name}: {im.format} {im.size}, expected PNG {size}")


def check_svgs():
    for name, (w, h) in SVGS.items():
        path = os.path.join(RES, name)
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError as e:
            fail(f"{name}: not well-formed XML ({e})")
            continue
        if root.tag != NS + "svg":
            fail(f"{name}: root is {root.tag}")
        if root.get("width") != str(w) or root.get("height") != str(h):
            fail(f"{name}: width/height {root.get('width')}x{root.get('height')}, expected {w}x{h}")
        if root.get("viewBox") != f"0 0 {w} {h}":
            fail(f"{name}: viewBox {root.get('viewBox')!r}")
        for el in root.iter():
            tag = el.tag.replace(NS, "")
            if tag not in ALLOWED:
                fail(f"{name}: element <{tag}> is outside the supported set")
            for attr in ("class", "style", "filter", "mask", "clip-path"):
                if el.get(attr) is not None:
                    fail(f"{name}: attribute {attr} on <{tag}>")
        shapes = [el for el in root if el.tag.replace(NS, "") in SHAPES]
        first = shapes[0] if shapes else None
        if (first is None or first.tag != NS + "rect"
                or (first.get("x", "0"), first.get("y", "0"), first.get("width"), first.get("height"))
                != ("0", "0", str(w), str(h))
                or first.get("fill-opacity") != "0"):
            fail(f"{name}: first shape is not the invisible {w}x{h} frame")
        acc = [math.inf, math.inf, -math.inf, -math.inf]
        svg_bounds(root, IDENTITY, acc)
        eps = 1e-6
        if acc[0] < -eps or acc[1] < -eps or acc[2] > w + eps or acc[3] > h + eps:
            fail(f"{name}: shapes reach outside the frame: {[round(v, 3) for v in acc]}")


def check_text():
    data = open(os.path.join(RES, "EULA.txt"), "rb").read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        fail(f"EULA.txt: not UTF-8 ({e})")
        return
    if "\r" in text or data.startswith(b"\xef\xbb\xbf"):
        fail("EULA.txt: carriage returns or a byte-order mark")
    for needed in ("Vonta Zira", "Quenlarde DSP"):
        if needed not in text:
            fail(f"EULA.txt: does not name {needed}")


def main():
    check_fonts()
    check_pngs()
    check_svgs()
    check_text()
    names = list(FONTS) + list(PNGS) + list(SVGS) + ["EULA.txt"]
    for n in names:
        print(f"{os.path.getsize(os.path.join(RES, n)):>8}  {n}")
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    print(f"{len(names)} resources ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
