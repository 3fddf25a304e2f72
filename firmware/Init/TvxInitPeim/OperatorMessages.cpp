// The four fixed operator messages of the configuration checks: yellow text
// with the switch position in light cyan, continuing on the row the first
// part left the cursor on.
#include "Init/TvxInitPeim/OperatorMessages.h"

#include <Library/EarlyVideoLib.h>

namespace {

constexpr UINT8 MessageAttribute = 0x0E;   // yellow
constexpr UINT8 PositionAttribute = 0x0B;  // light cyan

}  // namespace

VOID ShowDefaultConfigMessage (IN BOOLEAN ClearScreen) {
  if (ClearScreen) {
    ClearEVideoScreen (FALSE);
  }
  EVideoPrintAt (FALSE, MessageAttribute, 10, 0, "The system is being default configured. This may take a few minutes...");
}

VOID ShowMaintenanceSwitchOnMessage (VOID) {
  ClearEVideoScreen (FALSE);
  EVideoPrintAt (FALSE, MessageAttribute, 9, 0, "Maintenance switch detected in the");
  EVideoPrint (FALSE, PositionAttribute, " On");
  EVideoPrint (FALSE, MessageAttribute, " position.\n");
}

VOID ShowMaintenanceSwitchOffRequest (VOID) {
  EVideoPrintAt (TRUE, MessageAttribute, 11, 0, "Power off the server and toggle the maintenance switch to the");
  EVideoPrint (TRUE, PositionAttribute, " Off");
  EVideoPrint (TRUE, MessageAttribute, " position.\n");
}

VOID ShowPowerCycleMessage (VOID) {
  EVideoPrintAt (FALSE, MessageAttribute, 11, 0, "When complete, the system will be automatically power cycled!");
}
