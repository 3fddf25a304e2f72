// Packing a debug message's arguments into its status-code record: one
// argument per directive of the format, in order and without alignment, in
// the widths the status-code listener reads them with.
#pragma once

#include <Base.h>

// Packs the arguments in Marker for the directives of Format into the
// record's argument area, which starts at BaseListMarker and ends at
// FormatString (where the record's copy of the format begins).
//
// After each "%" the characters ".", "-", "+", " " and the digits are
// skipped, "l" or "L" marks a 64-bit argument and "*" takes a 4-byte width.
// Then "X", "x" and "d" take 4 bytes (8 when marked); "p" takes PointerSize
// bytes (8 when marked); "s", "S", "a", "g", "t", "c" and "r" take
// PointerSize bytes; any other type character takes nothing.
//
// PointerSize is the width of the image's UINTN: sizeof (UINTN) when the
// module packs its own messages, 4 for the layout the IA32 image sends. A
// narrower PointerSize keeps the low bytes of each value and a status in its
// 32-bit form, as that image would have passed it.
//
// Returns FALSE when the arguments would run past the end of the area;
// nothing is then written past it. The caller raises the assertion, so that
// it names the debug library's own source.
BOOLEAN PackDebugArguments (IN CONST CHAR8 *Format, IN VA_LIST Marker, IN UINTN PointerSize, IN CHAR8 *BaseListMarker,
                            IN CHAR8 *FormatString);
