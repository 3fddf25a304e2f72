// The AddressSanitizer settings every libFuzzer harness starts with (an
// ASAN_OPTIONS setting still overrides them). Linked into the fuzzer
// binaries only: the replay drivers of the test build keep the defaults.
//
// quarantine_size_mb: freed blocks wait in a quarantine before their memory
// is handed out again, so that a use after free reads poisoned memory. The
// default, 256 MiB, holds hundreds of boots' freed blocks (a boot frees
// some 0.5 MiB, 1.3 MiB through the default configuration): every boot
// then allocates from memory no recent boot touched, and page faults took
// a sixth of a trusted boot. 16 MiB still holds what the last dozen boots
// freed, far more than a use after free within one boot needs, and a
// harness's resident size drops from some 400 to some 80 MiB.
extern "C" const char* __asan_default_options();

extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}
