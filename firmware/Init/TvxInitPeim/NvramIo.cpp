// The NVRAM as a byte store behind the paged registers of function 0's
// window (Fn0NvramPpi): select a 32-byte page, move up to 32 bytes, go on
// with the next page. The page register is left on the last page used.
// A single byte (the EV store moves its bytes one at a time) makes the same
// accesses without the page loop's bookkeeping (no helper of its own: the
// host build would give a helper call hooks on every byte).
#include "Init/TvxInitPeim/Fn0.h"
#include "Init/TvxInitPeim/NvramServices.h"

#include <TarvexAsic.h>

extern CONST TVX_FN0_NVRAM_PPI gTvxFn0NvramPpi = {Fn0NvramRead, Fn0NvramWrite};

namespace {

// Moves Size bytes between Buffer and NVRAM from Offset on, page by page.
// The page and data registers always fit the window, so the accesses go
// to it unchecked; a zero Size still selects a page and is then refused as
// the window refuses an empty transfer, unless Offset starts a page.
template <typename Transfer>
EFI_STATUS TransferPages (UINT32 Offset, UINT32 Size, Transfer Move) {
  UINT16 Page = (UINT16)(Offset >> 5);
  UINT16 LastPage = (UINT16)((Offset + Size - 1) >> 5);
  UINT32 Done = 0;
  UINT32 Remaining = Size;
  while (Page <= LastPage) {
    UINT32 InPage = Offset & (TARVEX_NV_PAGE_SIZE - 1);
    UINT32 Chunk = Remaining > TARVEX_NV_PAGE_SIZE - InPage ? TARVEX_NV_PAGE_SIZE - InPage : Remaining;
    Fn0WindowWrite (TARVEX_NV_PAGE_LOW, 2, 1, &Page);
    if (Chunk == 0) {
      return EFI_INVALID_PARAMETER;
    }
    Move ((UINT16)(TARVEX_NV_PAGE_DATA + InPage), (UINT16)Chunk, Done);
    Offset += Chunk;
    Done += Chunk;
    Remaining -= Chunk;
    Page++;
    if (Page == 0) {
      break;  // past the last page the register can name
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI Fn0NvramRead (IN CONST TVX_FN0_NVRAM_PPI *This, IN UINT32 Offset, IN UINT32 Size, OUT VOID *Buffer) {
  (VOID) This;
  if (Size == 1) {
    Fn0WindowWrite (TARVEX_NV_PAGE_LOW, (UINT16)(Offset >> 5));
    *(UINT8 *)Buffer = Fn0WindowRead ((UINT16)(TARVEX_NV_PAGE_DATA + (Offset & (TARVEX_NV_PAGE_SIZE - 1))));
    return EFI_SUCCESS;
  }
  return TransferPages (Offset, Size, [Buffer] (UINT16 Register, UINT16 Count, UINT32 Done) {
    Fn0WindowRead (Register, 1, Count, (UINT8 *)Buffer + Done);
  });
}

EFI_STATUS EFIAPI Fn0NvramWrite (IN CONST TVX_FN0_NVRAM_PPI *This, IN UINT32 Offset, IN UINT32 Size, IN CONST VOID *Buffer) {
  (VOID) This;
  if (Size == 1) {
    Fn0WindowWrite (TARVEX_NV_PAGE_LOW, (UINT16)(Offset >> 5));
    Fn0WindowWrite ((UINT16)(TARVEX_NV_PAGE_DATA + (Offset & (TARVEX_NV_PAGE_SIZE - 1))), *(CONST UINT8 *)Buffer);
    return EFI_SUCCESS;
  }
  return TransferPages (Offset, Size, [Buffer] (UINT16 Register, UINT16 Count, UINT32 Done) {
    Fn0WindowWrite (Register, 1, Count, (CONST UINT8 *)Buffer + Done);
  });
}
