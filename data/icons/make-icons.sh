#!/bin/sh
# Draws the PNG sizes of the desktop icon from com.example.umconv.svg into
# png/SIZE/. Needs rsvg-convert (Debian package librsvg2-bin). Run it after
# changing the SVG and commit the result; the build uses the files as they are.
set -eu
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "png/$size"
  rsvg-convert -w "$size" -h "$size" com.example.umconv.svg -o "png/$size/com.example.umconv.png"
done
