// The JSON rendering of a run. Numbers that are codes (statuses, status-code
// types and values, PCD values) are hex strings; counts are numbers. Each
// boot's screen is 25 strings of 80 characters and 25 strings of 160 hex
// digits (the attribute bytes).
#include <cstdio>

#include "sim/boot/ReportRenderers.h"
#include "sim/common/GuidText.h"
#include "sim/common/StatusText.h"
#include "sim/render/ScreenText.h"

namespace tvx::sim {

// Turns a finished run into one JSON value: renderJson writes the scenario and then calls bootJson
// for each boot record, in the order the report holds them. bootJson converts one record field by
// field, using hexBytes for raw bytes, serialText for serial output and modelledMicroseconds for
// modelled time. Nothing is shared between boots, and the records are only read. Most missing
// values are written as null so that a reader finds the key anyway, but a few keys are left out
// instead. hexBytes sits outside the unnamed namespace, so other sources can link to it; no bytes
// give an empty string.
std::string hexBytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  // Two hex digits and the terminating NUL that snprintf writes.
  char pair[3];
  for (uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    text += pair;
  }
  return text;
}

namespace {

// Serial bytes as a JSON string: each byte is the code point of the same
// value (Latin-1), so any byte survives and the text stays valid UTF-8.
std::string serialText(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    // Plain char may be signed; without this cast a byte of 0x80 or more could be negative, pass
    // the test below and be copied as invalid UTF-8.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      // Two-byte UTF-8: the top two bits go in the lead byte and the low six in the next. For
      // example, 0xE9 becomes 0xC3 0xA9.
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

// Modelled time in microseconds, to the nanosecond.
double modelledMicroseconds(uint64_t nanoseconds) {
  // Dividing by a floating-point value keeps the fraction: 1234 ns gives 1.234.
  return static_cast<double>(nanoseconds) / 1000.0;
}

nlohmann::json bootJson(const BootRecord& boot) {
  nlohmann::json json;
  json["outcome"] = outcomeName(boot.outcome);
  json["reason"] = boot.reason;
  // Tests whether a status is present, not its value, so a status of zero is still written as hex.
  // Both branches are wrapped in json because the conditional needs one common type.
  json["status"] = boot.status ? nlohmann::json(hex32(*boot.status)) : nlohmann::json(nullptr);
  json["status_name"] = boot.status ? nlohmann::json(statusName(*boot.status)) : nlohmann::json(nullptr);
  json["log"] = boot.log;

  // Starting from an explicit array makes a boot without messages give [] rather than null; the
  // other lists here do the same.
  nlohmann::json messages = nlohmann::json::array();
  for (const LoggedMessage& message : boot.messages) {
    // The library reads a list of pairs that each begin with a string as an object, so this
    // appends one object and not nested arrays.
    messages.push_back({{"level", hex32(message.errorLevel)}, {"text", message.text}});
  }
  json["messages"] = messages;

  nlohmann::json asserts = nlohmann::json::array();
  for (const LoggedAssertion& assertion : boot.asserts) {
    asserts.push_back({{"file", assertion.file}, {"line", assertion.line}, {"text", assertion.description}});
  }
  json["asserts"] = asserts;

  nlohmann::json codes = nlohmann::json::array();
  for (const LoggedStatusCode& code : boot.statusCodes) {
    nlohmann::json entry = {{"type", hex32(code.type)}, {"value", hex32(code.value)}, {"instance", code.instance}};
    // Unlike the null fields above, this key is absent when the code carried no data type.
    if (code.dataType) entry["data_type"] = formatGuid(*code.dataType);
    codes.push_back(entry);
  }
  json["status_codes"] = codes;

  nlohmann::json pcds = nlohmann::json::object();
  for (const PcdValue& pcd : boot.pcds) {
    // Booleans become true or false, with any nonzero value true; every other type becomes a hex
    // string.
    nlohmann::json value =
        pcd.type == PcdType::Boolean ? nlohmann::json(pcd.value != 0) : nlohmann::json(hexNumber(pcd.value));
    nlohmann::json entry = {{"type", pcdTypeName(pcd.type)}, {"value", value}};
    if (!pcd.name.empty()) entry["name"] = pcd.name;
    // Keyed by token space and token together. If two records share a key, the later one replaces
    // the earlier.
    pcds[pcdKey(pcd.space, pcd.token)] = entry;
  }
  json["pcds"] = pcds;

  nlohmann::json ppis = nlohmann::json::array();
  for (const EFI_GUID& ppi : boot.ppis) ppis.push_back(formatGuid(ppi));
  json["ppis"] = ppis;

  nlohmann::json hobs = nlohmann::json::array();
  for (const GuidHobRecord& hob : boot.hobs)
    hobs.push_back({{"guid", formatGuid(hob.guid)}, {"data", hexBytes(hob.data)}});
  json["hobs"] = hobs;

  json["serial"] = serialText(boot.serial);
  nlohmann::json serialPorts = nlohmann::json::object();
  // JSON object keys must be strings, hence the port base as hex text.
  for (const SerialPortRecord& port : boot.serialPorts) serialPorts[hexNumber(port.base)] = serialText(port.bytes);
  json["serial_ports"] = serialPorts;
  json["cmos"] = hexBytes(boot.cmos);
  json["rtc"] = boot.rtc ? nlohmann::json(*boot.rtc) : nlohmann::json(nullptr);

  json["reset_cause"] = boot.resetCause
                            ? nlohmann::json{{"name", boot.resetCause->name}, {"word", hex16(boot.resetCause->word)}}
                            : nlohmann::json(nullptr);
  json["path"] = boot.path.empty() ? nlohmann::json(nullptr) : nlohmann::json(boot.path);
  // Copied into a temporary vector because hexBytes accepts only that type.
  json["early_post_errors"] = hexBytes({boot.earlyPostErrors.begin(), boot.earlyPostErrors.end()});
  json["faults"] = boot.faults;
  json["time_us"] = boot.timeMicroseconds;
  json["accesses"] = boot.accesses.total();
  nlohmann::json byKind = nlohmann::json::object();
  // Relies on the AccessKind values running from 0 to kAccessKindCount - 1. Kinds with a count of
  // zero are written too, so the set of keys is the same for each boot.
  for (std::size_t kind = 0; kind < kAccessKindCount; ++kind) {
    byKind[accessKindName(static_cast<AccessKind>(kind))] = boot.accesses.byKind[kind];
  }
  json["accesses_by_kind"] = byKind;

  json["modelled_us"] = modelledMicroseconds(boot.modelledNanoseconds);
  nlohmann::json steps = nlohmann::json::array();
  for (const StepCost& step : boot.steps) {
    // Uses the same keys as accesses_by_kind, so a step can be compared with the boot's totals
    // kind by kind.
    nlohmann::json accesses = nlohmann::json::object();
    for (std::size_t kind = 0; kind < kAccessKindCount; ++kind) {
      accesses[accessKindName(static_cast<AccessKind>(kind))] = step.accesses[kind];
    }
    steps.push_back({{"name", step.name},
                     {"calls", step.calls},
                     {"modelled_us", modelledMicroseconds(step.nanoseconds)},
                     {"accesses", accesses}});
  }
  json["steps"] = steps;
  // Left out entirely, not null, when the boot has no such store.
  if (boot.ev) json["ev"] = renderEvStoreJson(*boot.ev);
  // The lock audit; null for a boot that did not return.
  json["locks"] = boot.locks ? nlohmann::json{{"passed", boot.locks->passed()},
                                              {"hidden_descriptor", hex32(boot.locks->hiddenDescriptor)},
                                              {"read_only_descriptor", hex32(boot.locks->readOnlyDescriptor)},
                                              {"failures", boot.locks->failures}}
                             : nlohmann::json(nullptr);

  // The final screen: its characters as Unicode and its attribute bytes.
  const TextScreen screen = readTextScreen(boot.vga);
  // Text and attributes come from the same decoded screen, so their rows correspond.
  json["screen"] = screenLines(screen);
  json["attributes"] = attributeLines(screen);
  return json;
}

}  // namespace

nlohmann::json renderJson(const RunReport& report) {
  nlohmann::json json;
  json["scenario"] = {{"name", report.scenarioName}, {"source", report.scenarioSource}};
  nlohmann::json boots = nlohmann::json::array();
  for (const BootRecord& boot : report.boots) boots.push_back(bootJson(boot));
  json["boots"] = boots;
  return json;
}

}  // namespace tvx::sim
