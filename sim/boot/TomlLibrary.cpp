// The TOML library (toml++) compiled into the simulator rather than loaded
// as a shared object: the tool then starts without binding a library, and
// with it the shared C++ runtime, at every run. Every other source includes
// toml++ as declarations only (TOML_HEADER_ONLY=0, set for the whole
// tvx_sim_boot target); this one source holds its definitions, so it is
// compiled on its own, never in a batch with others.
#define TOML_IMPLEMENTATION
#include "sim/boot/Toml.h"
