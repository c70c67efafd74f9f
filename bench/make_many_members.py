#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a ZIP of N one-byte stored members (Zip64 end records past 65,535), streaming both
headers so that 10 million members need no more memory than one. No archiver makes such a file
in reasonable time; the bench of memory per member needs it.
    bench/make_many_members.py N OUT.zip"""
import struct
import sys
import tempfile
import zlib

count, out = int(sys.argv[1]), sys.argv[2]
data = b"x"
crc = zlib.crc32(data)
stamp_time, stamp_date = (12 << 11) | (30 << 5), (46 << 9) | (6 << 5) | 15  # 2026-06-15 12:30

with open(out, "wb") as zf, tempfile.TemporaryFile() as central:
    offset = 0
    for i in range(count):
        name = b"d%03d/m%07d.txt" % (i % 1000, i)
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, stamp_time, stamp_date,
                            crc, 1, 1, len(name), 0) + name + data
        zf.write(local)
        # The offset of a member past 4 GiB would need a Zip64 extra; these archives stay below.
        central.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, stamp_time,
                                  stamp_date, crc, 1, 1, len(name), 0, 0, 0, 0, 0, offset) + name)
        offset += len(local)
    size = central.tell()
    central.seek(0)
    while chunk := central.read(1 << 20):
        zf.write(chunk)
    zip64_end = offset + size
    zf.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, size, offset))
    zf.write(struct.pack("<IIQI", 0x07064B50, 0, zip64_end, 1))
    small = min(count, 0xFFFF)
    zf.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, small, small, min(size, 0xFFFFFFFF),
                         min(offset, 0xFFFFFFFF), 0))
