// A server for the NVRAM configuration checks: the set-up default server
// without its NVRAM signatures and without default images in flash,
// enumerated by a later-pass boot (which validates nothing), with the NVRAM
// regions then opened or locked as each check expects, NVRAM and flash
// planted through the simulator's backdoor, and what one call printed and
// asserted.
#pragma once

#include "tests/firmware/support/ModuleTest.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "sim/common/GuidText.h"

#include <Init/TvxInitPeim/NvramCfg.h>
#include <Init/TvxInitPeim/NvramServices.h>
#include <Library/TvxPeiLib.h>

namespace tvx::test {

inline constexpr uint32_t kHidden = 0x10000;
inline constexpr uint32_t kReadOnly = 0x14000;

// What one call printed (log lines) and asserted (descriptions).
struct CallOutput {
  std::vector<std::string> log;
  std::vector<std::string> asserts;
};

class NvramCfgTest : public ModuleTest {
 protected:
  NvramCfgTest() {
    // The set-up server without its two signatures, so that each check
    // starts from neither, and without default images in flash.
    std::fill_n(scenario.server.nvram.begin() + 0x4C, 4, 0x00);
    std::fill_n(scenario.server.nvram.begin() + kHidden + 0x100, 27, 0x00);
    scenario.server.asic.resetSequence = 0x01;
    eraseDefaultImages();
  }

  // Boots the later pass, then opens all four regions, as the first pass's
  // configuration flow does before it validates anything.
  void start() {
    ASSERT_EQ(boot().status, 0u);
    for (uint32_t index = 0; index < 4; ++index) descriptor((3u << 29) | (index << 24));
  }

  // Writes a region descriptor through function 0's I/O block.
  void descriptor(uint32_t value) { session().machine().ioWrite(uint16_t(asicPcd(0x10000008)) + 0xAC, 4, value); }
  void lockHidden() {
    call([] { LockHiddenRegionNvSec(); });
  }
  void lockReadOnly() {
    call([] { LockReadOnlyRegionNvSec(); });
  }

  // NVRAM bytes through the backdoor.
  void plant(uint32_t offset, std::span<const uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), server().nvram().begin() + offset);
  }
  void plant(uint32_t offset, std::string_view text) {
    plant(offset, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  void fill(uint32_t offset, uint32_t size, uint8_t value) {
    std::fill_n(server().nvram().begin() + offset, size, value);
  }
  std::vector<uint8_t> nvram(uint32_t offset, uint32_t size) {
    auto bytes = server().nvram().subspan(offset, size);
    return {bytes.begin(), bytes.end()};
  }
  uint16_t word(uint32_t offset) { return uint16_t(server().nvram()[offset] | server().nvram()[offset + 1] << 8); }

  // The NVRAM signature ("KVR" and its NUL) and the hidden region's
  // manufacturer string.
  void plantNvramSignature() { plant(0x4C, std::string_view("KVR\0", 4)); }
  void plantManufacturer() { plant(kHidden + 0x100, std::string_view("Vantor Systems Corporation\0", 27)); }

  // Flash bytes, before the first session() call.
  void plantFlash(uint32_t address, std::span<const uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), scenario.server.flash.begin() + (address - sim::kFlashBase));
  }
  void plantFlash(uint32_t address, std::string_view text) {
    plantFlash(address, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }

  void setPlatformPcd(uint64_t token, bool value) {
    session().pcds().define(*sim::parseGuid("90F18F25-4C98-5851-A176-6F8D7E1B36AA"), token, sim::PcdType::Boolean,
                            value ? 1 : 0);
  }

  // Runs step and returns only what it printed and asserted.
  CallOutput run(const std::function<void()>& step) {
    const sim::BootRecord before = record();
    call(step);
    const sim::BootRecord after = record();
    CallOutput output;
    output.log.assign(after.log.begin() + static_cast<std::ptrdiff_t>(before.log.size()), after.log.end());
    for (auto it = after.asserts.begin() + static_cast<std::ptrdiff_t>(before.asserts.size());
         it != after.asserts.end(); ++it)
      output.asserts.push_back(it->description);
    return output;
  }

  static const TVX_FN2_NVRAM_PPI* fn2() { return &gTvxFn2NvramPpi; }
};

}  // namespace tvx::test
