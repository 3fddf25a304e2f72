// The scripted Fn0NvramPpi.
#include "tests/firmware/support/ScriptedFn0Nvram.h"

#include <stdexcept>

namespace tvx::test {

namespace {

// Stands in for NVRAM with a byte script for reads and a log for writes. The static callbacks
// ignore the PPI pointer they are given and use this one, set by the constructor and cleared by
// the destructor.
ScriptedFn0Nvram* live = nullptr;

}  // namespace

ScriptedFn0Nvram::ScriptedFn0Nvram() : ppi_{Read, Write} {
  // A throwing constructor runs no destructor, so the first instance stays live.
  if (live != nullptr) throw std::logic_error("one ScriptedFn0Nvram at a time");
  live = this;
}

ScriptedFn0Nvram::~ScriptedFn0Nvram() {
  live = nullptr;
}

EFI_STATUS EFIAPI ScriptedFn0Nvram::Read(const TVX_FN0_NVRAM_PPI*, UINT32 Offset, UINT32 Size, VOID* Buffer) {
  auto* bytes = static_cast<UINT8*>(Buffer);
  for (UINT32 i = 0; i < Size; ++i) {
    // Bytes ahead of the failing offset have already been stored in Buffer.
    if (live->failingReads.count(Offset + i) != 0) return EFI_DEVICE_ERROR;
    auto found = live->bytes.find(Offset + i);
    bytes[i] = found == live->bytes.end() ? 0 : found->second;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ScriptedFn0Nvram::Write(const TVX_FN0_NVRAM_PPI*, UINT32 Offset, UINT32 Size, const VOID* Buffer) {
  const auto* bytes = static_cast<const UINT8*>(Buffer);
  // Logged one byte at a time; `bytes` is unchanged, so later reads still follow the script.
  for (UINT32 i = 0; i < Size; ++i) live->writes.emplace_back(Offset + i, bytes[i]);
  return EFI_SUCCESS;
}

}  // namespace tvx::test
