// The flash default images ("$NVH", "$EVS", "$CMS", "$AST") as the module
// reads them: the module's own default-binary check and its default
// configuration (the NVRAM, CMOS and EV defaults and the asset tag) on a
// simulated flash whose three default areas come from the input. What must
// hold:
// - every flash read of the check and the configuration lies inside one of
//   the three areas (the default binary, the user-defined defaults, the
//   built-in fallback): an image ends where its area ends, whatever its
//   entries claim. The one exception is the CMOS defaults' record, found
//   by its signature anywhere in an area: its count and bytes follow it,
//   past the area's end for a record in its last bytes (at most 2 + 112
//   bytes past it);
// - the configuration ends (the access budget), the simulation does not
//   fail, and the module leaves no platform fault;
// - the EV store it leaves has a right checksum, and the NVRAM signature is
//   set: the next boot trusts what the images gave. Not checked where the
//   "$NVH" image itself wrote into the EV area (0x1000-0xFFFF, within the
//   64 KiB its offsets reach): the module writes those bytes as they are,
//   and the checksum is made right only by the EV writes that follow (a
//   known limit, docs/RELIABILITY.md).
//
// Input: for each area in turn, a 3-byte little-endian offset (modulo the
// area's size), a 2-byte length (modulo 8 KiB) and that many bytes, placed
// from the offset and cut at the area's end; the rest of every area is
// erased (0xFF). The first byte of the user-defined area is its present flag.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/Finding.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Servers.h"
#include "sim/boot/BootSession.h"
#include "sim/server/ServerLayout.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Guid/TvxTokenSpaces.h>
#include <Init/TvxInitPeim/Enumerate.h>
#include <Init/TvxInitPeim/Fn0.h>
#include <Init/TvxInitPeim/NvramCfg.h>
#include <Init/TvxInitPeim/NvramServices.h>
#include <Init/TvxInitPeim/SequenceSteps.h>
#include <Library/PcdLib.h>
#include <Library/TvxPeiLib.h>
#include <Library/ZtCmosLib.h>
#include <TvxPcdTokens.h>

using namespace tvx;

namespace {

struct Area {
  uint64_t base;
  uint64_t size;
};

// The default binary, the user-defined defaults, the built-in fallback.
constexpr std::array<Area, 3> kAreas = {{{0xFFD40000, 0x50000}, {0xFFDA0000, 0x10000}, {0xFF801000, 0xF000}}};
constexpr uint64_t kFlashFirst = 0xFF800000;
constexpr std::size_t kLargestImage = 0x2000;
constexpr std::size_t kEvAreaFirst = 0x1000;
constexpr std::size_t kEvAreaEnd = 0x10000;
// What a CMOS defaults' record may read past its area: its count and the
// 112 defaults CMOS 0x10-0x7F can take.
constexpr uint64_t kCmosRecordTail = 2 + 112;

bool insideAnArea(uint64_t address, uint64_t size, uint64_t tail) {
  return std::any_of(kAreas.begin(), kAreas.end(), [&](const Area& area) {
    return address >= area.base && size <= area.base + area.size + tail - address;
  });
}

// Flash reads outside the three areas, the first kept.
class FlashReads : public sim::AccessObserver {
 public:
  void onAccess(const sim::Access& access) override {
    if (access.kind != sim::AccessKind::MemoryRead || access.address < kFlashFirst || stray_) return;
    if (!insideAnArea(access.address, access.size, cmosLoad ? kCmosRecordTail : 0)) stray_ = access;
  }
  const std::optional<sim::Access>& stray() const { return stray_; }
  bool cmosLoad = false;  // the CMOS defaults are being loaded

