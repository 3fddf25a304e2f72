#!/usr/bin/env python3
"""Checks that TvxInitPeim.efi is the image a PEI core can run in place.

Each check is a failure when it does not hold:
  - PE32 for i386, an executable image whose relocations are not stripped;
  - subsystem EFI boot service driver;
  - no imports (no import, delay-import or import-address table);
  - base relocations present, well formed, all of the 32-bit kind;
  - the entry point is _ModuleEntryPoint;
  - laid out to run in place: file alignment equal to section alignment and
    every section's file offset equal to its address, with all its bytes in
    the file (flash has no zero-filled tail);
  - no writable data: no section with the write attribute has a nonzero
    size (a write to a global is lost in flash). The failure names the
    symbols that landed there.

Usage: pe_check.py --image TvxInitPeim.efi --map TvxInitPeim.map [--objects objects.txt]
Exit status: 0 when every check holds, 1 when one fails, 2 on unusable input.
"""

import argparse
import shutil
import struct
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import lldmap  # noqa: E402
import pecoff  # noqa: E402
import symbols  # noqa: E402

ENTRY_SYMBOL = "__ModuleEntryPoint"  # _ModuleEntryPoint with the IA32 underscore
RELOC_ABSOLUTE = 0  # padding entry
RELOC_HIGHLOW = 3  # 32-bit address


class InputError(Exception):
    """An input file that cannot be checked at all."""


def read_file(path: Path, what: str) -> bytes:
    if not path.is_file():
        raise InputError(f"{path}: the {what} is not a regular file")
    try:
        return path.read_bytes()
    except OSError as error:
        raise InputError(f"{path}: {error.strerror}") from error


def relocation_problems(image: pecoff.PeImage, data: bytes):
    """Problems of the base relocation table, and the number of 32-bit fixups."""
    rva, size = image.directory(pecoff.DIR_BASERELOC)
    if size == 0:
        return ["no base relocations: the image cannot be moved to its flash address"], 0
    section = image.section_at(rva)
    if section is None or rva + size > section.virtual_address + section.raw_size:
        return [f"the base relocation table ({size} bytes at {rva:#x}) is not inside a section"], 0
    position = section.raw_pointer + (rva - section.virtual_address)
    end = position + size
    problems = []
    fixups = 0
    while position < end:
        if position + 8 > end:
            problems.append(f"base relocation block at file offset {position:#x} is cut short")
            break
        page, block_size = struct.unpack_from("<II", data, position)
        if block_size < 8 or position + block_size > end or block_size % 2:
            problems.append(f"base relocation block at file offset {position:#x} has a bad size {block_size}")
            break
        for (entry,) in struct.iter_unpack("<H", data[position + 8:position + block_size]):
            kind, offset = entry >> 12, entry & 0xFFF
            if kind == RELOC_HIGHLOW:
                fixups += 1
                if image.section_at(page + offset) is None:
                    problems.append(f"a base relocation points outside every section ({page + offset:#x})")
            elif kind != RELOC_ABSOLUTE:
                problems.append(f"base relocation of kind {kind} at {page + offset:#x}: only 32-bit fixups belong in IA32")
        position += block_size
    if fixups == 0 and not problems:
        problems.append("the base relocation table holds no fixup")
    return problems, fixups


def writable_symbols(section_number: int, link_map, objects):
    """The symbols of the map in a section, else those in the objects' writable sections."""
    names = [(symbol.name, symbol.origin) for symbol in link_map.symbols if symbol.section == section_number]
    if not names and objects:
        tool = shutil.which("llvm-nm")
        if tool:
            for object_path in objects:
                result = subprocess.run([tool, "--defined-only", str(object_path)], capture_output=True, text=True,
                                        check=False)
                for line in result.stdout.splitlines():
                    fields = line.split()
                    if len(fields) == 3 and fields[1] in "dDbB":
                        names.append((fields[2], Path(object_path).name))
    readable = symbols.readable(name for name, _ in names)
    return [f"{readable[name]} ({origin})" for name, origin in names]


