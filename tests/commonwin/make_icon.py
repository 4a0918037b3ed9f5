#!/usr/bin/env python3
"""Writes a Windows icon file of one solid colour, in 16 and 32 pixels, 32 bits per pixel.
usage: make_icon.py OUT.ico RRGGBB"""
import struct
import sys


def image(size, rgb):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    r, g, b = rgb
    pixels = bytes([b, g, r, 0xFF]) * (size * size)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def main():
    out, colour = sys.argv[1], sys.argv[2]
    rgb = bytes.fromhex(colour)
    images = [image(s, rgb) for s in (16, 32)]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, img in zip((16, 32), images):
        data += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(out, 'wb') as f:
        f.write(data + b''.join(images))


main()
