#!/usr/bin/env bash
# Makes the README's pictures with the show recorder: the intro's first
# title, the garden with a text box open, the sunset, and the garden on a
# portrait phone (1080 x 1920) and on an ultrawide monitor (3440 x 1440).
#   tools/readme-pictures.sh BUILD_DIR   (needs ImageMagick's convert)
set -eu
build=${1:-build}
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
shots=$build/florisong-shots

# The garden arrives at a tick that depends on the first tune; ask the show.
garden=$("$shots" -t 8000 | sed -n 's/^tick \([0-9]*\): part 7$/\1/p')
g=$garden
"$shots" -s 4 -o "$tmp" -t $((g + 760)) \
  -f 520,$((g + 420)),$((g + 650)) \
  -e "click@$((g + 200)):#3" -e "click@$((g + 260)):#14" -e "click@$((g + 330)):#12" \
  -e "click@$((g + 600)):#19" >/dev/null
convert "$tmp/frame-00520.bmp" -scale 200% docs/intro.png
convert "$tmp/frame-$(printf %05d $((g + 420))).bmp" -scale 200% docs/garden.png
convert "$tmp/frame-$(printf %05d $((g + 650))).bmp" -scale 200% docs/sunset.png

# The other shapes, shrunk for the page (the part 7 tick moves a little
# with the screen's size).
other() {
  local size=$1 scale=$2 out=$3 g
  g=$("$shots" -r"$size" -t 3500 | sed -n 's/^tick \([0-9]*\): part 7$/\1/p')
  "$shots" -r"$size" -s 4 -o "$tmp" -t $((g + 421)) -f $((g + 420)) \
    -e "click@$((g + 200)):#3" -e "click@$((g + 260)):#14" -e "click@$((g + 330)):#12" >/dev/null
  convert "$tmp/frame-$(printf %05d $((g + 420))).bmp" -filter box -resize "$scale" "$out"
}
other 1080x1920 50% docs/garden-portrait.png
other 3440x1440 25% docs/garden-ultrawide.png
echo "docs/intro.png docs/garden.png docs/sunset.png docs/garden-portrait.png docs/garden-ultrawide.png"
