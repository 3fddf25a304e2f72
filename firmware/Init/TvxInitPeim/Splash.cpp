// DrawSplashScreen: the splash header on the early video console.
//
// Placeholder: comes with the splash-screen work; until then this step does
// nothing.
#include "Init/TvxInitPeim/SequenceSteps.h"

VOID DrawSplashScreen (IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi) {
  (VOID) Fn0NvramPpi;
}