def check(image_path: Path, map_path: Path, objects_path):
    data = read_file(image_path, "image")
    map_text = read_file(map_path, "map file").decode("utf-8", "replace")
    objects = []
    if objects_path is not None:
        objects = [Path(line) for line in read_file(objects_path, "object list").decode().splitlines() if line.strip()]
    try:
        image = pecoff.parse(data)
        link_map = lldmap.parse(map_text)
    except (pecoff.PeError, lldmap.MapError) as error:
        return [str(error)], []

    problems = []
    facts = []
    if image.machine != pecoff.MACHINE_I386:
        problems.append(f"machine {image.machine:#06x} is not i386 ({pecoff.MACHINE_I386:#06x})")
    if not image.characteristics & pecoff.FILE_EXECUTABLE_IMAGE:
        problems.append("the file is not marked as an executable image")
    if image.characteristics & pecoff.FILE_RELOCS_STRIPPED:
        problems.append("the file is marked as having its relocations stripped")
    facts.append("PE32 for i386")
    if image.subsystem != pecoff.SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER:
        problems.append(f"subsystem {image.subsystem} is not EFI boot service driver "
                        f"({pecoff.SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER})")
    facts.append("EFI boot service driver")

    for slot, what in ((pecoff.DIR_IMPORT, "import table"), (pecoff.DIR_DELAY_IMPORT, "delay-import table"),
                       (pecoff.DIR_IAT, "import address table")):
        if image.directory(slot)[1] != 0:
            problems.append(f"the image has an {what}: a PEI module can import nothing")
    facts.append("no imports")

    relocation_issues, fixups = relocation_problems(image, data)
    problems += relocation_issues
    facts.append(f"{fixups} base relocations")

    entries = link_map.named(ENTRY_SYMBOL)
    if len(entries) != 1:
        problems.append(f"the map has {len(entries)} public symbols {ENTRY_SYMBOL}, not one")
    else:
        entry = entries[0]
        if (entry.section, entry.offset) != link_map.entry:
            problems.append(f"the map's entry point {link_map.entry[0]:04x}:{link_map.entry[1]:08x} is not "
                            f"_ModuleEntryPoint ({entry.section:04x}:{entry.offset:08x})")
        if image.entry_point != entry.rva:
            problems.append(f"the entry point {image.entry_point:#x} is not _ModuleEntryPoint ({entry.rva:#x})")
        facts.append(f"entry _ModuleEntryPoint at {entry.rva:#x}")

    if image.file_alignment != image.section_alignment:
        problems.append(f"file alignment {image.file_alignment} differs from section alignment "
                        f"{image.section_alignment}: the file is not laid out as it runs")
    for section in image.sections:
        if section.raw_pointer != section.virtual_address and section.raw_size:
            problems.append(f"section {section.name} lies at file offset {section.raw_pointer:#x} but runs at "
                            f"{section.virtual_address:#x}: it cannot run in place")
        if section.virtual_size > section.raw_size:
            problems.append(f"section {section.name} has {section.virtual_size - section.raw_size} bytes that are "
                            "not in the file (zero-filled when loaded; flash has no such bytes)")
        if section.raw_pointer + section.raw_size > len(data):
            problems.append(f"section {section.name} runs past the end of the file")
    facts.append(f"runs in place (alignment {image.section_alignment})")

    for number, section in enumerate(image.sections, start=1):
        if section.writable and (section.virtual_size or section.raw_size):
            names = writable_symbols(number, link_map, objects)
            problems.append(f"writable section {section.name} ({max(section.virtual_size, section.raw_size)} bytes "
                            f"at {section.virtual_address:#x}) holds: {', '.join(names) or 'no named symbol'}")
    facts.append("no writable data")
    return problems, facts


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--image", type=Path, required=True)
    parser.add_argument("--map", type=Path, required=True)
    parser.add_argument("--objects", type=Path, help="list of the image's object files, one per line")
    arguments = parser.parse_args(argv)
    try:
        problems, facts = check(arguments.image, arguments.map, arguments.objects)
    except InputError as error:
        print(f"pe_check: {error}", file=sys.stderr)
        return 2
    if problems:
        for problem in problems:
            print(f"pe_check: {arguments.image.name}: {problem}", file=sys.stderr)
        return 1
    print(f"pe_check: {arguments.image.name}: {', '.join(facts)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
