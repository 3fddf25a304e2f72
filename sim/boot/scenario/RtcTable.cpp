// [rtc]: the real-time clock's date at power-on (a TOML local date-time,
// written into the clock's CMOS fields in the format the CMOS's register B
// selects, so it follows [cmos]), a lost battery and an update cycle that
// never ends.
#include "sim/boot/ScenarioTables.h"
#include "sim/devices/CmosRtc.h"

namespace tvx::sim {

void readRtcTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  ServerLayout& server = scenario.server;
  const toml::table& section = reader.asTable(node, "rtc");
  reader.checkKeys(section, "rtc", {"date", "battery_lost", "stuck_in_update"});
  if (const toml::node* date = section.get("date")) {
    const toml::date_time* when = date->is_date_time() ? &date->as_date_time()->get() : nullptr;
    if (when == nullptr || when->offset) {
      reader.fail("'rtc.date' must be a local date and time, such as 2025-06-02T08:30:00");
    }
    CmosRtc::setDateTime(server.cmos, {when->date.year, when->date.month, when->date.day, when->time.hour,
                                       when->time.minute, when->time.second});
  }
  if (auto v = reader.optionalBool(section, "battery_lost", "rtc")) server.rtc.batteryLost = *v;
  if (auto v = reader.optionalBool(section, "stuck_in_update", "rtc")) server.rtc.stuckInUpdate = *v;
}

}  // namespace tvx::sim
