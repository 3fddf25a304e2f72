// Memory-mapped I/O on IA32: the one place where a physical address becomes
// a pointer, always through volatile accesses of the stated width (block
// copies: of the widths below).
#include <Library/PlatformLib.h>

UINT64 EFIAPI PlatformMmioRead (IN UINTN Address, IN UINTN Width) {
  switch (Width) {
    case 1:
      return *(volatile CONST UINT8 *)Address;
    case 2:
      return *(volatile CONST UINT16 *)Address;
    case 4:
      return *(volatile CONST UINT32 *)Address;
    default:
      return *(volatile CONST UINT64 *)Address;
  }
}

VOID EFIAPI PlatformMmioWrite (IN UINTN Address, IN UINTN Width, IN UINT64 Value) {
  switch (Width) {
    case 1:
      *(volatile UINT8 *)Address = (UINT8)Value;
      break;
    case 2:
      *(volatile UINT16 *)Address = (UINT16)Value;
      break;
    case 4:
      *(volatile UINT32 *)Address = (UINT32)Value;
      break;
    default:
      *(volatile UINT64 *)Address = Value;
      break;
  }
}

// A buffer word that may sit at any address and alias any object: x86
// loads and stores ordinary memory at any alignment.
typedef UINT32 __attribute__ ((may_alias, aligned (1))) UNALIGNED_UINT32;

// Block copies between a window and an ordinary buffer move the window's
// aligned dwords whole and the bytes before and after them one by one, in
// ascending order, as a memory copy on IA32 does. The windows they serve
// (flash, the NVRAM window, video memory) are memory: each byte reads and
// writes as its own byte access would, and a dword costs one bus cycle
// rather than four.
VOID EFIAPI PlatformMmioReadBuffer (IN UINTN Address, IN UINTN Length, OUT VOID *Buffer) {
  UINT8 *Destination = (UINT8 *)Buffer;
  for (; Length > 0 && (Address & 3) != 0; Address++, Length--) {
    *Destination++ = *(volatile CONST UINT8 *)Address;
  }
  for (; Length >= 4; Address += 4, Length -= 4, Destination += 4) {
    *(UNALIGNED_UINT32 *)Destination = *(volatile CONST UINT32 *)Address;
  }
  for (; Length > 0; Address++, Length--) {
    *Destination++ = *(volatile CONST UINT8 *)Address;
  }
}

VOID EFIAPI PlatformMmioWriteBuffer (IN UINTN Address, IN UINTN Length, IN CONST VOID *Buffer) {
  CONST UINT8 *Source = (CONST UINT8 *)Buffer;
  for (; Length > 0 && (Address & 3) != 0; Address++, Length--) {
    *(volatile UINT8 *)Address = *Source++;
  }
  for (; Length >= 4; Address += 4, Length -= 4, Source += 4) {
    *(volatile UINT32 *)Address = *(CONST UNALIGNED_UINT32 *)Source;
  }
  for (; Length > 0; Address++, Length--) {
    *(volatile UINT8 *)Address = *Source++;
  }
}
