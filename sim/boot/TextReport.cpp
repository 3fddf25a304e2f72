// The text rendering of a run, boot by boot: outcome, decoded debug log,
// assertions, PCDs set and PPIs installed by the module, the final screen,
// the serial transcripts and the real-time clock. Every text that comes
// from a scenario or from the module's output is shown through printable(),
// so no control character reaches the terminal raw; the screen's characters
// are code page 437 drawn as Unicode symbols, control codes included.
#include <cstdio>
#include <sstream>

#include "sim/boot/KnownGuids.h"
#include "sim/boot/PrintableText.h"
#include "sim/boot/ReportRenderers.h"
#include "sim/common/GuidText.h"
#include "sim/common/StatusText.h"
#include "sim/render/ScreenText.h"

namespace tvx::sim {

namespace {

// Turns a RunReport into one string: renderText writes the scenario line, then walks the boots and
// appends the same order of sections for each to a shared stream. The render helpers write to that
// stream, while pcdValueText, named and pcdKey return pieces of a line. Some sections say "none"
// when they are empty; the region locks, EV store, HOBs and platform faults are left out when the
// record has none.
std::string pcdValueText(const PcdValue& pcd) {
  if (pcd.type == PcdType::Boolean) return pcd.value != 0 ? "TRUE" : "FALSE";
  return hexNumber(pcd.value);
}

std::string named(const EFI_GUID& guid) {
  // An empty name means the GUID is not a known one; it is then shown alone, without the two
  // spaces that separate a name.
  std::string name = knownGuidName(guid);
  return name.empty() ? formatGuid(guid) : formatGuid(guid) + "  " + name;
}

// One UART's transcript as lines: CR LF, a lone LF or a lone CR ends a
// line; each line is shown through printable().
void renderSerial(std::ostringstream& out, const SerialPortRecord& port) {
  out << "\nSerial transcript (" << hexNumber(port.base) << ", " << port.bytes.size()
      << (port.bytes.size() == 1 ? " byte" : " bytes") << "):\n";
  std::string_view rest = port.bytes;
  // "A\r\nB\rC" gives three lines: the CR LF is dropped as a pair, the lone CR alone, and C ends
  // the loop for want of a line end. A line end at the very end of the transcript adds no empty
  // line, but two LFs in a row do show one.
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("\r\n");
    out << "  " << printable(rest.substr(0, end)) << "\n";
    // The last line has no line end, and the steps below would use npos as an index.
    if (end == std::string_view::npos) break;
    // The size is tested first, so a CR as the last byte counts as a lone one and nothing past the
    // end is read.
    const bool crlf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
    rest.remove_prefix(end + (crlf ? 2 : 1));
  }
}

void renderOutcome(std::ostringstream& out, std::size_t index, const BootRecord& boot) {
  out << "Boot " << index + 1 << ": " << outcomeName(boot.outcome);
  if (boot.status) out << " with " << statusName(*boot.status) << " (" << hex32(*boot.status) << ")";
  if (!boot.reason.empty()) out << " — " << printable(boot.reason);
  char time[32];
  // Three decimals keep each microsecond visible: 1234567 is shown as 1234.567 ms.
  std::snprintf(time, sizeof time, "%.3f", static_cast<double>(boot.timeMicroseconds) / 1000.0);
  out << "\n  virtual time " << time << " ms, " << boot.accesses.total() << " accesses (";
  for (std::size_t kind = 0; kind < kAccessKindCount; ++kind) {
    out << (kind == 0 ? "" : ", ") << accessKindName(static_cast<AccessKind>(kind)) << " "
        << boot.accesses.byKind[kind];
  }
  out << ")\n";
  out << "  reset cause "
      << (boot.resetCause ? boot.resetCause->name + " (word " + hex16(boot.resetCause->word) + ")" : "not reported")
      << ", early POST errors " << hexBytes({boot.earlyPostErrors.begin(), boot.earlyPostErrors.end()}) << "\n";
  if (!boot.path.empty()) out << "  configuration: " << boot.path << "\n";
}

// The screen in a frame of 80 x 25, so that its edges show.
void renderScreen(std::ostringstream& out, const BootRecord& boot, bool colour) {
  const TextScreen screen = readTextScreen(boot.vga);
  // A display that is off is only noted; its text is still drawn.
  out << "\nScreen" << (screen.displayed ? "" : " (display off)") << ":\n";
  const std::string edge = "  +" + std::string(kScreenColumns, '-') + "+\n";
  out << edge;
  // These lines skip printable(), since the coloured ones carry terminal escape sequences that
  // have to arrive intact.
  for (const std::string& line : colour ? screenLinesAnsi(screen) : screenLines(screen)) out << "  |" << line << "|\n";
  out << edge;
}

}  // namespace

