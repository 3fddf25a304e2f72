// The management NVRAM client: NVRAM by offset for code without a PPI
// pointer, the power-cycle request to the management processor, and the
// status-code routine that these clients and the EV utilities report with.
#pragma once

#include <Pi/PiStatusCode.h>

// Status-code type of the clients' failures: an error code of major severity.
#define ZT_SERVICE_ERROR_CODE (EFI_ERROR_CODE | EFI_ERROR_MAJOR)

// Status-code values of the NVRAM client.
#define ZT_SC_NVRAM_DISTRIBUTOR_NOT_FOUND 0x8000009C
#define ZT_SC_READ_NVRAM_FAILED           0x8000009D
#define ZT_SC_WRITE_NVRAM_FAILED          0x8000009E
#define ZT_SC_INVALID_PARAMETER           0x80100090

// Size bytes of NVRAM from Offset into Buffer, through NvramDistributorPpi.
// EFI_INVALID_PARAMETER for a NULL Buffer or a zero Size, EFI_NOT_READY
// without the PPI; each failure is also reported as a status code.
EFI_STATUS EFIAPI ZtReadNvram (IN UINT32 Offset, IN UINT32 Size, OUT VOID *Buffer);
// One copy of Size bytes of Buffer to NVRAM at Offset; as ZtReadNvram.
EFI_STATUS EFIAPI ZtWriteNvram (IN UINT32 Offset, IN UINT32 Size, IN CONST VOID *Buffer);

// Asks the management processor to power-cycle the server: sets bit 2 of
// NVRAM byte 3, knocks 0xB2 on function-0 I/O offset 0xE7 and waits for
// ever. Does not return.
VOID EFIAPI ZtManagementPowerCycle (VOID);

// Reports a status code with the module's 32-byte extended data (Byte, Data1
// and Data2 after the data header, whose Size field is Size). Only progress,
// error and debug codes go out. EFI_INVALID_PARAMETER for a Value of 0,
// EFI_ABORTED when the report failed, else the service's status.
EFI_STATUS EFIAPI ReportServiceStatusCode (IN EFI_STATUS_CODE_TYPE Type, IN EFI_STATUS_CODE_VALUE Value, IN UINT8 Byte,
                                           IN UINT32 Data1, IN UINT32 Data2, IN UINT16 Size);
