#!/usr/bin/env python3
"""Reads a PI firmware file (FFS) back, field by field, and checks it.

Written apart from the packager (it shares no code with ffs_pack.py), from
the public PI layout:
  file header (24 bytes, or 32 with the large-file attribute):
    0  Name                 EFI_GUID
    16 IntegrityCheck       header checksum, file checksum
    18 Type                 EFI_FV_FILETYPE
    19 Attributes           large file 0x01, data alignment 2 0x02, fixed
                            0x04, data alignment 0x38, checksum 0x40
    20 Size                 3 bytes, the whole file (0 with a large file)
    23 State                bits 0x01 header construction, 0x02 header
                            valid, 0x04 data valid, 0x08 marked for
                            update, 0x10 deleted, 0x20 header invalid;
                            inverted in a volume of erase polarity 1
    24 ExtendedSize         8 bytes, large files only
  sections, each on a 4-byte boundary of the file:
    0  Size                 3 bytes, header included (0xFFFFFF: the
                            4-byte ExtendedSize follows the header)
    3  Type                 EFI_SECTION_TYPE
The checks: the header checksum (the header sums to zero with the state and
the file checksum taken as zero); the file checksum (the data sums to zero
with it when the checksum attribute is set, else it is 0xAA); the size
against the file's length; the type PEIM; the committed state; exactly one
PEI dependency expression and then one PE32 section, with only raw sections
besides; a well-formed expression (with --depex-ppi: the AND of exactly
those PPIs); a PE32 image for i386 that starts on its own section alignment
and on the data alignment the attributes ask for; and with --file-guid, the
file's name.

Usage: ffs_read.py FILE.ffs [--file-guid GUID] [--depex-ppi GUID]... [--erase-polarity 1|0]
Exit status: 0 when every check holds, 1 when one fails, 2 when the file cannot be read.
"""

import argparse
import sys
import uuid
from pathlib import Path

FILE_TYPES = {0x01: "RAW", 0x02: "FREEFORM", 0x03: "SECURITY_CORE", 0x04: "PEI_CORE", 0x05: "DXE_CORE",
              0x06: "PEIM", 0x07: "DRIVER", 0x08: "COMBINED_PEIM_DRIVER", 0x09: "APPLICATION", 0x0A: "MM",
              0x0B: "FIRMWARE_VOLUME_IMAGE", 0xF0: "FFS_PAD"}
SECTION_TYPES = {0x01: "COMPRESSION", 0x02: "GUID_DEFINED", 0x03: "DISPOSABLE", 0x10: "PE32", 0x11: "PIC",
                 0x12: "TE", 0x13: "DXE_DEPEX", 0x14: "VERSION", 0x15: "USER_INTERFACE", 0x16: "COMPATIBILITY16",
                 0x17: "FIRMWARE_VOLUME_IMAGE", 0x18: "FREEFORM_SUBTYPE_GUID", 0x19: "RAW", 0x1B: "PEI_DEPEX",
                 0x1C: "MM_DEPEX"}
ALIGNMENTS = [1, 16, 128, 512, 1024, 4096, 32768, 65536]
COMMITTED = 0x01 | 0x02 | 0x04
MAX_FILE = 256 << 20  # far above any flash part; the reader holds the file in memory


def little(data: bytes, offset: int, width: int) -> int:
    return int.from_bytes(data[offset:offset + width], "little")


def guid_text(raw: bytes) -> str:
    return str(uuid.UUID(bytes_le=bytes(raw))).upper()


