"""Reading the map file that lld-link writes with /map.

The map lists the image's sections, every public symbol and, after them,
the file-local (static) ones, each with its section:offset, its address
(RVA plus the preferred load address) and the object it came from, and the
entry point's section:offset.
"""

import re
from dataclasses import dataclass


@dataclass
class MapSymbol:
    name: str
    section: int  # 1-based section number, as in the map
    offset: int
    rva: int
    origin: str  # the object file
    static: bool


@dataclass
class LinkMap:
    base: int
    entry: tuple  # (section, offset)
    symbols: list

    def named(self, name: str):
        """The public symbols called name."""
        return [symbol for symbol in self.symbols if symbol.name == name and not symbol.static]


class MapError(Exception):
    """The map file is not one lld-link wrote."""


_BASE = re.compile(r"^\s*Preferred load address is ([0-9A-Fa-f]+)\s*$")
_ENTRY = re.compile(r"^\s*entry point at\s+([0-9A-Fa-f]{4}):([0-9A-Fa-f]{8})\s*$")
_SYMBOL = re.compile(r"^\s*([0-9A-Fa-f]{4}):([0-9A-Fa-f]{8})\s+(\S+)\s+([0-9A-Fa-f]+)\s+(?:f\s+)?(\S.*?)\s*$")


def parse(text: str) -> LinkMap:
    """The load address, entry point and symbols of a map file's text."""
    base = None
    entry = None
    symbols = []
    part = None
    for line in text.splitlines():
        if match := _BASE.match(line):
            base = int(match.group(1), 16)
        elif match := _ENTRY.match(line):
            entry = (int(match.group(1), 16), int(match.group(2), 16))
        elif "Publics by Value" in line:
            part = "public"
        elif line.strip() == "Static symbols":
            part = "static"
        elif part and base is not None and (match := _SYMBOL.match(line)):
            symbols.append(MapSymbol(match.group(3), int(match.group(1), 16), int(match.group(2), 16),
                                     int(match.group(4), 16) - base, match.group(5), part == "static"))
    if base is None:
        raise MapError("no 'Preferred load address' line")
    if entry is None:
        raise MapError("no 'entry point at' line")
    return LinkMap(base, entry, symbols)
