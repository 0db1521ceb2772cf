#!/usr/bin/env bash
# AVIF to PNG: our converter (avif2png) against avifdec on the same files, side by side in
# one run. Usage: run_bench.sh AVIF2PNG [WORKDIR] [RUNS]
# Needs ImageMagick (convert, compare), avifenc, avifdec and hyperfine (scripts/deps test).
# For each picture it prints both mean times, their ratio (goal: at most 0.8) and whether
# the pixels agree within 2 steps of 8 bits (the reference may be a 16-bit PNG).
set -euo pipefail
ours=$(realpath "${1:?usage: run_bench.sh AVIF2PNG [WORKDIR] [RUNS]}")
work=${2:-$(mktemp -d)}
runs=${3:-10}
mkdir -p "$work"
cd "$work"

# Pictures: a 4-megapixel photograph-like plasma at 8-bit 4:2:0, the same at 10-bit 4:4:4
# with alpha, a monochrome one, and a small icon with alpha.
if [ ! -f photo_420_8bit.avif ]; then
  convert -size 2048x2048 -seed 5 plasma:fractal -depth 8 -type TrueColor PNG24:photo.png
  convert photo.png \( -size 2048x2048 -define gradient:angle=45 gradient:black-white \) \
    -alpha off -compose CopyOpacity -composite -depth 8 PNG32:photo_alpha.png
  convert -size 64x64 -seed 9 plasma:fractal \( -size 64x64 radial-gradient:white-black \) \
    -alpha off -compose CopyOpacity -composite -depth 8 PNG32:icon.png
  avifenc -j all -s 8 -d 8 -y 420 photo.png photo_420_8bit.avif >/dev/null
  avifenc -j all -s 8 -d 10 -y 444 photo_alpha.png photo_444_10bit_alpha.avif >/dev/null
  avifenc -j all -s 8 -d 8 -y 400 photo.png photo_mono_8bit.avif >/dev/null
  avifenc -j all -s 8 -d 8 -y 444 icon.png icon_64_alpha.avif >/dev/null
fi

printf '%-28s %10s %10s %8s %s\n' picture "ours (s)" "avifdec (s)" ratio pixels
for f in photo_420_8bit photo_444_10bit_alpha photo_mono_8bit icon_64_alpha; do
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$f.json" \
    "$ours $f.avif $f.ours.png" \
    "avifdec -j all -u nearest --png-compress 6 $f.avif $f.ref.png" >/dev/null 2>&1
  read -r t_ours t_ref < <(/usr/bin/python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(r[0]["mean"], r[1]["mean"])' "$f.json")
  # Peak absolute error, normalised to 0..1, over every channel.
  pae=$( (compare -metric PAE "$f.ours.png" "$f.ref.png" null: 2>&1 || true) | sed -n 's/.*(\(.*\)).*/\1/p')
  verdict=$(/usr/bin/python3 -c 'import sys; print("same within 2/255" if float(sys.argv[1]) * 255 <= 2.0 + 1e-9 else "DIFFERENT (max %.1f/255)" % (float(sys.argv[1]) * 255))' "$pae")
  ratio=$(/usr/bin/python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$t_ours" "$t_ref")
  printf '%-28s %10.3f %10.3f %8s %s\n' "$f" "$t_ours" "$t_ref" "$ratio" "$verdict"
done
