#!/usr/bin/env python3
"""Scales a program's desktop icon to the sizes a web app manifest asks for.

    scale_icon.py ICON.png OUTPUT_PREFIX SIZE...

writes OUTPUT_PREFIX-SIZE.png for every SIZE. The icon is pixel art: it is
scaled pixel for pixel (nearest neighbour), never smoothed.
"""
import sys

from PIL import Image


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__.strip())
    source, prefix, sizes = argv[1], argv[2], argv[3:]
    with Image.open(source) as icon:
        icon = icon.convert("RGBA")
        for size in sizes:
            side = int(size)
            icon.resize((side, side), Image.NEAREST).save(f"{prefix}-{side}.png", optimize=True)


if __name__ == "__main__":
    main(sys.argv)
