// Fn0BitFieldPpi: bit fields of the function-0 bit-field and set-bit banks.
#pragma once

#include <Base.h>

// Reads and writes bits by position: callers locate the table by this GUID and pass it back as
// This.
inline constexpr EFI_GUID gTvxFn0BitFieldPpiGuid = {0xBE280236, 0x9C89, 0x48FD, {0x8A, 0x0E, 0x63, 0x03, 0xBD, 0x4E, 0xEA, 0x8D}};

typedef struct _TVX_FN0_BIT_FIELD_PPI TVX_FN0_BIT_FIELD_PPI;

// Shared by read and write, hence the IN OUT Buffer: a read fills it, a write takes the field's
// new bits from it.
typedef EFI_STATUS (EFIAPI *TVX_BIT_FIELD_ACCESS) (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 StartBit,
                                                   IN UINT32 EndBit, IN OUT VOID *Buffer);

typedef EFI_STATUS (EFIAPI *TVX_BIT_FIELD_SET_BIT) (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 Bit,
                                                    IN UINT32 Value);

struct _TVX_FN0_BIT_FIELD_PPI {
  TVX_BIT_FIELD_ACCESS BitFieldRead;
  TVX_BIT_FIELD_ACCESS BitFieldWrite;
  TVX_BIT_FIELD_SET_BIT BitFieldSetBit;
};
