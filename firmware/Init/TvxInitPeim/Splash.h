// The splash header's texts and the setting that asks later stages for a
// splash screen.
#pragma once

#include <Ppi/EvAccess.h>

// The copyright line of the header (shown when PcdTvxShowCopyright is TRUE).
#define TVX_SPLASH_COPYRIGHT u"Copyright (C) 2016 Vantor Systems Corporation"
// The system ROM version.
#define TVX_SPLASH_VERSION u"K07 v2.30 (09/12/2016)"

// DrawSplashScreen, the header itself, is a step of the entry sequence
// (SequenceSteps.h).

// TRUE unless EV "XJZTUS" holds a nonzero byte (a failed read also gives
// TRUE, after an error message).
BOOLEAN ShowSplashScreen (IN CONST EV_ACCESS_PPI *EvAccessPpi);
