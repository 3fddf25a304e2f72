// Running the module's EV code on a server built around an NVRAM image.
#include "cli/NvramEvStore.h"

#include <stdexcept>

#include "sim/boot/Scenario.h"
#include "sim/common/StatusText.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/Enumerate.h>
#include <Init/TvxInitPeim/EvStore.h>
#include <Init/TvxInitPeim/Fn0.h>
#include <Init/TvxInitPeim/NvramServices.h>

namespace tvx::cli {

namespace {

constexpr uint32_t kSuccess = 0;
constexpr uint32_t kBufferTooSmall = 0x80000005;

// A NUL-terminated copy the module may upper-case.
std::vector<CHAR8> moduleName(const std::string& name) {
  std::vector<CHAR8> text(name.begin(), name.end());
  text.push_back('\0');
  return text;
}

}  // namespace

ModuleEvStore::ModuleEvStore(std::span<const uint8_t> nvram)
    : ModuleEvStore(sim::PagedImage(sim::kNvramSize, 0x00, nvram)) {}

ModuleEvStore::ModuleEvStore(const sim::PagedImage& nvram) {
  // The default server with its own CMOS and this NVRAM, which it shares.
  // Nothing here reports what the module logged or called (no boot record
  // is made), so its messages are kept as records and its calls are not
  // recorded; every access still reaches the devices.
  sim::Scenario server = sim::defaultScenario();
  server.server.nvram = nvram.withSize(sim::kNvramSize, 0x00);
  session_ = std::make_unique<sim::BootSession>(server, std::nullopt, sim::MessageDecoding::RecordsOnly,
                                                sim::CallRecorder::Detail::Off);
  std::optional<sim::BootEnded> ended = session_->run([] {
    InitializeFn0Services();
    InitializeFn2Services();
    FindandEnumerateTarvex();
  });
  if (ended) throw std::runtime_error(std::string("the module could not bring the ASIC up: ") + ended->what());
}

uint32_t ModuleEvStore::get(const std::string& name, std::vector<uint8_t>& value) {
  uint32_t status = kSuccess;
  std::optional<sim::BootEnded> ended = session_->run([&] {
    std::vector<CHAR8> text = moduleName(name);
    UINTN size = 0;
    EFI_STATUS result = gTvxEvAccessPpi.EvGet(&gTvxEvAccessPpi, text.data(), &size, nullptr);
    if (result == EFI_BUFFER_TOO_SMALL || result == EFI_SUCCESS) {
      value.assign(size, 0);
      text = moduleName(name);
      result = gTvxEvAccessPpi.EvGet(&gTvxEvAccessPpi, text.data(), &size, value.data());
    }
    status = sim::canonicalStatus(result);
  });
  if (ended) throw std::runtime_error(std::string("EvGet ended the simulated server: ") + ended->what());
  return status;
}

uint32_t ModuleEvStore::write(const std::string& name, const std::vector<uint8_t>& value) {
  uint32_t status = kSuccess;
  std::optional<sim::BootEnded> ended = session_->run([&] {
    std::vector<CHAR8> text = moduleName(name);
    std::vector<uint8_t> data = value;
    UINTN size = data.size();
    status = sim::canonicalStatus(
        gTvxEvAccessPpi.ZtEvWrite(&gTvxEvAccessPpi, text.data(), &size, data.empty() ? nullptr : data.data()));
  });
  if (ended) throw std::runtime_error(std::string("ZtEvWrite ended the simulated server: ") + ended->what());
  return status;
}

sim::EvStoreListing ModuleEvStore::list() {
  sim::EvStoreListing listing;
  std::vector<std::string> names;
  std::optional<sim::BootEnded> ended = session_->run([&] {
    const TVX_FN0_NVRAM_PPI* ppi = &gTvxFn0NvramPpi;
    UINTN location = 0xFFFF;
    CHAR8 name[256];
    while (EvRecordName(ppi, location, name) == EFI_SUCCESS) {
      names.emplace_back(name);
      if (EvNext(ppi, &location) != EFI_SUCCESS) break;
    }
  });
  if (ended) throw std::runtime_error(std::string("the EV walk ended the simulated server: ") + ended->what());

  for (const std::string& name : names) {
    std::vector<uint8_t> value;
    const uint32_t status = get(name, value);
    if (status != kSuccess && status != kBufferTooSmall) {
      listing.error = status;
      break;
    }
    listing.evs.push_back({name, value});
  }

  // The checksum word is right when it and the bytes from the lower bound
  // plus 3 to the area's top sum to 0 modulo 0x10000, the sum
  // EvUpdateChecksum makes it. The module finds the bound, and its linear
  // NVRAM window reads the area in one block.
  ended = session_->run([&] {
    const UINTN lower = EvAreaLowerBound(&gTvxFn0NvramPpi);
    if (lower == 0) {
      listing.checksumOk = false;
      if (!listing.error) listing.error = sim::canonicalStatus(EFI_NOT_READY);
      return;
    }
    std::vector<uint8_t> area(EV_AREA_TOP + 1 - lower);
    const EFI_STATUS status = gTvxFn2NvramPpi.Fn2NvramRead(&gTvxFn2NvramPpi, static_cast<UINT32>(lower),
                                                           static_cast<UINT32>(area.size()), area.data());
    if (status != EFI_SUCCESS) {
      listing.checksumOk = false;
      if (!listing.error) listing.error = sim::canonicalStatus(status);
      return;
    }
    uint16_t sum = static_cast<uint16_t>(area[0] | area[1] << 8);
    for (std::size_t i = 3; i < area.size(); ++i) sum = static_cast<uint16_t>(sum + area[i]);
    listing.checksumOk = sum == 0;
  });
  if (ended) throw std::runtime_error(std::string("the checksum check ended the simulated server: ") + ended->what());
  return listing;
}

std::vector<uint8_t> ModuleEvStore::nvram() {
  return session_->server().nvram().toVector();
}

sim::EvStoreListing listEvStore(std::span<const uint8_t> nvram) {
  return ModuleEvStore(nvram).list();
}

sim::EvStoreListing listEvStore(const sim::PagedImage& nvram) {
  return ModuleEvStore(nvram).list();
}

}  // namespace tvx::cli
