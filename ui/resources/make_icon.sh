#!/bin/sh
# Draws the program's icon, project1.png (64 x 64): a ruler under the
# letters "мкм" and "мм" joined by an arrow. Needs ImageMagick and the
# DejaVu fonts. Run it from any folder; it writes beside itself.
set -eu
cd "$(dirname "$0")"
convert -size 64x64 xc:none \
  -fill '#1f5fa8' -stroke '#0d3766' -strokewidth 2 -draw 'roundrectangle 1,1 62,62 10,10' \
  -fill '#f4d03f' -stroke '#7a6400' -strokewidth 1 -draw 'rectangle 6,42 57,56' \
  -stroke '#3b3000' -strokewidth 1 \
  -draw 'line 10,42 10,52' -draw 'line 15,42 15,47' -draw 'line 20,42 20,47' \
  -draw 'line 25,42 25,47' -draw 'line 30,42 30,47' -draw 'line 33,42 33,52' \
  -draw 'line 38,42 38,47' -draw 'line 43,42 43,47' -draw 'line 48,42 48,47' \
  -draw 'line 53,42 53,52' \
  -stroke none -fill white -font DejaVu-Sans-Bold -pointsize 13 \
  -draw "text 6,18 'мкм'" -draw "text 30,36 'мм'" \
  -stroke white -strokewidth 2 -draw 'line 38,14 50,14' -draw 'line 50,14 50,22' \
  -fill white -stroke none -draw 'polygon 45,21 55,21 50,27' \
  -depth 8 project1.png
