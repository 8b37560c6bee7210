#!/usr/bin/env bash
# Draws the tool bar's entry icons (resources/icon/title/*.ico), the check-in
# dialog's two mood pictures (resources/icon/sysButton/Laugh.png, Sad.png) and
# the chat link's face (resources/qq.gif). Same flat look as the title-bar
# buttons: a coloured plate with white strokes. Needs ImageMagick; run by hand
# after a change.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)/resources"
title="$root/icon/title"
sys="$root/icon/sysButton"
mkdir -p "$title" "$sys"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Each icon is drawn at 128 px and scaled down, which keeps the strokes smooth.
plate() { # name colour glyph-commands
  local name=$1 colour=$2 glyph=$3
  convert -size 128x128 xc:none \
    -fill "$colour" -stroke none -draw "roundrectangle 4,4 123,123 24,24" \
    -fill none -stroke white -strokewidth 9 -draw "$glyph" \
    -resize 32x32 "PNG32:$tmp/$name.png"
  convert "$tmp/$name.png" "ICO:$title/$name.ico"
}

# Usage explanation: a page with text lines.
plate explain "rgb(46,150,90)" \
  "roundrectangle 34,22 94,106 8,8 line 48,46 80,46 line 48,64 80,64 line 48,82 68,82"

# Agent cooperation: two people side by side.
plate daili "rgb(240,136,36)" \
  "circle 44,46 44,32 circle 84,46 84,32 ellipse 44,104 22,30 180,360 ellipse 84,104 22,30 180,360"

# Settings: a gear, ring and spokes.
plate set "rgb(38,110,168)" \
  "circle 64,64 64,40 circle 64,64 64,56 line 64,18 64,32 line 64,96 64,110 line 18,64 32,64 line 96,64 110,64 line 32,32 42,42 line 86,86 96,96 line 96,32 86,42 line 42,86 32,96"

# Check-in with prizes: a gift box with its ribbon and bow.
plate jiang "rgb(232,72,60)" \
  "rectangle 28,56 100,106 rectangle 22,40 106,56 line 64,40 64,106 path 'M 64,40 Q 40,14 44,34 Q 48,42 64,40' path 'M 64,40 Q 88,14 84,34 Q 80,42 64,40'"

# About: an "i" in a ring.
plate about "rgb(30,170,60)" \
  "circle 64,64 64,22 line 64,56 64,92 point 64,40 circle 64,40 64,42"

# Mood pictures: a face on the highlight colour of the tool buttons. The mouth
# is a crescent: a dark ellipse partly covered by one of the face's colour.
face() { # name dark-ellipse cover-ellipse
  convert -size 384x384 xc:none \
    -fill "rgb(255,193,37)" -stroke "rgb(196,120,20)" -strokewidth 12 -draw "circle 192,192 192,16" \
    -fill "rgb(90,60,20)" -stroke none -draw "ellipse $2 0,360" \
    -fill "rgb(255,193,37)" -draw "ellipse $3 0,360" \
    -fill "rgb(90,60,20)" -draw "circle 130,150 130,124 circle 254,150 254,124" \
    -resize 96x96 "PNG32:$sys/$1.png"
}
face Laugh "192,214 92,74" "192,190 100,70"
face Sad "192,286 76,50" "192,306 86,50"

# Chat link face: a speech bubble with three dots.
convert -size 104x88 xc:none \
  -fill "rgb(30,170,60)" -stroke white -strokewidth 6 \
  -draw "roundrectangle 6,6 98,62 18,18" -draw "polygon 26,60 22,84 50,60" \
  -fill white -stroke none -draw "circle 30,34 30,42 circle 52,34 52,42 circle 74,34 74,42" \
  -resize 26x22 "$tmp/qq.png"
convert "$tmp/qq.png" -background none "GIF:$root/qq.gif"
