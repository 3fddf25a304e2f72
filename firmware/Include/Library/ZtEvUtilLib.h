// Environment variables by name, for code without an EvAccessPpi pointer.
#pragma once

#include <Base.h>

// Brings the EV store in line with the default EV image in flash.
EFI_STATUS EFIAPI ScrubEvValues (VOID);
