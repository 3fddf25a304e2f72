// The general-purpose-input, bit-field and scan-chain service PPIs. Every
// access goes through Fn0Ppi, one byte (or one 16-bit element) at a time.
// Fields are given as a start byte Base and inclusive bit numbers counted
// from its bit 0; Buffer holds (EndBit >> 3) - (StartBit >> 3) + 1 bytes.
#pragma once

#include <Ppi/TvxFn0BitField.h>
#include <Ppi/TvxGpi.h>
#include <Ppi/TvxScanChain.h>

extern CONST TVX_GPI_PPI gTvxGpiPpi;
extern CONST TVX_FN0_BIT_FIELD_PPI gTvxFn0BitFieldPpi;
extern CONST TVX_SCAN_CHAIN_PPI gTvxScanChainPpi;

// Reads a field of the GPI level bank (bytes 0-8: window 0x40-0x43, 0x60-0x64).
EFI_STATUS EFIAPI GpiRead (IN CONST TVX_GPI_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit, OUT VOID *Buffer);
// Reconfigures input (Base, Bit): clears its enable bit, writes Type to
// window 0x4C and Mode to 0x4E, and enables it again unless Type is 0. A bad
// Type or Mode is refused after the input has been disabled.
EFI_STATUS EFIAPI GpiConfigure (IN CONST TVX_GPI_PPI *This, IN UINT32 Base, IN UINT32 Bit, IN UINT32 Type, IN UINT32 Mode);
// Reads a field of the bit-field bank (bytes 0-16: window 0xB0-0xB7, 0xF8-0x100).
EFI_STATUS EFIAPI BitFieldRead (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit,
                                IN OUT VOID *Buffer);
// Writes a field of the bit-field bank by read-modify-write of each byte.
EFI_STATUS EFIAPI BitFieldWrite (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit,
                                 IN OUT VOID *Buffer);
// Sets one bit of the set-bit bank (bytes 0-16: window 0x120-0x130) when
// Value is 1; Value 0 touches nothing.
EFI_STATUS EFIAPI BitFieldSetBit (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 Bit, IN UINT32 Value);
// Reads a field of the scan chain (bytes 0-255), each byte through the
// sequence at window 0xB8. A byte the chain does not present after 100
// restarts (500 microseconds apart) gives EFI_DEVICE_ERROR.
EFI_STATUS EFIAPI ScanChainRead (IN CONST TVX_SCAN_CHAIN_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit,
                                 OUT VOID *Buffer);
