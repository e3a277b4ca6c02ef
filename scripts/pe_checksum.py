#!/usr/bin/env python3
"""Writes the checksum field of a PE image (its optional header's CheckSum),
as the system computes it: the file's 16-bit words summed with end-around
carry, the field itself taken as zero, plus the file's length.

The binutils write it when they link or copy an image; LLVM's linker and
objcopy (the ARM64 build's) leave it at zero. Authenticode tools recompute it
when they add or remove a signature, so without it the signed exe with its
signature removed would differ from the unsigned one in these four bytes.

Usage: pe_checksum.py <image>"""

import struct
import sys


def checksum(data, field):
    words = bytes(data[:field]) + b"\0\0\0\0" + bytes(data[field + 4:])
    if len(words) % 2:
        words += b"\0"
    total = 0
    for (word,) in struct.iter_unpack("<H", words):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return ((total & 0xFFFF) + (total >> 16)) + len(data)


def main():
    path = sys.argv[1]
    with open(path, "rb") as image:
        data = bytearray(image.read())
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        sys.exit(f"pe_checksum.py: {path} is no PE image")
    # The signature, the file header (20 bytes), then CheckSum at offset 64
    # of the optional header, in PE32 and PE32+ alike.
    field = header + 4 + 20 + 64
    struct.pack_into("<I", data, field, checksum(data, field))
    with open(path, "wb") as image:
        image.write(data)


if __name__ == "__main__":
    main()
