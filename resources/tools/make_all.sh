#!/bin/sh
# Regenerates the font and the four pictures in the resources folder.
set -e
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
/usr/bin/python3 make_font.py ../newtlark_crooked.ttf
/usr/bin/python3 make_pictures.py ..