std::string renderText(const RunReport& report, bool colourScreen) {
  std::ostringstream out;
  out << "Scenario " << printable(report.scenarioName) << " (" << printable(report.scenarioSource) << ")\n";
  for (std::size_t index = 0; index < report.boots.size(); ++index) {
    const BootRecord& boot = report.boots[index];
    out << "\n";
    renderOutcome(out, index, boot);

    // The count is the size of messages, while the lines come from log, a separate list, so the
    // two need not match.
    out << "\nDebug log (" << boot.messages.size() << " messages):\n";
    for (const std::string& line : boot.log) out << "  " << printable(line) << "\n";

    out << "\nAssertions: " << (boot.asserts.empty() ? "none" : std::to_string(boot.asserts.size())) << "\n";
    for (const LoggedAssertion& assertion : boot.asserts) {
      out << "  " << printable(assertion.file) << ":" << assertion.line << ": " << printable(assertion.description)
          << "\n";
    }

    out << "\nPCDs set by the module:" << (boot.pcds.empty() ? " none" : "") << "\n";
    for (const PcdValue& pcd : boot.pcds) {
      std::string space = knownGuidName(pcd.space);
      out << "  " << pcdKey(pcd.space, pcd.token);
      if (!pcd.name.empty()) out << " " << printable(pcd.name);
      // The type is shown for each PCD; the name of its token space, with the comma before it,
      // only when the GUID is known.
      out << " = " << pcdValueText(pcd) << " (" << pcdTypeName(pcd.type) << (space.empty() ? "" : ", " + space)
          << ")\n";
    }

    out << "\nPPIs installed by the module:" << (boot.ppis.empty() ? " none" : "") << "\n";
    for (const EFI_GUID& ppi : boot.ppis) out << "  " << named(ppi) << "\n";

    if (boot.serialPorts.empty()) out << "\nSerial transcript: none\n";
    for (const SerialPortRecord& port : boot.serialPorts) renderSerial(out, port);
    out << "\nReal-time clock: " << (boot.rtc ? *boot.rtc : "not a valid date") << "\n";
    if (boot.locks) {
      // Both descriptors are printed whether or not the check passed, and the recorded failures
      // follow on their own lines.
      out << "\nRegion locks: " << (boot.locks->passed() ? "hidden and read-only regions locked" : "FAILED")
          << " (descriptors 0 " << hex32(boot.locks->hiddenDescriptor) << ", 2 "
          << hex32(boot.locks->readOnlyDescriptor) << ")\n";
      for (const std::string& failure : boot.locks->failures) out << "  " << failure << "\n";
    }

    if (boot.ev) {
      out << "\nEV store after the boot (" << boot.ev->evs.size() << " EVs):\n";
      // The store's text comes as one string and is split again only to indent each line; getline
      // drops the line ends, and a final one adds no empty line.
      std::istringstream lines(renderEvStoreText(*boot.ev));
      for (std::string line; std::getline(lines, line);) out << "  " << line << "\n";
    }
    if (!boot.hobs.empty()) {
      out << "\nHOBs built:\n";
      for (const GuidHobRecord& hob : boot.hobs)
        out << "  " << named(hob.guid) << ", " << hob.data.size() << " bytes\n";
    }
    if (!boot.faults.empty()) {
      out << "\nPlatform faults:\n";
      for (const std::string& fault : boot.faults) out << "  " << printable(fault) << "\n";
    }
    renderScreen(out, boot, colourScreen);
  }
  return out.str();
}

// Built from the raw GUID, not its known name, so the key has the same form for known and unknown
// token spaces. It stands outside the unnamed namespace, so other sources can call it.
std::string pcdKey(const EFI_GUID& space, uint64_t token) {
  return formatGuid(space) + "/" + hexNumber(token);
}

}  // namespace tvx::sim
