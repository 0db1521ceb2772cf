#!/usr/bin/env bash
# Draws the store catalogue's preview pictures (720 x 386 WebP) that travel inside the
# program: store/assets/<id>.webp. Run once; the results are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p store/assets
# id | top colour | bottom colour | card colour | text colour
while IFS='|' read -r id top bottom card ink; do
  convert -size 720x386 "gradient:${top}-${bottom}" \
    -fill "$card" -draw 'roundrectangle 150,93 350,293 18,18' -draw 'roundrectangle 370,93 570,293 18,18' \
    -fill "$top" -draw 'rectangle 150,191 570,195' \
    -fill "$ink" -font DejaVu-Sans-Bold -pointsize 150 -draw "text 197,250 '0'" -draw "text 417,250 '7'" \
    -strip -quality 82 "store/assets/${id}.webp"
done <<'ROWS'
harbour-night|#0b1d33|#02060c|#1d3552|#e8eef5
desert-dawn|#f2b36b|#7a3b1d|#3a1f12|#f8e3c4
paper-lanterns|#7a1414|#1a0505|#f0d8a8|#5a0e0e
neon-arcade|#2a0a4a|#05010a|#12061f|#39f5d6
autumn-grove|#8a4b12|#2a1405|#3b230e|#f4c46a
deep-sea|#04344a|#000b12|#0a2230|#7fe0ff
snow-cabin|#dfe9f2|#8aa4b8|#ffffff|#27425a
ROWS
