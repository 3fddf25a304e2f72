// Test support for the EV store and its clients: a server whose EV area the
// test chooses, brought up by the module's own bus set-up and enumeration,
// calls of the store's operations, an independent check of the checksum
// word, and a Fn0NvramPpi stand-in that records every NVRAM access and can
// make chosen ones fail.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sim/boot/EvStoreImage.h"
#include "tests/firmware/support/ModuleTest.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/Enumerate.h>
#include <Init/TvxInitPeim/EvStore.h>
#include <Init/TvxInitPeim/Fn0.h>

namespace tvx::test {

// One NVRAM access through the stand-in.
struct NvramAccess {
  bool write;
  UINT32 offset;
  UINT32 size;
};

// A Fn0NvramPpi that forwards to the module's own and records what passes.
// `fail` (when set) is asked before each access; true makes it fail with
// EFI_DEVICE_ERROR without touching NVRAM. One recorder is active at a time.
class RecordingNvram {
 public:
  RecordingNvram();
  ~RecordingNvram();
  RecordingNvram(const RecordingNvram&) = delete;
  RecordingNvram& operator=(const RecordingNvram&) = delete;

  const TVX_FN0_NVRAM_PPI* ppi() const { return &ppi_; }
  std::vector<NvramAccess> accesses;
  std::function<bool(const NvramAccess&)> fail;

  // TRUE when every byte read lies in [first, last] or in one of `also`.
  bool readsWithin(UINT32 first, UINT32 last, const std::vector<UINT32>& also = {}) const;

 private:
  static EFI_STATUS EFIAPI Read(IN CONST TVX_FN0_NVRAM_PPI* This, IN UINT32 Offset, IN UINT32 Size, OUT VOID* Buffer);
  static EFI_STATUS EFIAPI Write(IN CONST TVX_FN0_NVRAM_PPI* This, IN UINT32 Offset, IN UINT32 Size,
                                 IN CONST VOID* Buffer);
  TVX_FN0_NVRAM_PPI ppi_;
};

class EvStoreFixture : public ModuleTest {
 protected:
  // The scenario's EV area: size word `areaSize`, the area zeroed, then
  // `evs` from 0xFFFF down with a valid checksum word. Before the first
  // session() call.
  void useStore(uint32_t areaSize, const std::vector<sim::EvEntry>& evs = {});

  // Brings the ASIC up with the module's own bus set-up and enumeration, so
  // that the store's handshake and NVRAM paths answer.
  void bringUp();

  // The store's operations through the module's Fn0NvramPpi, or through
  // `nvram` when given. Names are copied, so the caller's text stays.
  EFI_STATUS write(const std::string& name, const std::vector<uint8_t>& value, const RecordingNvram* nvram = nullptr);
  EFI_STATUS set(const std::string& name, const std::vector<uint8_t>& value);
  // EvGet with a buffer of bufferSize bytes; `value` holds what it filled,
  // reportedSize what it said *DataSize was.
  EFI_STATUS get(const std::string& name, std::vector<uint8_t>& value, UINTN bufferSize = 0x10000,
                 const RecordingNvram* nvram = nullptr);
  UINTN reportedSize = 0;

  // The NVRAM bytes first..last, from `last` down (the order records read).
  std::vector<uint8_t> down(uint32_t last, uint32_t first);
  // The checksum word as stored, and whether it matches the area.
  uint16_t checksumWord();
  bool checksumHolds();
  uint32_t areaSize();
};

}  // namespace tvx::test
