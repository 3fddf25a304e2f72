// Port I/O on IA32 with the in and out instructions.
#include <Library/PlatformLib.h>

// Each access becomes one port instruction: a Width of 1 or 2 selects a byte or a word, and any
// other value a dword. Port is cut to 16 bits, and narrow reads come back zero-extended.
UINT32 EFIAPI PlatformIoRead (IN UINTN Port, IN UINTN Width) {
  UINT16 PortNumber = (UINT16)Port;
  if (Width == 1) {
    UINT8 Value;
    __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(PortNumber));
    return Value;
  }
  if (Width == 2) {
    UINT16 Value;
    __asm__ __volatile__("inw %w1, %w0" : "=a"(Value) : "Nd"(PortNumber));
    return Value;
  }
  UINT32 Value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(Value) : "Nd"(PortNumber));
  return Value;
}

VOID EFIAPI PlatformIoWrite (IN UINTN Port, IN UINTN Width, IN UINT32 Value) {
  UINT16 PortNumber = (UINT16)Port;
  if (Width == 1) {
    // Only the low bits go out: a Value of 0x1234 sends 0x34.
    __asm__ __volatile__("outb %b0, %w1" : : "a"((UINT8)Value), "Nd"(PortNumber));
  } else if (Width == 2) {
    __asm__ __volatile__("outw %w0, %w1" : : "a"((UINT16)Value), "Nd"(PortNumber));
  } else {
    __asm__ __volatile__("outl %0, %w1" : : "a"(Value), "Nd"(PortNumber));
  }
}
