// A read-modify-write of one byte of the paged NVRAM store (Fn0NvramPpi)
// that never writes back a byte it could not read: the other bits of a
// byte shared with the management processor are kept, or left alone.
#pragma once

#include <Ppi/TvxFn0Nvram.h>

// Reads byte Offset, keeps the bits of Keep, sets those of Set and writes
// the result back; *Byte receives the new value. Each access's status is
// asserted. When the read fails nothing is written, *Byte is 0 and the
// read's status is returned.
EFI_STATUS UpdateFn0NvramByte (IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi, IN UINT32 Offset, IN UINT8 Keep, IN UINT8 Set,
                               OUT UINT8 *Byte);
