// The expectations of a boot with one failed service call.
#include "sim/campaign/FaultOracle.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "sim/boot/KnownGuids.h"
#include "sim/boot/LockAudit.h"
#include "sim/common/GuidText.h"
#include "sim/common/StatusText.h"
#include "sim/pei/StatusCodeListener.h"

namespace tvx::sim {

namespace {

// The PCD tokens and PPIs some reactions are tied to, from the platform's
// side: the ASIC token space and the MdeModulePkg one.
constexpr EFI_GUID kAsicTokenSpace = {0x51719025, 0x0DC6, 0x4AE7, {0xA9, 0x99, 0x5D, 0x4E, 0x82, 0x90, 0x15, 0x20}};
constexpr EFI_GUID kMdeModuleTokenSpace = {
    0xA1AFF049, 0xFDEB, 0x442A, {0xB3, 0x20, 0x13, 0xAB, 0x4C, 0xB7, 0x2B, 0xBC}};
constexpr EFI_GUID kPlatformTopologyPeiPpi = {
    0xEF7C8733, 0xEA29, 0x40F3, {0xB7, 0xB2, 0x3B, 0xBF, 0x63, 0x70, 0x70, 0xF0}};
constexpr EFI_GUID kMemoryDiscoveredPpi = {
    0xF894643D, 0xC449, 0x42D1, {0x8E, 0xA8, 0x85, 0xBD, 0xD8, 0xC6, 0x5B, 0xDE}};
constexpr EFI_GUID kEvAccessPpi = {0x06CF7518, 0x4E19, 0xCAAC, {0x01, 0xBA, 0xFE, 0x97, 0xD9, 0x4E, 0xA5, 0x30}};
constexpr EFI_GUID kScanChainPpi = {0x14D570E8, 0x9094, 0x403E, {0x85, 0x92, 0x86, 0x40, 0x4A, 0xD9, 0xB3, 0xB1}};
constexpr EFI_GUID kFn0NvramPpi = {0xCA6E2EF8, 0xACE6, 0x488C, {0xA2, 0x06, 0x09, 0x00, 0x4D, 0xE4, 0x91, 0x0A}};
constexpr EFI_GUID kFn2NvramPpi = {0xF9EC636E, 0x4722, 0xA14A, {0x36, 0x61, 0x8C, 0xB7, 0xE3, 0xC8, 0x4C, 0x24}};
constexpr EFI_GUID kNvramDistributorPpi = {
    0x20EBC5D5, 0x41A9, 0xBE88, {0x9D, 0xC5, 0x0E, 0xAE, 0x2D, 0x7F, 0xDD, 0x97}};
constexpr EFI_GUID kTvxInitCompletePpi = {0x2E090406, 0x4938, 0xB392, {0x9E, 0x8A, 0x3F, 0x94, 0x9C, 0x95, 0x60, 0x58}};

// The resource PCDs SetTarvexResourcePcds must set, and the variable-store
// bases it sets without checking.
constexpr std::array<uint64_t, 3> kCheckedResourceTokens = {0x10000008, 0x10000009, 0x10000001};
constexpr std::array<uint64_t, 3> kUncheckedStoreTokens = {0x30000001, 0x30000010, 0x30000013};

constexpr uint32_t kEfiSuccess = 0;
constexpr uint32_t kEfiNotReady = 0x80000006;
constexpr uint32_t kErrorCodeType = 0x00000002;
constexpr uint32_t kErrorLevel = 0x80000000;
constexpr uint32_t kEvAccessNotFound = 0x8000009F;
// The management NVRAM client's failure reports.
constexpr uint32_t kNvramDistributorNotFound = 0x8000009C;
constexpr uint32_t kReadNvramFailed = 0x8000009D;
constexpr uint32_t kWriteNvramFailed = 0x8000009E;

bool is(const std::optional<EFI_GUID>& guid, const EFI_GUID& expected) {
  return guid && sameGuid(*guid, expected);
}

template <std::size_t N>
bool isToken(const InjectedFault& fault, const EFI_GUID& space, const std::array<uint64_t, N>& tokens) {
  return is(fault.guid, space) && std::find(tokens.begin(), tokens.end(), fault.token) != tokens.end();
}

bool logHas(const BootRecord& record, std::string_view text) {
  return std::any_of(record.log.begin(), record.log.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Error-level messages reach the log on this server (the NVRAM's debug
// level lets them through): some error message was reported. The status
// assertion prints one before every assertion it raises, so a boot that
// asserted a status and shows none has its error messages hidden.
bool errorMessagesShown(const BootRecord& record) {
  return std::any_of(record.messages.begin(), record.messages.end(),
                     [](const LoggedMessage& message) { return (message.errorLevel & kErrorLevel) != 0; });
}

// The message, where error messages are shown at all.
bool loggedIfShown(const BootRecord& record, std::string_view text) {
  return !errorMessagesShown(record) || logHas(record, text);
}

bool installed(const BootRecord& record, const EFI_GUID& guid) {
  return std::any_of(record.ppis.begin(), record.ppis.end(), [&](const EFI_GUID& ppi) { return sameGuid(ppi, guid); });
}

// The assertions reported at or after status code `from`, counted among
// record.asserts (which holds them in report order).
std::size_t firstAssertionFrom(const BootRecord& record, std::size_t from) {
  std::size_t before = 0;
  for (std::size_t i = 0; i < from && i < record.statusCodes.size(); ++i) {
    const LoggedStatusCode& code = record.statusCodes[i];
    before += (code.type & 0xFF) == kErrorCodeType && code.value == kAssertionStatusValue;
  }
  return before;
}

// The status code `value` of the error type was reported at or after
// status code `from`: the management NVRAM client's and the EV utilities'
// failure reports.
bool errorCodeFrom(const BootRecord& record, std::size_t from, uint32_t value) {
  for (std::size_t i = from; i < record.statusCodes.size(); ++i) {
    const LoggedStatusCode& code = record.statusCodes[i];
    if ((code.type & 0xFF) == kErrorCodeType && code.value == value) return true;
  }
  return false;
}

bool sameEnd(const BootRecord& a, const BootRecord& b) {
  return a.outcome == b.outcome && a.status == b.status;
}

bool sameBoot(const BootRecord& a, const BootRecord& b) {
  auto sameAsserts = [&] {
    return std::equal(a.asserts.begin(), a.asserts.end(), b.asserts.begin(), b.asserts.end(),
                      [](const LoggedAssertion& x, const LoggedAssertion& y) {
                        return x.file == y.file && x.line == y.line && x.description == y.description;
                      });
  };
  return sameEnd(a, b) && a.log == b.log && sameAsserts();
}

// The call as a reader knows it: GUIDs by their names where known.
std::string readable(const InjectedFault& fault) {
  std::string call = fault.call;
  if (fault.guid) {
    const std::string name = knownGuidName(*fault.guid);
    const std::string text = formatGuid(*fault.guid);
    if (const std::size_t at = call.find(text); !name.empty() && at != std::string::npos) {
      call.replace(at, text.size(), name);
    }
  }
  return call;
}

class Expectations {
 public:
  void require(bool held, std::string what) {
    if (!held) missed_.push_back(std::move(what));
  }
  bool met() const { return missed_.empty(); }
  std::string text() const {
    std::string joined;
    for (const std::string& what : missed_) joined += (joined.empty() ? "" : "; ") + what;
    return joined;
  }

 private:
  std::vector<std::string> missed_;
};

// What the failed service's reaction must be; `expected` says it in words.
void checkReaction(const ReferenceBoot& reference, const FaultedBoot& boot, Expectations& expect,
                   std::string& expected) {
  const BootRecord& record = boot.record;
  const InjectedFault& fault = *boot.injected;
  const bool asserted = firstAssertionFrom(record, boot.statusCodesBefore) < record.asserts.size();

  switch (fault.target.service) {
    case PeiService::ReportStatusCode:
    case PeiService::Stall:
    case PeiService::CreateHob:
      expected = "ignored";
      expect.require(sameEnd(record, reference.record), "the boot ends otherwise than without the failure");
      return;

    case PeiService::PcdGet:
      expected = "reads 0";
      return;

    case PeiService::LocatePpi: {
      const std::size_t call = fault.target.ordinal - 1;
      const bool foundWithout = call < reference.locateStatuses.size() && reference.locateStatuses[call] == kEfiSuccess;
      if (!foundWithout) {
        expected = "the same boot (the PPI is not there without the failure either)";
        expect.require(sameBoot(record, reference.record), "the boot differs from the one without the failure");
        return;
      }
      if (is(fault.guid, kEvAccessPpi) && !asserted) {
        // The by-name EV utilities report it as a status code and return
        // Not Ready; the entry's own location asserts.
        expected = "reported as EvAccessPpi not found";
        expect.require(errorCodeFrom(record, boot.statusCodesBefore, kEvAccessNotFound),
                       "neither an assertion nor the status code 0x8000009F reports the failed location");
        return;
      }
      if ((is(fault.guid, kNvramDistributorPpi) || is(fault.guid, kFn2NvramPpi)) && !asserted) {
        // The management NVRAM client (ZtReadNvram, ZtWriteNvram: the
        // power-cycle request) locates the distributor on each call, and
        // the distributor Fn2NvramPpi; both report a failure as a status
        // code and return it, and the request goes on.
        expected = "reported by the management NVRAM client";
        const bool reported = is(fault.guid, kNvramDistributorPpi)
                                  ? errorCodeFrom(record, boot.statusCodesBefore, kNvramDistributorNotFound)
                                  : errorCodeFrom(record, boot.statusCodesBefore, kReadNvramFailed) ||
                                        errorCodeFrom(record, boot.statusCodesBefore, kWriteNvramFailed);
        expect.require(reported, "neither an assertion nor the NVRAM client's status code reports the failed location");
        return;
      }
      if (is(fault.guid, kFn0NvramPpi) && !asserted) {
        // The distributor locates Fn0NvramPpi before Fn2NvramPpi and does
        // not look at the result.
        expected = "not looked at (the distributor's location of Fn0NvramPpi)";
        expect.require(sameEnd(record, reference.record), "the boot ends otherwise than without the failure");
        return;
      }
      if (is(fault.guid, kScanChainPpi) && !asserted) {
        // The first pass reads maintenance switch 5 without looking at the
        // status: the switch reads clear, as it is without the failure.
        expected = "asserted, or reported and a switch whose status is not looked at read as clear";
        expect.require(sameEnd(record, reference.record),
                       "no assertion reports the failed location and the boot ends otherwise than without it");
        expect.require(loggedIfShown(record, "ScanChainLibMemIdRead: Unable to locate scan chain protocol, Not Found"),
                       "no \"Unable to locate scan chain protocol\" message");
        return;
      }
      expected = "asserted";
      expect.require(asserted, "no assertion reports the failed location");
      if (is(fault.guid, kPlatformTopologyPeiPpi)) {
        expected = "Not Ready, with its message";
        expect.require(record.outcome != BootOutcome::Returned || record.status == kEfiNotReady,
                       "the entry does not return Not Ready");
        expect.require(loggedIfShown(record, "PeimInitializeTarvex: Unable to locate PLATFORM topology PPI, Not Found"),
                       "no \"Unable to locate PLATFORM topology PPI\" message");
      }
      return;
    }

    case PeiService::PcdSet:
      if (isToken(fault, kMdeModuleTokenSpace, kUncheckedStoreTokens)) {
        expected = "not checked";
        expect.require(sameEnd(record, reference.record), "the boot ends otherwise than without the failure");
        return;
      }
      expected = "asserted";
      expect.require(asserted, "no assertion reports the failed set");
      if (isToken(fault, kAsicTokenSpace, kCheckedResourceTokens)) {
        expected = "SetTarvexResourcePcds aborts";
        expect.require(loggedIfShown(record, "FindandEnumerateTarvex: SetTarvexResourcePcds Failed, Aborted"),
                       "no \"SetTarvexResourcePcds Failed, Aborted\" message");
      }
      return;

    case PeiService::AllocatePool:
      expected = "asserted";
      expect.require(asserted, "no assertion reports the failed allocation");
      return;

    case PeiService::NotifyPpi:
      expected = "asserted";
      expect.require(asserted, "no assertion reports the failed registration");
      if (is(fault.guid, kMemoryDiscoveredPpi)) {
        expected = "asserted; no memory-discovered enumeration";
        expect.require(!logHas(record, "TvxMemoryDiscoveredPpiNotifyCallback"),
                       "the memory-discovered callback ran although it was never registered");
      }
      return;

    case PeiService::InstallPpi:
      expected = "asserted";
      expect.require(asserted, "no assertion reports the failure");
      return;
  }
}

}  // namespace

std::string describeOutcome(const BootRecord& record) {
  std::string text = outcomeName(record.outcome);
  if (record.outcome == BootOutcome::Returned && record.status) text.append(" ").append(statusName(*record.status));
  return text;
}

CaseResult judgeFaultedBoot(const ReferenceBoot& reference, const FaultedBoot& boot) {
  CaseResult result;
  const BootRecord& record = boot.record;
  result.outcome = describeOutcome(record);
  if (!boot.injected) {
    result.verdict = Verdict::Error;
    result.detail = "the call to fail was not made: the boot did not repeat the one it was counted on";
    return result;
  }

  Expectations expect;
  expect.require(record.outcome != BootOutcome::Hang || reference.record.outcome == BootOutcome::Hang,
                 "the boot hangs (" + record.reason + ")");
  for (const std::string& fault : record.faults) {
    const bool before = std::find(reference.record.faults.begin(), reference.record.faults.end(), fault) !=
                        reference.record.faults.end();
    expect.require(before, "platform fault: " + fault);
  }
  if (record.outcome == BootOutcome::Returned && record.status) {
    const bool complete = installed(record, kTvxInitCompletePpi);
    // The completion PPI's own installation is asserted and the entry still
    // returns Success.
    const bool completionFailed =
        boot.injected->target.service == PeiService::InstallPpi && is(boot.injected->guid, kTvxInitCompletePpi);
    if (*record.status == kEfiSuccess) {
      expect.require(complete || completionFailed, "the entry returns Success without installing TvxInitCompletePpi");
    } else {
      expect.require(!complete, "the entry returns an error after installing TvxInitCompletePpi");
    }
  }
  // A boot that returns Success with its failure unreported leaves locked
  // what the boot without the failure locks. One that reports it may not:
  // the entry's early exits (a required PPI not located or not installed,
  // the topology PPI missing) return before the configuration flow locks
  // anything, and a failure that leaves the ASIC's resources unset (the
  // PCD PPI not located, a resource PCD read as 0 or not set, the
  // enumeration's lists not allocated) sends the lock writes to an I/O
  // base of 0; each is asserted, and the entry's error or the assertion is
  // the boot's report of it.
  const std::size_t firstAfter = firstAssertionFrom(record, boot.statusCodesBefore);
  const bool reported = firstAfter < record.asserts.size() || record.status != kEfiSuccess;
  std::vector<std::string> unlocked;
  if (record.outcome == BootOutcome::Returned && record.locks && reference.record.locks) {
    unlocked = locksLost(*reference.record.locks, *record.locks);
  }
  if (!reported) {
    for (const std::string& lost : unlocked) expect.require(false, "the regions are left unlocked: " + lost);
  }
  std::string expected;
  checkReaction(reference, boot, expect, expected);

  result.detail = readable(*boot.injected) + ": " + expected;
  const std::size_t first = firstAssertionFrom(record, boot.statusCodesBefore);
  if (first < record.asserts.size()) {
    const std::size_t count = record.asserts.size() - first;
    result.detail += "; " + std::to_string(count) + (count == 1 ? " assertion" : " assertions") +
                     " after it, first \"" + record.asserts[first].description + "\"";
  }
  if (reported && !unlocked.empty()) result.detail += "; regions left unlocked (" + unlocked.front() + ")";
  if (!expect.met()) {
    result.verdict = Verdict::Fail;
    result.detail += "; but " + expect.text();
  }
  return result;
}

}  // namespace tvx::sim
