// Memory-mapped I/O on IA32: the one place where a physical address becomes
// a pointer, always through volatile accesses of the stated width.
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

VOID EFIAPI PlatformMmioReadBuffer (IN UINTN Address, IN UINTN Length, OUT VOID *Buffer) {
  volatile CONST UINT8 *Source = (volatile CONST UINT8 *)Address;
  UINT8 *Destination = (UINT8 *)Buffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    Destination[Index] = Source[Index];
  }
}

VOID EFIAPI PlatformMmioWriteBuffer (IN UINTN Address, IN UINTN Length, IN CONST VOID *Buffer) {
  volatile UINT8 *Destination = (volatile UINT8 *)Address;
  CONST UINT8 *Source = (CONST UINT8 *)Buffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    Destination[Index] = Source[Index];
  }
}
