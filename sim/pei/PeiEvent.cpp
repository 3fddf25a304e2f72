// Names and one-line descriptions of PEI core events.
#include "sim/pei/PeiEvent.h"

#include <initializer_list>
#include <string_view>

#include "sim/common/GuidText.h"
#include "sim/common/StatusText.h"

namespace tvx::sim {

// Turns one entry of the PEI event log into a line of report text. The line starts with the kind's
// name, then takes the origin, the fields that kind uses, the detail and the result, in that
// order. Both functions work from their argument alone and keep nothing between calls.
const char* peiEventKindName(PeiEventKind kind) {
  switch (kind) {
    case PeiEventKind::InstallPpi:
      return "InstallPpi";
    case PeiEventKind::LocatePpi:
      return "LocatePpi";
    case PeiEventKind::NotifyRegistered:
      return "NotifyPpi";
    case PeiEventKind::NotifyRun:
      return "Notify";
    case PeiEventKind::AllocatePool:
      return "AllocatePool";
    case PeiEventKind::CreateHob:
      return "CreateHob";
    case PeiEventKind::StatusCode:
      return "ReportStatusCode";
    case PeiEventKind::Service:
      return "Service";
    case PeiEventKind::Unsupported:
      return "Unsupported";
    case PeiEventKind::Platform:
      return "Platform";
  }
  return "Unknown";
}

std::string describeEvent(const PeiEvent& event) {
  // Appended piece by piece: GCC 12 warns (wrongly) about "literal" +
  // std::string temporaries at -O2.
  std::string text = peiEventKindName(event.kind);
  // The pieces may be views of temporaries such as the string from formatGuid, which die at the
  // end of the calling statement, so they are copied into the text here and must not be stored.
  auto append = [&text](std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) text.append(piece);
  };
  if (!event.byModule) append({" (platform)"});
  switch (event.kind) {
    case PeiEventKind::InstallPpi:
    case PeiEventKind::NotifyRegistered:
      if (event.guid) append({" ", formatGuid(*event.guid)});
      break;
    case PeiEventKind::LocatePpi:
    case PeiEventKind::NotifyRun:
      if (event.guid) append({" ", formatGuid(*event.guid)});
      append({" #", std::to_string(event.instance)});
      break;
    case PeiEventKind::AllocatePool:
      append({" ", std::to_string(event.size), " bytes"});
      break;
    case PeiEventKind::CreateHob:
      append({" type ", hex32(event.code), ", ", std::to_string(event.size), " bytes"});
      break;
    case PeiEventKind::StatusCode:
      append(
          {" type ", hex32(event.code), " value ", hex32(event.value), " instance ", std::to_string(event.instance)});
      break;
    case PeiEventKind::Service:
    case PeiEventKind::Unsupported:
    case PeiEventKind::Platform:
      break;
  }
  if (!event.detail.empty()) append({" ", event.detail});
  // Platform entries are notes rather than calls, so they get no result. For other kinds an absent
  // status is spelled out: a module's AllocatePool of 32 bytes without one reads "AllocatePool 32
  // bytes -> (did not return)".
  if (event.kind != PeiEventKind::Platform) {
    append({" -> ", event.status ? statusName(*event.status) : std::string("(did not return)")});
  }
  return text;
}

}  // namespace tvx::sim
