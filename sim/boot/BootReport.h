// What one run of a scenario produced, boot by boot, in plain values that
// the renderers turn into text or JSON.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/boot/EvStoreImage.h"
#include "sim/boot/LockAuditRecord.h"
#include "sim/boot/Scenario.h"
#include "sim/devices/VgaState.h"
#include "sim/machine/BootEnded.h"
#include "sim/machine/Machine.h"
#include "sim/profile/CallProfile.h"

namespace tvx::sim {

struct LoggedMessage {
  uint32_t errorLevel = 0;
  std::string text;
};

struct LoggedAssertion {
  std::string file;
  uint32_t line = 0;
  std::string description;
};

struct LoggedStatusCode {
  uint32_t type = 0;
  uint32_t value = 0;
  uint32_t instance = 0;
  std::optional<EFI_GUID> dataType;
};

// A PCD the module set, with its value at the end of the boot.
struct PcdValue {
  EFI_GUID space{};
  uint64_t token = 0;
  PcdType type = PcdType::Uint32;
  uint64_t value = 0;
  std::string name;  // the scenario's name for it, "" when it gives none
};

struct GuidHobRecord {
  EFI_GUID guid{};
  std::vector<uint8_t> data;
};

// What one UART sent during the boot.
struct SerialPortRecord {
  uint16_t base = 0;
  std::string bytes;
};

// The reset cause the module reported: "qel-warm", "qel-cold",
// "southbridge-warm" or "southbridge-cold", and the reset-cause word it
// read.
struct ResetCauseRecord {
  std::string name;
  uint16_t word = 0;
};

// The EV store as the module's own EV code reads it.
struct EvStoreListing {
  std::vector<EvEntry> evs;  // in store order
  bool checksumOk = false;
  // The error status (32-bit form) of the read that stopped the listing;
  // the EVs before it are listed.
  std::optional<uint32_t> error;
};

struct BootRecord {
  BootOutcome outcome = BootOutcome::Returned;
  std::string reason;              // why the boot ended, for outcomes other than Returned
  std::optional<uint32_t> status;  // the entry's status (32-bit form) when it returned
  std::vector<LoggedMessage> messages;
  std::vector<std::string> log;  // the decoded messages as lines
  std::vector<LoggedAssertion> asserts;
  std::vector<LoggedStatusCode> statusCodes;
  std::vector<PcdValue> pcds;  // sorted by token space and token
  std::vector<EFI_GUID> ppis;  // installed by the module, in order
  std::vector<GuidHobRecord> hobs;
  std::vector<std::string> faults;             // what went wrong on the platform's side
  std::string serial;                          // every byte the UARTs sent, in order
  std::vector<SerialPortRecord> serialPorts;   // the same, by UART, for the UARTs that sent any
  std::vector<uint8_t> cmos;                   // both CMOS banks at the end of the boot
  std::optional<std::string> rtc;              // the RTC's date and time (ISO 8601); nullopt when not a date
  std::optional<ResetCauseRecord> resetCause;  // nullopt when the boot reported none
  std::array<uint8_t, 2> earlyPostErrors{};    // NVRAM bytes 0 and 1 after the boot
  std::string path;                            // the configuration flow's path (ConfigurationPath), "" when not named
  uint64_t timeMicroseconds = 0;
  AccessCounts accesses;
  // The modelled time of the boot (the virtual clock, to the nanosecond),
  // the step table, and the call profile when every call was recorded.
  uint64_t modelledNanoseconds = 0;
  std::vector<StepCost> steps;
  std::optional<CallProfile> profile;
  std::optional<EvStoreListing> ev;  // the store after the boot, when listed
  // The region locks as the boot left them; audited when the boot returned.
  std::optional<LockAuditRecord> locks;
  // The video function's VGA core as the boot left it: what the screen
  // renderers show (sim/render).
  VgaState vga;
};

struct RunReport {
  std::string scenarioName;
  std::string scenarioSource;
  std::vector<BootRecord> boots;
};

}  // namespace tvx::sim
