// Test support for the EV store.
#include "tests/firmware/support/EvStoreFixture.h"

#include <Init/TvxInitPeim/Enumerate.h>
#include <Init/TvxInitPeim/Fn0.h>
#include <Init/TvxInitPeim/NvramServices.h>

namespace tvx::test {

namespace {

// Lays out an EV area in NVRAM, runs the store's operations on it inside call(), and checks the
// bytes and checksum word they leave. useStore() edits the scenario, so it comes before bringUp(),
// which builds the server; the operations follow. A RecordingNvram can sit between EvStoreWrite or
// EvStoreGet and the module's own PPI. Its static callbacks reach the instance through this
// pointer, so the recorder must live as long as its PPI is in use.
RecordingNvram* gActive = nullptr;

// Gives a writable, NUL-terminated copy, because the operations take a non-const name pointer.
std::vector<CHAR8> moduleText(const std::string& name) {
  std::vector<CHAR8> text(name.begin(), name.end());
  text.push_back('\0');
  return text;
}

}  // namespace

RecordingNvram::RecordingNvram() : ppi_{Read, Write} {
  gActive = this;
}

RecordingNvram::~RecordingNvram() {
  gActive = nullptr;
}

bool RecordingNvram::readsWithin(UINT32 first, UINT32 last, const std::vector<UINT32>& also) const {
  for (const NvramAccess& access : accesses) {
    if (access.write) continue;
    // Each byte is judged on its own, so a four-byte read at 0x14 outside the range passes only if
    // 0x14 to 0x17 are all listed. A read of size 0 passes.
    for (UINT32 offset = access.offset; offset < access.offset + access.size; ++offset) {
      const bool listed = std::find(also.begin(), also.end(), offset) != also.end();
      if (!listed && (offset < first || offset > last)) return false;
    }
  }
  return true;
}

EFI_STATUS EFIAPI RecordingNvram::Read(IN CONST TVX_FN0_NVRAM_PPI*, IN UINT32 Offset, IN UINT32 Size,
                                       OUT VOID* Buffer) {
  const NvramAccess access{false, Offset, Size};
  // Recorded before `fail` is asked, so refused accesses appear in the list too.
  gActive->accesses.push_back(access);
  if (gActive->fail && gActive->fail(access)) return EFI_DEVICE_ERROR;
  return gTvxFn0NvramPpi.Fn0NvramRead(&gTvxFn0NvramPpi, Offset, Size, Buffer);
}

EFI_STATUS EFIAPI RecordingNvram::Write(IN CONST TVX_FN0_NVRAM_PPI*, IN UINT32 Offset, IN UINT32 Size,
                                        IN CONST VOID* Buffer) {
  const NvramAccess access{true, Offset, Size};
  gActive->accesses.push_back(access);
  if (gActive->fail && gActive->fail(access)) return EFI_DEVICE_ERROR;
  return gTvxFn0NvramPpi.Fn0NvramWrite(&gTvxFn0NvramPpi, Offset, Size, Buffer);
}

void EvStoreFixture::useStore(uint32_t areaSize, const std::vector<sim::EvEntry>& evs) {
  sim::PagedImage& nvram = scenario.server.nvram;
  // Clears 0x1000 to 0xFFFF; the bytes below, including the size word at 0x14, are left to
  // writeEvStore().
  std::fill(nvram.begin() + 0x1000, nvram.begin() + 0x10000, 0x00);
  sim::writeEvStore(nvram, areaSize, evs);
}

void EvStoreFixture::bringUp() {
  call([] {
    InitializeFn0Services();
    InitializeFn2Services();
    FindandEnumerateTarvex();
  });
}

EFI_STATUS EvStoreFixture::write(const std::string& name, const std::vector<uint8_t>& value,
                                 const RecordingNvram* nvram) {
  // This is what the caller sees if the step ends the boot before a status is assigned.
  EFI_STATUS status = EFI_ABORTED;
  call([&] {
    std::vector<CHAR8> text = moduleText(name);
    std::vector<uint8_t> data = value;
    UINTN size = data.size();
    status = EvStoreWrite(nvram != nullptr ? nvram->ppi() : &gTvxFn0NvramPpi, text.data(), &size,
                          data.empty() ? nullptr : data.data());
  });
  return status;
}

EFI_STATUS EvStoreFixture::set(const std::string& name, const std::vector<uint8_t>& value) {
  EFI_STATUS status = EFI_ABORTED;
  call([&] {
    std::vector<CHAR8> text = moduleText(name);
    std::vector<uint8_t> data = value;
    UINTN size = data.size();
    status = gTvxEvAccessPpi.EvSet(&gTvxEvAccessPpi, text.data(), &size, data.empty() ? nullptr : data.data());
  });
  return status;
}

EFI_STATUS EvStoreFixture::get(const std::string& name, std::vector<uint8_t>& value, UINTN bufferSize,
                               const RecordingNvram* nvram) {
  EFI_STATUS status = EFI_ABORTED;
  call([&] {
    std::vector<CHAR8> text = moduleText(name);
    // Keeps at least one byte so that the data pointer is valid even for a bufferSize of 0. The
    // 0xEE filling shows which bytes the store left untouched.
    std::vector<uint8_t> buffer(bufferSize == 0 ? 1 : bufferSize, 0xEE);
    UINTN size = bufferSize;
    status = EvStoreGet(nvram != nullptr ? nvram->ppi() : &gTvxFn0NvramPpi, text.data(), &size, buffer.data());
    reportedSize = size;
    // The reported size may exceed the buffer: with bufferSize 4 and a reported 10, value gets 4
    // bytes and reportedSize stays 10.
    buffer.resize(std::min<UINTN>(size, bufferSize));
    value = buffer;
  });
  return status;
}

std::vector<uint8_t> EvStoreFixture::down(uint32_t last, uint32_t first) {
  std::vector<uint8_t> bytes;
  auto nvram = server().nvram();
  // The test comes before the decrement, so the body sees last down to first, and the loop ends
  // properly even when first is 0.
  for (uint32_t offset = last + 1; offset-- > first;) bytes.push_back(nvram[offset]);
  return bytes;
}

uint32_t EvStoreFixture::areaSize() {
  auto nvram = server().nvram();
  return uint32_t(nvram[0x14]) | uint32_t(nvram[0x15]) << 8 | uint32_t(nvram[0x16]) << 16 | uint32_t(nvram[0x17]) << 24;
}

uint16_t EvStoreFixture::checksumWord() {
  // The area ends at 0xFFFF and its checksum word sits at its lowest address: size 0xF000 puts the
  // word at 0x1000.
  const uint32_t lower = 0x10000 - areaSize();
  auto nvram = server().nvram();
  return uint16_t(nvram[lower] | nvram[lower + 1] << 8);
}

bool EvStoreFixture::checksumHolds() {
  // The expected sum comes from the simulator's own routine over a copy of NVRAM, not from the
  // module under test.
  const std::vector<uint8_t> nvram = server().nvram().toVector();
  return checksumWord() == sim::evStoreChecksum(nvram, areaSize());
}

}  // namespace tvx::test
