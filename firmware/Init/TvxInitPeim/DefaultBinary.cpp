// CheckDefaultBinary: does a default-configuration image in flash carry
// its signatures? The answer goes to a boolean PCD.
//
// Placeholder: comes with the default-image work; until then this step does
// nothing.
#include "Init/TvxInitPeim/SequenceSteps.h"

VOID CheckDefaultBinary (IN UINT32 Address) {
  (VOID) Address;
}
