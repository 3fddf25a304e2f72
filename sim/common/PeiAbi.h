// The simulator's one door to the PEI ABI types shared with the firmware
// (base types, PEI services table, descriptors, PPIs of the platform). The
// ABI headers spell parameters with IN, OUT, OPTIONAL, CONST and STATIC;
// those macros are removed again here so that they cannot collide with host
// code. Simulator code includes ABI headers only through this file.
#pragma once

#include <Base.h>
#include <Pi/PiHob.h>
#include <Pi/PiPeiCis.h>
#include <Pi/PiStatusCode.h>
#include <Ppi/DeviceConfig.h>
#include <Ppi/MemoryDiscovered.h>
#include <Ppi/Pcd.h>
#include <Ppi/PciTopology.h>
#include <Ppi/PlatformTopologyPei.h>
#include <Ppi/Stall.h>

#undef IN
#undef OUT
#undef OPTIONAL
#undef CONST
#undef STATIC
#undef TRUE
#undef FALSE
