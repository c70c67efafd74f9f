#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a RAR 5 archive of N small stored members, streamed. No RAR writer is free to use here;
the bench of 100,000 members needs one. The layout follows RAR's published description of the
format: the 8-byte signature, then headers of CRC-32 (of the rest of the header), size and fields
as variable-length integers (7 bits a byte, low first): the main archive header, a file header
per member (Unix time and data CRC-32 present, compression 0: stored, host Unix) followed by its
data, and the end-of-archive header.
    bench/make_many_rar5.py N OUT.rar"""
import struct
import sys
import zlib

count, out = int(sys.argv[1]), sys.argv[2]
MTIME = 1781526600  # 2026-06-15 12:30 UTC


def vint(v):
    out = bytearray()
    while True:
        low = v & 0x7F
        v >>= 7
        out.append(low | 0x80 if v else low)
        if not v:
            return bytes(out)


def header(fields):
    sized = vint(len(fields)) + fields
    return struct.pack("<I", zlib.crc32(sized)) + sized


MAIN, FILE, END = 1, 2, 5
HAS_DATA = 0x0002
UNIX_TIME, HAS_CRC = 0x0002, 0x0004
UNIX_HOST = 1
MODE = 0o100644

with open(out, "wb") as rar:
    rar.write(b"Rar!\x1a\x07\x01\x00")
    rar.write(header(vint(MAIN) + vint(0) + vint(0)))
    for i in range(1, count + 1):
        name = b"d/m%d.txt" % i
        data = b"member %d\n" % i
        fields = (vint(FILE) + vint(HAS_DATA) + vint(len(data)) + vint(UNIX_TIME | HAS_CRC) + vint(len(data)) +
                  vint(MODE) + struct.pack("<II", MTIME, zlib.crc32(data)) + vint(0) + vint(UNIX_HOST) +
                  vint(len(name)) + name)
        rar.write(header(fields) + data)
    rar.write(header(vint(END) + vint(0) + vint(0)))
