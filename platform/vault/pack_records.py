#!/usr/bin/env python3
"""Lays the records of a type library out on 4-byte boundaries, as the vault's records are.

widl writes records of a 64-bit type library with natural alignment and ignores packing, while
the vault's records are packed on 4 bytes. IRecordInfo (and SafeArrayCreateVectorEx) take sizes
and field offsets from the type library, so they are rewritten here in place: every field offset,
every record size and every record's alignment.

usage: pack_records.py IN.tlb OUT.tlb
"""
import struct
import sys

TKIND_RECORD = 1
PACK = 4
# Sizes of the automation types a vault record may hold, by VARTYPE.
VT_SIZE = {2: 2, 3: 4, 4: 4, 5: 8, 6: 8, 7: 8, 8: 8, 9: 8, 10: 4, 11: 2, 12: 24, 13: 8,
           16: 1, 17: 1, 18: 2, 19: 4, 20: 8, 21: 8, 22: 4, 23: 4, 25: 4}


def align(value, boundary):
    return (value + boundary - 1) // boundary * boundary


def typeinfo_table(data):
    (magic,) = struct.unpack_from('<4s', data, 0)
    if magic != b'MSFT':
        sys.exit('pack_records: not an MSFT type library')
    varflags, = struct.unpack_from('<I', data, 0x14)
    count, = struct.unpack_from('<I', data, 0x20)
    segments = 0x54 + (4 if varflags & 0x100 else 0) + 4 * count
    table, = struct.unpack_from('<i', data, segments)
    return table, count


def pack_record(data, base, name):
    kind_word, memoffset = struct.unpack_from('<ii', data, base)
    elements, = struct.unpack_from('<i', data, base + 0x18)
    functions, variables = elements & 0xFFFF, elements >> 16
    pos = memoffset + 4
    end = 0
    for index in range(functions + variables):
        record_size, = struct.unpack_from('<H', data, pos)
        if index >= functions:
            datatype, = struct.unpack_from('<i', data, pos + 4)
            vt = datatype & 0xFFFF
            if datatype >= 0 or vt not in VT_SIZE:
                sys.exit('pack_records: record %d has a field of a type it cannot lay out' % name)
            size = VT_SIZE[vt]
            offset = align(end, min(size, PACK))
            struct.pack_into('<i', data, pos + 16, offset)
            end = offset + size
        pos += record_size
    struct.pack_into('<i', data, base + 0x50, align(end, PACK))
    struct.pack_into('<i', data, base, (kind_word & ~(0x1F << 11)) | (PACK << 11))


def main():
    data = bytearray(open(sys.argv[1], 'rb').read())
    table, count = typeinfo_table(data)
    for index in range(count):
        base = table + 0x64 * index
        kind_word, = struct.unpack_from('<i', data, base)
        if kind_word & 0xF == TKIND_RECORD:
            pack_record(data, base, index)
    open(sys.argv[2], 'wb').write(data)


if __name__ == '__main__':
    main()
