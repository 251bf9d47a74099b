#!/bin/sh
# Makes the project icons of the icon check (tests/shell/base/LmxStreamUtilsTest.cpp)
# with icoutils and ImageMagick: two genuine 32 x 32 icons with 16 colours,
# and icons that are no project icon (two images, 48 x 48, 256 colours, a
# file too short for a directory entry). Run in this folder.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 32x32 gradient:red-blue -colors 16 -type Palette "$work/p32.png"
convert -size 48x48 gradient:red-blue -colors 16 -type Palette "$work/p48.png"
convert -size 16x16 gradient:red-blue -colors 16 -type Palette "$work/p16.png"
icotool -c --bit-depth=4 -o icotool-32x32x16.ico "$work/p32.png"
convert "$work/p32.png" -colors 16 ico:imagemagick-32x32x16.ico
icotool -c --bit-depth=4 -o two-images.ico "$work/p32.png" "$work/p16.png"
icotool -c --bit-depth=4 -o 48x48x16.ico "$work/p48.png"
icotool -c --bit-depth=8 -o 32x32x256.ico "$work/p32.png"
head -c 8 icotool-32x32x16.ico > eight-bytes.ico