 private:
  std::optional<sim::Access> stray_;
};

// The default server with its three default areas erased, its debug output
// off (the checks need no text).
const sim::Scenario& erasedServer() {
  static const sim::Scenario scenario = [] {
    sim::Scenario server = fuzz::defaultServer();
    for (const Area& area : kAreas) {
      std::fill_n(server.server.flash.begin() + static_cast<std::ptrdiff_t>(area.base - sim::kFlashBase), area.size,
                  0xFF);
    }
    server.server.nvram[0x275] = 0;
    return server;
  }();
  return scenario;
}

// The EV area's bytes as the NVRAM holds them (read behind the bus).
std::vector<uint8_t> evArea(sim::BootSession& session) {
  const sim::PagedImage& nvram = std::as_const(session.server()).nvram();
  std::vector<uint8_t> bytes(kEvAreaEnd - kEvAreaFirst);
  nvram.read(kEvAreaFirst, bytes);
  return bytes;
}

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  sim::Scenario server = erasedServer();
  for (const Area& area : kAreas) {
    const uint64_t offset = input.u24() % area.size;
    const std::span<const uint8_t> image = input.bytes(input.u16() % kLargestImage);
    const std::size_t placed = std::min<uint64_t>(image.size(), area.size - offset);
    server.server.flash.write(area.base - sim::kFlashBase + offset, image.first(placed));
  }

  sim::BootSession session(server, std::nullopt, sim::MessageDecoding::RecordsOnly, sim::CallRecorder::Detail::Off);
  auto run = [&](const char* what, const std::function<void()>& step) {
    if (const auto ended = session.run(step)) fuzz::finding(std::string(what) + " stops: " + ended->what());
  };
  run("the bus set-up", [] {
    InitializeFn0Services();
    InitializeFn2Services();
    FindandEnumerateTarvex();
  });
  FlashReads reads;
  session.machine().addObserver(reads);
  UINT16 checksum = 0;
  bool nvramImageWroteEvArea = false;
  BOOLEAN signed_ = FALSE;
  run("the default configuration", [&] {
    CheckDefaultBinary(static_cast<UINT32>(kAreas[0].base));
    CheckDefaultBinary(static_cast<UINT32>(kAreas[1].base));
    // The default configuration's steps that read the images, in its
    // order, with both regions locked as the first pass has them (the
    // variable store's rebuild, which reads another flash area, left out).
    LockHiddenRegionNvSec();
    LockReadOnlyRegionNvSec();
    EraseUDDCheck(&gTvxFn2NvramPpi, &gTvxEvAccessPpi);
    EraseNonPreservedNvram(&gTvxFn2NvramPpi);
    BOOLEAN UseUserDefaults = FALSE;
    UserDefaultsPending(&UseUserDefaults, &gTvxFn2NvramPpi);
    const std::vector<uint8_t> before = evArea(session);
    ApplyNvramDefaults(&gTvxFn2NvramPpi, UseUserDefaults,
                       PcdGetExBool(&gTvxPlatformTokenSpaceGuid, PcdDefaultBinaryPresent));
    nvramImageWroteEvArea = evArea(session) != before;
    reads.cmosLoad = true;
    LoadCmosDefaults();
    reads.cmosLoad = false;
    DefaultConfigEnvVars(&gTvxFn2NvramPpi, &gTvxEvAccessPpi);
    SetNvramSignature(&gTvxFn2NvramPpi);
    HandleAssetTagDeleting(&gTvxEvAccessPpi, &gTvxFn2NvramPpi, UseUserDefaults);
    checksum = CheckSumEnvVars(&gTvxFn2NvramPpi);
    signed_ = NvramSignatureValid(&gTvxFn2NvramPpi);
  });
  session.machine().removeObserver(reads);

  if (const auto& stray = reads.stray()) {
    fuzz::finding("a flash read of " + std::to_string(stray->size) + " bytes at " + hex(stray->address) +
                  " lies outside the default areas");
  }
  const sim::BootRecord record = session.record(sim::BootOutcome::Returned, "", std::nullopt);
  for (const std::string& fault : record.faults)
    fuzz::finding("the default configuration leaves a platform fault: " + fault);
  if (checksum != 0 && !nvramImageWroteEvArea)
    fuzz::finding("the default configuration leaves an EV store whose checksum is wrong");
  if (!signed_) fuzz::finding("the default configuration leaves no NVRAM signature");
  return 0;
}
