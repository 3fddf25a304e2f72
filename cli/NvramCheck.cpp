// The NVRAM check: a first-pass boot of a copy, named as a boot report
// names its path, and the fields that pass reads, judged from the image's
// own bytes with the module's checksum routines.
#include "cli/NvramCheck.h"

#include <cstdio>

#include "sim/boot/BootSession.h"
#include "sim/boot/ConfigurationPath.h"
#include "sim/boot/MachineState.h"
#include "sim/boot/ReportRenderers.h"
#include "sim/common/StatusText.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/NvramCfg.h>
#include <Library/BaseLib.h>

// The module's entry point, linked in from the firmware; checkNvram() boots through it.
extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

namespace tvx::cli {

namespace {

// Start offsets of the NVRAM regions. passwordRecord() takes its offsets relative to kHidden and
// identityField() relative to kReadOnly; the fields below 0x10000 are addressed directly.
constexpr uint32_t kHidden = 0x10000;
constexpr uint32_t kReadOnly = 0x14000;
constexpr uint32_t kVariableStore = 0x60000;
constexpr uint8_t kResetSequenceNibble = 0x0F;

std::string hexOffset(uint32_t offset) {
  return sim::hexNumber(offset);
}

// Always two digits, so a zero byte shows as "0x00".
std::string hexByte(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// Compares exactly text.size() bytes, NULs included when the view was given an explicit length.
// There is no bounds check here or in the helpers below: they count on the full 0xC0000-byte
// image.
bool holds(std::span<const uint8_t> nvram, uint32_t offset, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (nvram[offset + i] != static_cast<uint8_t>(text[i])) return false;
  }
  return true;
}

// Reads a little-endian word: bytes 0x34 0x12 give 0x1234.
uint16_t word(std::span<const uint8_t> nvram, uint32_t offset) {
  return static_cast<uint16_t>(nvram[offset] | nvram[offset + 1] << 8);
}

// An identity field: its bytes and their checksum word sum to 0.
CheckedField identityField(std::span<const uint8_t> nvram, const char* name, uint32_t offset, uint32_t length,
                           uint32_t checksum) {
  // The sum wraps at 16 bits. Bytes that add up to 0x0123 need the checksum word 0xFEDD, since the
  // two make 0x10000, which wraps to 0. A field of zeros with a zero word therefore counts as
  // valid.
  uint16_t sum = word(nvram, kReadOnly + checksum);
  for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint16_t>(sum + nvram[kReadOnly + offset + i]);
  return {name, hexOffset(kReadOnly + offset), sum == 0 ? "valid" : "checksum bad (cleared by the pass)"};
}

// A password record, judged by the module's checksum and CRC routines;
// its bytes are never shown.
CheckedField passwordRecord(std::span<const uint8_t> nvram, const char* name, uint32_t data, uint32_t checksum,
                            uint32_t crc) {
  UINT8 bytes[32];
  bool empty = true;
  for (uint32_t i = 0; i < sizeof bytes; ++i) {
    bytes[i] = nvram[kHidden + data + i];
    empty = empty && bytes[i] == 0;
  }
  // The CRC is stored lowest byte first. The top byte is widened to unsigned before its shift,
  // because a shift by 24 could otherwise reach the sign bit of an int.
  const uint32_t stored = nvram[kHidden + crc] | nvram[kHidden + crc + 1] << 8 | nvram[kHidden + crc + 2] << 16 |
                          static_cast<uint32_t>(nvram[kHidden + crc + 3]) << 24;
  std::string state = "valid";
  // The order of the tests decides the state: an all-zero record is "none" whatever its checksum
  // and CRC hold, and the CRC is only looked at once the checksum matches.
  if (empty) {
    state = "none";
  } else if (CalculateCheckSum8(bytes, sizeof bytes) != nvram[kHidden + checksum]) {
    state = "corrupt";
  } else if (CalculateCrc32(bytes, sizeof bytes) != stored) {
    state = "CRC missing";
  }
  return {name, hexOffset(kHidden + data), state};
}

std::string whyOf(sim::ConfigurationPath path, std::span<const uint8_t> nvram, const sim::BootRecord& boot) {
  // Taken from the caller's image, which the boot does not touch, so this is the request as it
  // stood before the pass handled it.
  const uint8_t request = nvram[0x02];
  switch (path) {
    case sim::ConfigurationPath::Trusted:
      return "the NVRAM signature is valid, no request is pending (request byte " + hexByte(request) +
             ") and the EV area's checksum holds";
    case sim::ConfigurationPath::ConfigurationReset:
      // Bit 6 tells the two kinds of reset apart: a request byte with 0x40 set reports a rebuilt
      // variable store, one without it a kept store.
      return "request byte " + hexByte(request) + ": a configuration reset" +
             ((request & 0x40) != 0 ? " that rebuilds the UEFI variable store" : " that keeps the UEFI variable store");
    case sim::ConfigurationPath::MarkedCorrupted:
      return "request byte " + hexByte(request) + ": bit 0, the NVRAM is marked corrupted";
    case sim::ConfigurationPath::BadEvChecksum:
      return "the EV area's checksum word (0x1000) does not match the area's bytes";
    case sim::ConfigurationPath::SignatureBogus:
      return "no NVRAM signature \"KVR\" at 0x4C";
    case sim::ConfigurationPath::MaintenanceSwitch:
      return "maintenance switch 6 is set on this server";
    case sim::ConfigurationPath::ColdBootRequest:
      return "bit 0 of the cold-boot byte 0x39 (" + hexByte(nvram[0x39]) + ") asks for one cold boot";
    case sim::ConfigurationPath::DefaultsLoaded:
      return "defaults are loaded; the NVRAM's debug level lets no message through that names why";
    // These two paths made no decision to explain, so they leave the switch and the boot's own
    // reason is given instead.
    case sim::ConfigurationPath::LaterPass:
    case sim::ConfigurationPath::Stopped:
      break;
  }
  return "the pass stopped before it decided: " + boot.reason;
}

std::string thenOf(const sim::BootRecord& boot) {
  switch (boot.outcome) {
    case sim::BootOutcome::Returned:
      return "the boot goes on";
    case sim::BootOutcome::PowerCycle:
      return "the management processor power-cycles the server";
    case sim::BootOutcome::Halted:
      return "the server waits to be powered off";
    // Outcomes without a wording of their own are shown by name, with the reason the boot
    // recorded.
    default:
      return std::string(sim::outcomeName(boot.outcome)) + ": " + boot.reason;
  }
}

}  // namespace

// Boots once on a copy of the image, then puts the result together from two sources: path, outcome
// and locks come from the boot, while the field states are judged from the untouched input bytes.
NvramCheck checkNvram(std::span<const uint8_t> nvram, const sim::Scenario& scenario) {
  // The scenario's server at the start of an ASIC reset sequence, with the
  // image as its NVRAM; one boot, no warm reset, the power kept.
  sim::Scenario server = scenario;
  // Clears the low four bits and keeps the rest: 0xA5 becomes 0xA0.
  server.server.asic.resetSequence &= static_cast<uint8_t>(~kResetSequenceNibble);
  // Whatever power loss or warm resets the scenario asks for would change or repeat the pass, so
  // both are switched off in the copy.
  server.server.powerLossBeforeNvramWrite = 0;
  server.warmResets = 0;
  sim::MachineState state;
  // The session gets its own copy of the bytes, so writes made by the pass cannot reach `nvram`.
  state.nvram.assign(nvram.begin(), nvram.end());
  std::copy(server.server.cmos.begin(), server.server.cmos.end(), state.cmos.begin());
  sim::BootSession session(server, state, sim::MessageDecoding::Text, sim::CallRecorder::Detail::Off);
  const sim::BootRecord boot = session.boot(_ModuleEntryPoint);

  NvramCheck check;
  const sim::ConfigurationPath path = sim::configurationPathOf(boot, true);
  check.path = std::string(sim::configurationPathName(path));
  check.why = whyOf(path, nvram, boot);
  check.then = thenOf(boot);
  check.earlyPostErrors = boot.earlyPostErrors;

  // These are the states before the pass. The signature strings are given explicit lengths so that
  // their closing NUL is compared too. Each identity checksum word directly follows its data: the
  // serial number starts at 0x20 and has 17 bytes, so its word is at 0x31. The two password
  // records lie 32 bytes apart, with their checksum bytes side by side at 0x40 and 0x41.
  check.fields = {
      {"NVRAM signature", "0x4C", holds(nvram, 0x4C, std::string_view("KVR\0", 4)) ? "valid" : "missing"},
      {"manufacturer string", hexOffset(kHidden + 0x100),
       holds(nvram, kHidden + 0x100, std::string_view("Vantor Systems Corporation\0", 27))
           ? "valid"
           : "missing (written by the pass)"},
      {"\"$SEC\" signature", hexOffset(kReadOnly + 0xC1),
       holds(nvram, kReadOnly + 0xC1, "$SEC") ? "present" : "absent"},
      identityField(nvram, "product ID", 0x00, 17, 0x11),
      identityField(nvram, "serial number", 0x20, 17, 0x31),
      identityField(nvram, "asset tag", 0x40, 33, 0x61),
      identityField(nvram, "permanent storage field", 0x70, 61, 0xAD),
      passwordRecord(nvram, "power-on password", 0x00, 0x40, 0x48),
      passwordRecord(nvram, "administrator password", 0x20, 0x41, 0x50),
      {"request byte", "0x2", hexByte(nvram[0x02])},
      {"cold-boot byte", "0x39", hexByte(nvram[0x39])},
      {"EV store request flag", "0x373",
       nvram[0x373] == 0 ? "clear" : hexByte(nvram[0x373]) + " (power was lost in a critical section)"},
  };

  // The regions as the pass leaves them; it must leave the hidden and
  // read-only regions locked and the variable store open.
  const sim::RegionProtection& protection = session.server().asic().protection();
  // Names the expected state only when the region is not in it: a locked variable store reads
  // "locked (expected open)", an open one just "open".
  auto lock = [](const char* name, uint32_t offset, bool locked, bool expected) {
    return CheckedField{name, hexOffset(offset),
                        std::string(locked ? "locked" : "open") + (locked == expected ? "" : " (expected ") +
                            (locked == expected ? ""
                             : expected         ? "locked)"
                                                : "open)")};
  };
  // Each region is judged by its first offset alone. The hidden region is asked whether it is
  // hidden, the other two whether they refuse writes.
  check.locks = {
      lock("hidden region", kHidden, protection.hidden(kHidden), true),
      lock("read-only region", kReadOnly, !protection.writable(kReadOnly), true),
      lock("variable store", kVariableStore, !protection.writable(kVariableStore), false),
  };
  return check;
}

std::string renderNvramCheckText(const std::string& label, const NvramCheck& check) {
  std::string text = label + ": the next first PEI pass takes the path " + check.path + "\n";
  text += "  why:  " + check.why + "\n";
  text += "  then: " + check.then + "; early POST errors " +
          sim::hexBytes({check.earlyPostErrors.begin(), check.earlyPostErrors.end()}) + "\n";
  auto table = [&](const char* title, const std::vector<CheckedField>& fields) {
    text += std::string(title) + ":\n";
    for (const CheckedField& field : fields) {
      std::string name = field.name + " (" + field.where + ")";
      // Pads the name to 40 columns so the states line up. A name of 40 characters or more still
      // gets one space: 45 characters become 46.
      name.resize(std::max<std::size_t>(name.size() + 1, 40), ' ');
      text += "  " + name + field.state + "\n";
    }
  };
  table("Fields", check.fields);
  table("Regions after the pass", check.locks);
  return text;
}

nlohmann::json renderNvramCheckJson(const NvramCheck& check) {
  auto object = [](const std::vector<CheckedField>& fields) {
    // Starts as an explicit array because a default JSON value is null, which is what an empty
    // table would otherwise print as.
    nlohmann::json json = nlohmann::json::array();
    for (const CheckedField& field : fields) {
      json.push_back({{"name", field.name}, {"offset", field.where}, {"state", field.state}});
    }
    return json;
  };
  // Carries the same strings as the text form; the locks appear under "regions".
  return {{"path", check.path},
          {"why", check.why},
          {"then", check.then},
          {"early_post_errors", sim::hexBytes({check.earlyPostErrors.begin(), check.earlyPostErrors.end()})},
          {"fields", object(check.fields)},
          {"regions", object(check.locks)}};
}

}  // namespace tvx::cli
