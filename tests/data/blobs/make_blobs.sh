#!/bin/sh
# Makes the blob fixtures of the image control and blob information tests:
# a 30 x 10 picture (green on the left third, the rest white) written by
# ImageMagick as GIF, JPEG and BMP and by netpbm's ppmtopcx as PCX; a short
# WAV tone written by sox; a GIF header claiming 60000 x 60000 pixels, random
# bytes behind a BMP signature, and a text starting with a line feed. Run in
# this folder.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 10x10 xc:'#00ff00' -size 20x10 xc:'#ffffff' +append "$work/thirds.ppm"
convert "$work/thirds.ppm" thirds.gif
convert "$work/thirds.ppm" -quality 90 thirds.jpg
convert "$work/thirds.ppm" BMP3:thirds.bmp
ppmtopcx -8bit < "$work/thirds.ppm" > thirds.pcx 2>/dev/null
sox -n -r 8000 -c 1 -b 8 tone.wav synth 0.05 sine 440
python3 - <<'PY'
import random, struct
# A GIF logical screen and image descriptor of 60000 x 60000 pixels, no data.
with open("huge-declared.gif", "wb") as f:
    f.write(b"GIF89a" + struct.pack("<HHBBB", 60000, 60000, 0, 0, 0))
    f.write(b"," + struct.pack("<HHHHB", 0, 0, 60000, 60000, 0) + b"\x08\x00;")
random.seed(76)
with open("random-tagged.bmp", "wb") as f:
    f.write(b"BM" + bytes(random.randrange(256) for _ in range(254)))
with open("linefeed.txt", "wb") as f:
    f.write(b"\nkein Bild, nur Text\n")
PY
head -c 200 thirds.jpg > truncated.jpg
