#!/usr/bin/env bash
# Draws the title bar's minimise and close pictures (normal, hover, pressed)
# into resources/icon/sysButton. Needs ImageMagick; run by hand after a change.
set -euo pipefail
out="$(cd "$(dirname "$0")/../.." && pwd)/resources/icon/sysButton"
mkdir -p "$out"

draw() { # name width background glyph-commands
  local name=$1 w=$2 bg=$3 glyph=$4
  convert -size "${w}x20" "xc:${bg}" -stroke white -strokewidth 2 -fill none \
    -draw "$glyph" "PNG32:$out/$name.png"
}

min_glyph="line 9,13 18,13"
close_glyph="line 15,6 24,14 line 24,6 15,14"

draw min           27 "rgba(0,0,0,0)"          "$min_glyph"
draw min_hover     27 "rgba(255,255,255,0.30)" "$min_glyph"
draw min_pressed   27 "rgba(20,70,120,0.45)"   "$min_glyph"
draw close         39 "rgba(0,0,0,0)"          "$close_glyph"
draw close_hover   39 "rgb(232,72,60)"         "$close_glyph"
draw close_pressed 39 "rgb(176,40,32)"         "$close_glyph"
