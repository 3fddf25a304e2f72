// The simulator's one door to the PEI ABI types shared with the firmware
// (base types, PEI services table, descriptors, PPIs of the platform).
// Simulator code includes ABI headers only through this file. The ABI
// headers define the parameter markers IN, OUT, OPTIONAL and the macros
// CONST, STATIC, TRUE and FALSE; host code does not use those names.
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
