// A Fn0NvramPpi for tests of steps that take one as a parameter: one-byte
// reads answer from a script or fail, writes are recorded and change
// nothing else. One instance is live at a time.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <Ppi/TvxFn0Nvram.h>

namespace tvx::test {

class ScriptedFn0Nvram {
 public:
  ScriptedFn0Nvram();
  ~ScriptedFn0Nvram();
  ScriptedFn0Nvram(const ScriptedFn0Nvram&) = delete;
  ScriptedFn0Nvram& operator=(const ScriptedFn0Nvram&) = delete;

  const TVX_FN0_NVRAM_PPI* ppi() const { return &ppi_; }

  std::map<uint32_t, uint8_t> bytes;                 // what a read of an offset answers (0 when absent)
  std::set<uint32_t> failingReads;                   // offsets whose reads fail with EFI_DEVICE_ERROR
  std::vector<std::pair<uint32_t, uint8_t>> writes;  // (offset, byte) in order

 private:
  static EFI_STATUS EFIAPI Read(const TVX_FN0_NVRAM_PPI* This, UINT32 Offset, UINT32 Size, VOID* Buffer);
  static EFI_STATUS EFIAPI Write(const TVX_FN0_NVRAM_PPI* This, UINT32 Offset, UINT32 Size, const VOID* Buffer);

  TVX_FN0_NVRAM_PPI ppi_;
};

}  // namespace tvx::test
