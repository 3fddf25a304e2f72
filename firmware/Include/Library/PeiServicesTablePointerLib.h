// The current PEI services table.
#pragma once

#include <Pi/PiPeiCis.h>

// Never null (asserted "PeiServices != ((void *) 0)").
CONST EFI_PEI_SERVICES **EFIAPI GetPeiServicesTablePointer (VOID);
