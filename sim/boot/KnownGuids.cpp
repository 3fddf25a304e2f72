// The table of GUID names used by the reports.
#include "sim/boot/KnownGuids.h"

#include <array>
#include <utility>
#include <vector>

#include "sim/common/GuidText.h"

namespace tvx::sim {

// Finds a GUID's report name by walking a small table from the top and returning the first match.
// The table is written as text and parsed on the first call; later calls reuse the parsed list,
// which is never changed afterwards. C++ guarantees that this one-time setup runs once even if
// threads make the first call together.
std::string knownGuidName(const EFI_GUID& guid) {
  // The row count is part of the type: an extra row without raising 22 does not compile, while a
  // count that is too high leaves null pointers for the parsing loop.
  static constexpr std::array<std::pair<const char*, const char*>, 22> kNames = {{
      {"F54DB1EE-4684-4F5B-9BB2-4A75E4D7576A", "Fn0Ppi"},
      {"06CF7518-4E19-CAAC-01BA-FE97D94EA530", "EvAccessPpi"},
      {"CA6E2EF8-ACE6-488C-A206-09004DE4910A", "Fn0NvramPpi"},
      {"20EBC5D5-41A9-BE88-9DC5-0EAE2D7FDD97", "NvramDistributorPpi"},
      {"D27AB7DC-F434-4545-9F30-EFA91BFED4D5", "GpiPpi"},
      {"BE280236-9C89-48FD-8A0E-6303BD4EEA8D", "Fn0BitFieldPpi"},
      {"14D570E8-9094-403E-8592-86404AD9B3B1", "ScanChainPpi"},
      {"F9EC636E-4722-A14A-3661-8CB7E3C84C24", "Fn2NvramPpi"},
      {"2E090406-4938-B392-9E8A-3F949C956058", "TvxInitCompletePpi"},
      {"EF7C8733-EA29-40F3-B7B2-3BBF637070F0", "PlatformTopologyPeiPpi"},
      {"1CD65E16-92B4-4302-AE55-DE2875756502", "PciTopologyPpi"},
      {"61DE3320-2B96-414B-A974-A6925D0C9BEA", "DeviceConfigPpi"},
      {"01F34D25-4DE2-23AD-3FF3-36353FF323F1", "EFI_PEI_PCD_PPI"},
      {"1F4C6F90-B06B-48D8-A201-BAE5F1CD7D56", "EFI_PEI_STALL_PPI"},
      {"F894643D-C449-42D1-8EA8-85BDD8C65BDE", "gEfiPeiMemoryDiscoveredPpiGuid"},
      {"51719025-0DC6-4AE7-A999-5D4E82901520", "asic"},
      {"117DF25D-4C94-4D52-B572-0671E03F77F9", "settings"},
      {"90F18F25-4C98-5851-A176-6F8D7E1B36AA", "platform"},
      {"A1AFF049-FDEB-442A-B320-13AB4CB72BBC", "mde-module"},
      {"59D1C24F-50F1-401A-B101-F33E0DAED443", "debug-level HOB"},
      {"9A4E9246-D553-11D5-87E2-00062945C3B9", "debug message"},
      {"335984BD-E805-409A-B8F8-D27ECE5FF7A6", "specific data"},
  }};
  // The table's GUIDs as values, read once: a report names a few dozen
  // GUIDs, each compared by value rather than formatted first.
  struct Known {
    EFI_GUID guid;
    // Points at a string literal from the table, which lives as long as the program, so no copy is
    // needed.
    const char* name;
  };
  static const std::vector<Known> kKnown = [] {
    std::vector<Known> known;
    known.reserve(kNames.size());
    // value() throws on a row that does not parse, so a malformed GUID stops the lookup instead of
    // being skipped.
    for (const auto& [text, name] : kNames) known.push_back({parseGuid(text).value(), name});
    return known;
  }();
  for (const Known& known : kKnown) {
    if (sameGuid(known.guid, guid)) return known.name;
  }
  return {};
}

}  // namespace tvx::sim
