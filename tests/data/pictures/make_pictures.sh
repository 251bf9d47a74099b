#!/bin/sh
# Makes the pictures of the picture decoder's tests (tests/platform/ui) and
# the seeds of its fuzz entry, with ImageMagick, cjpeg and python3: a 40 x 20
# picture, left half red and right half blue, as BMP, GIF and JPEG (baseline,
# progressive, grey, CMYK); a JPEG cut short; a BMP that declares
# 100000 x 100000 pixels; metafile headers; random bytes. Run in this folder.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 20x20 xc:'#ff0000' -size 20x20 xc:'#0000ff' +append "$work/halves.ppm"
convert "$work/halves.ppm" BMP3:halves.bmp
convert "$work/halves.ppm" halves.gif
cjpeg -quality 95 "$work/halves.ppm" > halves.jpg
cjpeg -quality 95 -progressive "$work/halves.ppm" > halves-progressive.jpg
cjpeg -quality 95 -grayscale "$work/halves.ppm" > halves-grey.jpg
convert "$work/halves.ppm" -colorspace CMYK -quality 95 halves-cmyk.jpg
head -c 300 halves.jpg > truncated.jpg
python3 - <<'PY'
import random, struct
# A BMP header that declares 100000 x 100000 pixels of 24 bits, and no pixels.
width = height = 100000
with open("huge-declared.bmp", "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", 54, 0, 0, 54))
    f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 2835, 2835, 0, 0))
# A placeable metafile header: bounds 0,0 - 1440,720 at 1440 units per inch
# (1 x 0.5 inch), then the plain header and the end record.
placeable = struct.pack("<IHhhhhHIH", 0x9AC6CDD7, 0, 0, 0, 1440, 720, 1440, 0, 0)
plain = struct.pack("<HHHIHIH", 1, 9, 0x0300, 12, 0, 3, 0) + struct.pack("<IH", 3, 0)
with open("placeable.wmf", "wb") as f:
    f.write(placeable + plain)
with open("plain.wmf", "wb") as f:
    f.write(plain)
random.seed(66)
with open("random.bin", "wb") as f:
    f.write(bytes(random.randrange(256) for _ in range(512)))
PY
