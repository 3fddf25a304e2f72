// The fixed messages the configuration checks put on the console.
#pragma once

#include <Base.h>

// "The system is being default configured..." on row 10, yellow; clears the
// screen first when ClearScreen is TRUE. Screen only.
VOID ShowDefaultConfigMessage (IN BOOLEAN ClearScreen);
// Clears the screen; "Maintenance switch detected in the On position." on
// row 9. Screen only.
VOID ShowMaintenanceSwitchOnMessage (VOID);
// "Power off the server and toggle the maintenance switch to the Off
// position." on row 11, also sent to the serial port.
VOID ShowMaintenanceSwitchOffRequest (VOID);
// "When complete, the system will be automatically power cycled!" on row 11.
// Screen only.
VOID ShowPowerCycleMessage (VOID);