class Reader:
    """Walks one file, printing each field and collecting what does not hold."""

    def __init__(self, data: bytes, erase_polarity: int):
        self.data = data
        self.erase_polarity = erase_polarity
        self.problems = []
        self.lines = []

    def field(self, offset: int, name: str, value: str) -> None:
        self.lines.append(f"  {offset:#06x}  {name:<22} {value}")

    def fail(self, problem: str) -> None:
        self.problems.append(problem)

    def read_header(self):
        data = self.data
        if len(data) < 24:
            self.fail(f"{len(data)} bytes is shorter than a file header (24)")
            return None
        name = guid_text(data[0:16])
        self.field(0, "Name", name)
        header_checksum, file_checksum = data[16], data[17]
        file_type, attributes = data[18], data[19]
        size = little(data, 20, 3)
        state = data[23]
        header_size = 24
        if attributes & 0x01:
            header_size = 32
            if len(data) < 32:
                self.fail("the large-file attribute is set but the file is shorter than its 32-byte header")
                return None
            size = little(data, 24, 8)
        header = bytearray(data[:header_size])
        header[17] = 0
        header[23] = 0
        self.field(16, "Checksum.Header", f"{header_checksum:#04x} (header sum {sum(header) & 0xFF:#04x})")
        if sum(header) & 0xFF:
            self.fail(f"header checksum {header_checksum:#04x} is wrong: the header sums to {sum(header) & 0xFF:#04x}")
        body = data[header_size:]
        if attributes & 0x40:
            total = (sum(body) + file_checksum) & 0xFF
            self.field(17, "Checksum.File", f"{file_checksum:#04x} (data sum with it {total:#04x})")
            if total:
                self.fail(f"file checksum {file_checksum:#04x} is wrong: the data sums to {total:#04x} with it")
        else:
            self.field(17, "Checksum.File", f"{file_checksum:#04x} (no checksum: must be 0xaa)")
            if file_checksum != 0xAA:
                self.fail(f"file checksum {file_checksum:#04x} should be 0xaa without the checksum attribute")
        self.field(18, "Type", f"{file_type:#04x} {FILE_TYPES.get(file_type, 'unknown')}")
        if file_type != 0x06:
            self.fail(f"file type {file_type:#04x} is not PEIM (0x06)")
        alignment = ALIGNMENTS[(attributes >> 3) & 7]
        flags = [name for bit, name in ((0x01, "large file"), (0x02, "data alignment 2"), (0x04, "fixed"),
                                        (0x40, "checksum")) if attributes & bit]
        self.field(19, "Attributes", f"{attributes:#04x} data alignment {alignment}"
                   + "".join(f", {flag}" for flag in flags))
        if attributes & 0x02:
            self.fail("the data-alignment-2 attribute (alignments above 64 KiB) is set")
        if attributes & 0x80:
            self.fail("reserved attribute bit 7 is set")
        self.field(20, "Size", f"{size:#x} ({size} bytes; the file has {len(data)})")
        if size != len(data):
            self.fail(f"the size field says {size} bytes, the file has {len(data)}")
        stored = state ^ 0xFF if self.erase_polarity else state
        bits = [name for bit, name in ((0x01, "header construction"), (0x02, "header valid"), (0x04, "data valid"),
                                       (0x08, "marked for update"), (0x10, "deleted"), (0x20, "header invalid"))
                if stored & bit]
        self.field(23, "State", f"{state:#04x} ({', '.join(bits) or 'none'}; erase polarity {self.erase_polarity})")
        if stored != COMMITTED:
            self.fail(f"state {state:#04x} is not that of a committed file (header construction, header valid and "
                      f"data valid only, erase polarity {self.erase_polarity})")
        return name, header_size, alignment, min(size, len(data))

    def read_sections(self, start: int, end: int):
        sections = []
        offset = start
        while offset < end:
            if offset % 4:
                offset += 4 - offset % 4
                continue
            if offset + 4 > end:
                self.fail(f"{end - offset} bytes after the last section are too few for a section header")
                break
            size, kind = little(self.data, offset, 3), self.data[offset + 3]
            header = 4
            if size == 0xFFFFFF:
                if offset + 8 > end:
                    self.fail(f"section at {offset:#x} has an extended size that is cut off")
                    break
                size, header = little(self.data, offset + 4, 4), 8
            if size < header or offset + size > end:
                self.fail(f"section at {offset:#x} has a size of {size} bytes, which does not fit the file")
                break
            sections.append((kind, offset, offset + header, offset + size))
            offset += size
        trailing = end - offset
        if 0 < trailing:
            self.fail(f"{trailing} bytes follow the last section")
        return sections

    def read_depex(self, start: int, end: int):
        """The PPIs the expression requires, when it is a plain AND of them."""
        code = self.data[start:end]
        position = 0
        stack = 0
        pushed = []
        plain_and = True
        names = {0x02: "PUSH", 0x03: "AND", 0x04: "OR", 0x05: "NOT", 0x06: "TRUE", 0x07: "FALSE", 0x08: "END"}
        while position < len(code):
            opcode = code[position]
            if opcode in (0x00, 0x01, 0x09):
                self.fail(f"dependency opcode {opcode:#04x} (BEFORE, AFTER or SOR) has no place in a PEI module")
                return None
            if opcode not in names:
                self.fail(f"unknown dependency opcode {opcode:#04x} at {start + position:#x}")
                return None
            if opcode == 0x02:
                if position + 17 > len(code):
                    self.fail("a PUSH of the dependency expression is cut off")
                    return None
                pushed.append(guid_text(code[position + 1:position + 17]))
                self.lines.append(f"          PUSH {pushed[-1]}")
                stack += 1
                position += 17
                continue
            self.lines.append(f"          {names[opcode]}")
            if opcode in (0x03, 0x04):
                stack -= 1
                plain_and &= opcode == 0x03
            elif opcode in (0x06, 0x07):
                stack += 1
                plain_and = False
            elif opcode == 0x05:
                plain_and = False
            if stack < 1 and opcode != 0x08:
                self.fail(f"dependency opcode {names[opcode]} at {start + position:#x} has too few operands")
                return None
            position += 1
            if opcode == 0x08:
                break
        if not code or code[position - 1] != 0x08:
            self.fail("the dependency expression does not end with END")
        elif position != len(code):
            self.fail(f"{len(code) - position} bytes follow the END of the dependency expression")
        elif stack != 1:
            self.fail(f"the dependency expression leaves {stack} values, not one")
        return pushed if plain_and else None

    def read_pe32(self, start: int, end: int, data_start: int, data_alignment: int) -> None:
        image = self.data[start:end]
        if len(image) < 0x40 or image[:2] != b"MZ":
            self.fail("the PE32 section does not hold a PE image (no 'MZ')")
            return
        pe = little(image, 0x3C, 4)
        if pe + 24 + 40 > len(image) or image[pe:pe + 4] != b"PE\0\0":
            self.fail("the PE32 section's image has no PE signature")
            return
        machine, magic = little(image, pe + 4, 2), little(image, pe + 24, 2)
        alignment = little(image, pe + 24 + 32, 4)
        offset = start - data_start
        self.lines.append(f"          image: machine {machine:#06x}, magic {magic:#06x}, section alignment "
                          f"{alignment}, at data offset {offset:#x}")
        if machine != 0x14C or magic != 0x10B:
            self.fail(f"the image is not PE32 for i386 (machine {machine:#06x}, magic {magic:#06x})")
        if alignment and offset % alignment:
            self.fail(f"the image starts at data offset {offset:#x}, not on its section alignment {alignment}")
        if data_alignment < alignment:
            self.fail(f"the file asks for data alignment {data_alignment}, less than the image's {alignment}")

    def read(self, file_guid, depex_ppis):
        header = self.read_header()
        if header is None:
            return
        name, header_size, data_alignment, end = header
        if file_guid and name != file_guid.upper():
            self.fail(f"the file is named {name}, not {file_guid.upper()}")
        sections = self.read_sections(header_size, end)
        kinds = [kind for kind, _, _, _ in sections]
        if kinds.count(0x1B) != 1 or kinds.count(0x10) != 1:
            self.fail(f"the file has {kinds.count(0x1B)} PEI dependency sections and {kinds.count(0x10)} PE32 "
                      "sections, not one of each")
        elif kinds.index(0x1B) > kinds.index(0x10):
            self.fail("the dependency expression comes after the PE32 section")
        for kind in kinds:
            if kind not in (0x10, 0x19, 0x1B):
                self.fail(f"unexpected {SECTION_TYPES.get(kind, 'unknown')} section ({kind:#04x})")
        for kind, offset, start, stop in sections:
            self.lines.append(f"  {offset:#06x}  Section {SECTION_TYPES.get(kind, 'unknown')} ({kind:#04x}), "
                              f"{stop - offset} bytes")
            if kind == 0x1B:
                required = self.read_depex(start, stop)
                if depex_ppis and (required is None or sorted(required) != sorted(g.upper() for g in depex_ppis)):
                    self.fail(f"the dependency expression requires {required if required is not None else 'more'} "
                              f"rather than the AND of {sorted(g.upper() for g in depex_ppis)}")
            elif kind == 0x10:
                self.read_pe32(start, stop, header_size, data_alignment)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file", type=Path)
    parser.add_argument("--file-guid")
    parser.add_argument("--depex-ppi", action="append", default=[], metavar="GUID")
    parser.add_argument("--erase-polarity", type=int, choices=(0, 1), default=1)
    parser.add_argument("--quiet", action="store_true", help="print only the problems")
    arguments = parser.parse_args(argv)
    if not arguments.file.is_file():
        print(f"ffs_read: {arguments.file}: not a regular file", file=sys.stderr)
        return 2
    if arguments.file.stat().st_size > MAX_FILE:
        print(f"ffs_read: {arguments.file}: {arguments.file.stat().st_size} bytes is more than a firmware volume "
              f"holds ({MAX_FILE})", file=sys.stderr)
        return 2
    try:
        data = arguments.file.read_bytes()
    except OSError as error:
        print(f"ffs_read: {arguments.file}: {error.strerror}", file=sys.stderr)
        return 2
    reader = Reader(data, arguments.erase_polarity)
    reader.read(arguments.file_guid, arguments.depex_ppi)
    if not arguments.quiet:
        print(f"ffs_read: {arguments.file.name}, {len(data)} bytes")
        print("\n".join(reader.lines))
    for problem in reader.problems:
        print(f"ffs_read: {arguments.file.name}: {problem}", file=sys.stderr)
    if not reader.problems:
        print(f"ffs_read: {arguments.file.name}: checksums, sizes, state, sections and image alignment hold")
    return 1 if reader.problems else 0


if __name__ == "__main__":
    sys.exit(main())
