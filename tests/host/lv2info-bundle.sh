#!/usr/bin/env bash
# lilv finds the plug-in by its URI once the bundle is installed in the user's
# LV2 folder, and the bundle describes the Rate parameter.
#   lv2info-bundle.sh BUNDLE URI
set -euo pipefail
bundle=$1
uri=$2

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.lv2"
ln -s "$(cd "$bundle" && pwd)" "$home/.lv2/$(basename "$bundle")"
export HOME="$home" LV2_PATH="$home/.lv2"

fail() { echo "FAILED: $*" >&2; exit 1; }

info=$(lv2info "$uri") || fail "lv2info does not find $uri"
echo "$info"
expect() { grep -qE "$1" <<<"$info" || fail "lv2info shows no line matching: $1"; }
expect "^$uri\$"
expect "Name: +Vonta Zira\$"
expect "Author: +Quenlarde DSP\$"
expect "Bundle: +file://$home/\\.lv2/"

# JUCE writes the parameter as a patch property in dsp.ttl; lv2info does not list those.
ttl="$home/.lv2/$(basename "$bundle")/dsp.ttl"
[ -f "$ttl" ] || fail "no dsp.ttl in the bundle"
parameter=$(awk '/^plug:VaZe_rateHz$/,/ \.$/' "$ttl")
[ -n "$parameter" ] || fail "dsp.ttl describes no VaZe_rateHz"
echo "$parameter"
for line in 'a lv2:Parameter ;' 'rdfs:label "Rate" ;' 'rdfs:range atom:Float ;' \
            'lv2:default 36000 ;' 'lv2:minimum 700 ;' 'lv2:maximum 36000 .'; do
    grep -qF "$line" <<<"$parameter" || fail "VaZe_rateHz lacks: $line"
done
grep -qF 'patch:writable' "$ttl" && grep -qE '^\s*plug:VaZe_rateHz ;' "$ttl" \
    || fail "the plug-in does not declare VaZe_rateHz writable"
echo "lv2info found $uri in $HOME/.lv2"
