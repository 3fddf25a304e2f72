#!/usr/bin/env python3
"""Wraps a PE32 PEI module into a PI firmware file (FFS) of type PEIM.

The file, as the PI firmware file system lays it out:
  - a 24-byte file header: the file name (GUID), the header and file
    checksums, type PEIM, the attributes (data alignment, file checksum
    present), the 24-bit size of the whole file and the state of a file
    that has been committed;
  - a PEI dependency-expression section: the AND of the PPIs given with
    --depex-ppi (TRUE when there is none), ending with END;
  - when the image would not land on its section alignment, a raw section
    of padding;
  - the PE32 section holding the image.
Sections start on 4-byte boundaries. The PE32 image lands at a multiple of
its section alignment from the start of the file data, and the file's data
alignment attribute asks the firmware-volume tool for at least that much,
so that the image can run in place where it lies.

Usage: ffs_pack.py --image IMAGE.efi --output FILE.ffs --file-guid GUID [--depex-ppi GUID]...
                   [--erase-polarity 1|0]
The output is written to a temporary file beside it, flushed and renamed,
so that it is either the old file or the whole new one.
Exit status: 0 when written, 2 on bad input (nothing written).
"""

import argparse
import re
import struct
import sys
import uuid
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import atomic_file  # noqa: E402

FILE_TYPE_PEIM = 0x06
SECTION_PE32 = 0x10
SECTION_RAW = 0x19
SECTION_PEI_DEPEX = 0x1B
ATTRIBUTE_CHECKSUM = 0x40
STATE_COMMITTED = 0x07  # header construction, header valid, data valid
DEPEX_PUSH, DEPEX_AND, DEPEX_TRUE, DEPEX_END = 0x02, 0x03, 0x06, 0x08
# The data alignments the three-bit attribute field can ask for.
DATA_ALIGNMENTS = (1, 16, 128, 512, 1024, 4096, 32768, 65536)
HEADER_SIZE = 24
SECTION_HEADER_SIZE = 4
MAX_SIZE = 0xFFFFFF  # larger files need the large-file header, which a PEIM never needs


class PackError(Exception):
    """The input cannot be packed; nothing is written."""


def guid_bytes(text: str) -> bytes:
    """The 16 bytes of a GUID in registry form, in the EFI_GUID layout."""
    if not re.fullmatch(r"[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}", text):
        raise PackError(f"{text!r} is not a GUID of the form 01234567-89AB-CDEF-0123-456789ABCDEF")
    return uuid.UUID(text).bytes_le


def image_alignment(image: bytes) -> int:
    """The section alignment of a PE32 image, which is where it must lie to run in place."""
    if len(image) < 0x40 or image[:2] != b"MZ":
        raise PackError("the image is not a PE image (no 'MZ' header)")
    (pe_offset,) = struct.unpack_from("<I", image, 0x3C)
    if pe_offset + 24 + 36 > len(image) or image[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise PackError("the image is not a PE image (no PE signature)")
    (magic,) = struct.unpack_from("<H", image, pe_offset + 24)
    if magic != 0x10B:
        raise PackError(f"the image is not PE32 (optional header magic {magic:#06x})")
    (alignment,) = struct.unpack_from("<I", image, pe_offset + 24 + 32)
    if alignment < 4 or alignment & (alignment - 1) or alignment > DATA_ALIGNMENTS[-1]:
        raise PackError(f"the image's section alignment {alignment} is not a power of two from 4 to 64 KiB")
    return alignment


def section(kind: int, payload: bytes) -> bytes:
    return struct.pack("<I", (len(payload) + SECTION_HEADER_SIZE) | kind << 24) + payload


def align4(data: bytes) -> bytes:
    return data + bytes(-len(data) % 4)


def dependency_expression(ppis) -> bytes:
    if not ppis:
        return bytes([DEPEX_TRUE, DEPEX_END])
    expression = b""
    for index, ppi in enumerate(ppis):
        expression += bytes([DEPEX_PUSH]) + guid_bytes(ppi)
        if index > 0:
            expression += bytes([DEPEX_AND])
    return expression + bytes([DEPEX_END])


def checksum(data: bytes) -> int:
    """The byte that makes the 8-bit sum of data and itself zero."""
    return -sum(data) & 0xFF


def pack(image: bytes, file_guid: str, ppis, erase_polarity: int = 1) -> bytes:
    """The FFS file wrapping image."""
    name = guid_bytes(file_guid)
    alignment = image_alignment(image)
    data = align4(section(SECTION_PEI_DEPEX, dependency_expression(ppis)))
    # The image starts after the PE32 section header; pad (with a raw section,
    # at least its own header long) until that is on the image's alignment.
    gap = -(len(data) + SECTION_HEADER_SIZE) % alignment
    if gap:
        gap += alignment if gap < SECTION_HEADER_SIZE else 0
        data += section(SECTION_RAW, bytes(gap - SECTION_HEADER_SIZE))
    data += section(SECTION_PE32, image)
    size = HEADER_SIZE + len(data)
    if size > MAX_SIZE:
        raise PackError(f"the file would be {size} bytes, more than an FFS file without the large-file header holds")
    code = next(code for code, value in enumerate(DATA_ALIGNMENTS) if value >= alignment)
    attributes = ATTRIBUTE_CHECKSUM | code << 3
    state = STATE_COMMITTED ^ (0xFF if erase_polarity else 0x00)
    # The header checksum is taken with the state and the file checksum as 0.
    header = name + struct.pack("<BBBB", 0, 0, FILE_TYPE_PEIM, attributes) + size.to_bytes(3, "little") + b"\0"
    header = header[:16] + bytes([checksum(header), checksum(data)]) + header[18:23] + bytes([state])
    return header + data


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--image", type=Path, required=True)
    parser.add_argument("--output", type=Path, required=True)
    parser.add_argument("--file-guid", required=True)
    parser.add_argument("--depex-ppi", action="append", default=[], metavar="GUID")
    parser.add_argument("--erase-polarity", type=int, choices=(0, 1), default=1,
                        help="erase polarity of the firmware volume the file is for (state bits are inverted for 1)")
    arguments = parser.parse_args(argv)
    try:
        image_path, output = arguments.image, arguments.output
        if not image_path.is_file():
            raise PackError(f"{image_path}: the image is not a regular file")
        if not output.parent.is_dir():
            raise PackError(f"{output}: the output's directory does not exist")
        if output.exists() and not output.is_file():
            raise PackError(f"{output}: the output exists and is not a regular file")
        if output.exists() and output.resolve() == image_path.resolve():
            raise PackError(f"{output}: the output would overwrite the image")
        if image_path.stat().st_size > MAX_SIZE:
            raise PackError(f"{image_path}: the image is larger than an FFS file can hold ({MAX_SIZE} bytes)")
        content = pack(image_path.read_bytes(), arguments.file_guid, arguments.depex_ppi, arguments.erase_polarity)
        atomic_file.write_atomically(output, content)
    except PackError as error:
        print(f"ffs_pack: {error}", file=sys.stderr)
        return 2
    except OSError as error:
        print(f"ffs_pack: {error.filename or arguments.output}: {error.strerror}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
