#!/usr/bin/env bash
# Draws the 256 x 256 window icon (WindowIcon.png) with ImageMagick: a dark rounded
# tile with two echo rings, one per delay line, around a gold knob. Run it from any
# folder; the icon is committed, so builds never need ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"

convert -size 256x256 xc:none \
    -fill '#04121f' -stroke '#80772f' -strokewidth 4 -draw 'roundrectangle 6,6 249,249 40,40' \
    -fill none -strokewidth 10 \
    -stroke '#5dc3d1' -draw 'circle 128,128 128,28' \
    -stroke '#e6d74a' -draw 'circle 128,128 128,56' \
    -fill '#04121f' -stroke none -draw 'polygon 128,128 10,196 40,236 216,236 246,196' \
    -fill '#34404d' -stroke '#000000' -strokewidth 2 -draw 'circle 128,128 128,80' \
    -fill none -stroke '#e0d462' -strokewidth 8 -draw 'line 128,124 128,90' \
    -fill '#bdb133' -stroke none -draw 'circle 128,128 128,120' \
    -define png:color-type=6 -strip PNG32:WindowIcon.png
