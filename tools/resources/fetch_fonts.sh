#!/usr/bin/env bash
# Fetches the open-licence (SIL OFL 1.1) fonts that the editor embeds and
# writes them, with their licences, into resources/.
#
# This is a record of how the committed font files were made; the build never
# runs it. Re-running it with the pinned versions below gives the same bytes.
#
#   Fredoka.ttf            Fredoka 400 (static TrueType, as shipped)
#   SofiaSans-Light.ttf    Sofia Sans 300  \
#   SofiaSans-Regular.ttf  Sofia Sans 400   > WOFF2 -> TrueType, Latin and
#   SofiaSans-Bold.ttf     Sofia Sans 700  /  Latin Extended subsets merged
#
# Needs: npm, and Debian's python3-fonttools and python3-brotli
# (apt-get install -y python3-fonttools python3-brotli).
set -euo pipefail

FREDOKA_PKG="@expo-google-fonts/fredoka@0.4.1"
SOFIA_PKG="@fontsource/sofia-sans@5.3.0"

here="$(cd "$(dirname "$0")" && pwd)"
out="$(cd "$here/../../resources" && pwd)"
PY=/usr/bin/python3   # Debian's interpreter, where the fontTools package lives

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

npm pack --silent "$FREDOKA_PKG" "$SOFIA_PKG" >/dev/null
mkdir fredoka sofia
tar xzf expo-google-fonts-fredoka-*.tgz -C fredoka
tar xzf fontsource-sofia-sans-*.tgz -C sofia

# JUCE 7 cannot select instances of a variable font, so only static weights
# are used. The Fredoka package already ships a static TrueType file.
cp fredoka/package/400Regular/Fredoka_400Regular.ttf "$out/Fredoka.ttf"
cp fredoka/package/LICENSE_FONT "$out/OFL-Fredoka.txt"
cp sofia/package/LICENSE "$out/OFL-SofiaSans.txt"

# Sofia Sans comes as per-script WOFF2 subsets of static instances. Unpack the
# Latin and Latin Extended subsets of each weight and merge them into one
# TrueType (glyf) font, so that accented names in ad copy still render.
"$PY" - "$work/sofia/package/files" "$out" <<'PYEOF'
import os, sys
from fontTools.ttLib import TTFont
from fontTools.merge import Merger

src, out = sys.argv[1], sys.argv[2]
for weight, style in ((300, "Light"), (400, "Regular"), (700, "Bold")):
    parts = []
    for subset in ("latin", "latin-ext"):
        font = TTFont(os.path.join(src, f"sofia-sans-{subset}-{weight}-normal.woff2"),
                      recalcTimestamp=False)
        font.flavor = None
        path = os.path.join(os.path.dirname(src), f"{subset}-{weight}.ttf")
        font.save(path)
        parts.append(path)
    merged = Merger().merge(parts)
    # The merger stamps the current time; keep the source dates so that a
    # re-run reproduces the committed bytes.
    first = TTFont(parts[0])
    merged["head"].created = first["head"].created
    merged["head"].modified = first["head"].modified
    merged.recalcTimestamp = False
    target = os.path.join(out, f"SofiaSans-{style}.ttf")
    merged.save(target)
    check = TTFont(target)
    assert "glyf" in check and "fvar" not in check, target
    assert check["OS/2"].usWeightClass == weight, target
PYEOF

for f in Fredoka SofiaSans-Light SofiaSans-Regular SofiaSans-Bold; do
  "$PY" -c "import sys; from fontTools.ttLib import TTFont; f=TTFont(sys.argv[1]); print(sys.argv[1].rsplit('/',1)[-1], f['name'].getDebugName(1), f['name'].getDebugName(5), f['OS/2'].usWeightClass, 'glyf' in f, 'fvar' in f)" "$out/$f.ttf"
done
