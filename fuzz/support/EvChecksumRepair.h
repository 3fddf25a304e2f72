// The EV store's checksum word made right for a patched NVRAM, as the module
// checks it: the word at the area's base (0x1000) and the area size (at
// 0x14) less 2 bytes below its top (0xFFFF) sum to 0, for an area size of
// 0x10 to 0xF000 (others the module refuses without summing; the word is
// then left alone).
//
// The NVRAM patched is a copy of a base image (the configured server's): a
// 4 KiB page that the patches did not write is still the base's page, and
// its part of the sum is taken from the base's running sums instead of byte
// by byte, so that a run pays only for the pages it changed.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/machine/PagedImage.h"

namespace tvx::fuzz {

class EvChecksumRepair {
 public:
  // Keeps `base` by reference: it must outlive the repair.
  explicit EvChecksumRepair(const sim::PagedImage& base);

  void operator()(sim::PagedImage& nvram) const;

 private:
  const sim::PagedImage& base_;
  // Element i: the sum of the base's bytes below offset i, modulo 0x10000.
  std::vector<uint16_t> sumsBelow_;
};

}  // namespace tvx::fuzz
