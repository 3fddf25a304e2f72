"""Reading a PE/COFF image's headers, written from the public PE/COFF layout.

Only what the image checks and the size report need: the COFF file header,
the PE32 optional header with its data directories, and the section table.
Every offset is checked against the file's length, so a truncated or foreign
file gives a PeError, never an exception from deep inside.
"""

import struct
from dataclasses import dataclass, field

MACHINE_I386 = 0x014C
MAGIC_PE32 = 0x010B
SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER = 11

FILE_RELOCS_STRIPPED = 0x0001
FILE_EXECUTABLE_IMAGE = 0x0002

SCN_CNT_CODE = 0x00000020
SCN_CNT_INITIALIZED_DATA = 0x00000040
SCN_CNT_UNINITIALIZED_DATA = 0x00000080
SCN_MEM_DISCARDABLE = 0x02000000
SCN_MEM_EXECUTE = 0x20000000
SCN_MEM_READ = 0x40000000
SCN_MEM_WRITE = 0x80000000

# Data directory slots.
DIR_EXPORT = 0
DIR_IMPORT = 1
DIR_BASERELOC = 5
DIR_DEBUG = 6
DIR_IAT = 12
DIR_DELAY_IMPORT = 13


class PeError(Exception):
    """The file is not a PE32 image this module can read."""


@dataclass
class Section:
    name: str
    virtual_size: int
    virtual_address: int
    raw_size: int
    raw_pointer: int
    characteristics: int

    @property
    def writable(self) -> bool:
        return bool(self.characteristics & SCN_MEM_WRITE)

    def flags(self) -> str:
        """Short access flags, for example 'r-x' or 'rw-'."""
        c = self.characteristics
        return (("r" if c & SCN_MEM_READ else "-") + ("w" if c & SCN_MEM_WRITE else "-")
                + ("x" if c & SCN_MEM_EXECUTE else "-") + (" discardable" if c & SCN_MEM_DISCARDABLE else ""))


@dataclass
class PeImage:
    file_size: int
    machine: int
    characteristics: int
    magic: int
    entry_point: int
    image_base: int
    section_alignment: int
    file_alignment: int
    size_of_image: int
    size_of_headers: int
    subsystem: int
    directories: list = field(default_factory=list)  # (rva, size) per slot
    sections: list = field(default_factory=list)

    def directory(self, slot: int):
        return self.directories[slot] if slot < len(self.directories) else (0, 0)

    def section_at(self, rva: int):
        """The section holding the address rva, or None."""
        for section in self.sections:
            if section.virtual_address <= rva < section.virtual_address + max(section.virtual_size, section.raw_size):
                return section
        return None


def _unpack(fmt: str, data: bytes, offset: int, what: str):
    size = struct.calcsize(fmt)
    if offset < 0 or offset + size > len(data):
        raise PeError(f"truncated: the {what} at offset {offset:#x} runs past the end of the file ({len(data)} bytes)")
    return struct.unpack_from(fmt, data, offset)


def parse(data: bytes) -> PeImage:
    """Parses the headers of a PE32 image held in data."""
    (mz,) = _unpack("<2s", data, 0, "DOS header")
    if mz != b"MZ":
        raise PeError("no DOS header (the file does not start with 'MZ')")
    (pe_offset,) = _unpack("<I", data, 0x3C, "DOS header")
    (signature,) = _unpack("<4s", data, pe_offset, "PE signature")
    if signature != b"PE\0\0":
        raise PeError(f"no PE signature at offset {pe_offset:#x}")
    machine, section_count, _, _, _, optional_size, characteristics = _unpack(
        "<HHIIIHH", data, pe_offset + 4, "COFF file header")
    optional = pe_offset + 24
    (magic,) = _unpack("<H", data, optional, "optional header")
    if magic != MAGIC_PE32:
        raise PeError(f"optional header magic {magic:#06x} is not PE32 ({MAGIC_PE32:#06x})")
    if optional_size < 96:
        raise PeError(f"optional header of {optional_size} bytes is too short for PE32")
    (entry_point,) = _unpack("<I", data, optional + 16, "optional header")
    image_base, section_alignment, file_alignment = _unpack("<III", data, optional + 28, "optional header")
    size_of_image, size_of_headers = _unpack("<II", data, optional + 56, "optional header")
    (subsystem,) = _unpack("<H", data, optional + 68, "optional header")
    (directory_count,) = _unpack("<I", data, optional + 92, "optional header")
    directory_count = min(directory_count, (optional_size - 96) // 8)
    directories = [_unpack("<II", data, optional + 96 + 8 * slot, "data directory") for slot in range(directory_count)]
    image = PeImage(len(data), machine, characteristics, magic, entry_point, image_base, section_alignment,
                    file_alignment, size_of_image, size_of_headers, subsystem, directories)
    table = optional + optional_size
    for index in range(section_count):
        raw_name, virtual_size, virtual_address, raw_size, raw_pointer, _, _, _, _, section_characteristics = _unpack(
            "<8sIIIIIIHHI", data, table + 40 * index, "section table")
        name = raw_name.rstrip(b"\0").decode("ascii", "replace")
        image.sections.append(Section(name, virtual_size, virtual_address, raw_size, raw_pointer,
                                      section_characteristics))
    return image
