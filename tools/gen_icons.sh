#!/usr/bin/env bash
# Draws the application icon (two split-flap cards) at every size the packages use.
# Output: icons/{16x16,24x24,32x32,48x48,64x64,128x128,128x128@2x,icon}.png. Run once; the
# results are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p icons
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT
convert -size 1024x1024 xc:none \
  -fill '#16181b' -draw 'roundrectangle 40,40 984,984 180,180' \
  -fill '#2b2f35' -draw 'roundrectangle 150,230 490,794 48,48' \
  -fill '#2b2f35' -draw 'roundrectangle 534,230 874,794 48,48' \
  -fill '#090a0b' -draw 'rectangle 150,504 874,520' \
  -fill '#f2efe6' -font DejaVu-Sans-Bold -pointsize 420 \
  -draw "text 205,680 '1'" -draw "text 588,680 '2'" \
  -fill '#090a0b' -draw 'rectangle 150,506 874,518' \
  "$master"
for s in 16 24 32 48 64 128; do
  convert "$master" -filter Lanczos -resize ${s}x${s} -strip "PNG32:icons/${s}x${s}.png"
done
convert "$master" -filter Lanczos -resize 256x256 -strip "PNG32:icons/128x128@2x.png"
convert "$master" -filter Lanczos -resize 512x512 -strip "PNG32:icons/icon.png"
