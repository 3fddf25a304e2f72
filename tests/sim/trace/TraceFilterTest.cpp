// Trace filters: terms of one field are alternatives, fields must all
// match; prefixes with '*'; address ranges; bad terms refused by name.
#include "sim/trace/TraceFilter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tvx::sim {
namespace {

struct FilterCase {
  // Becomes the suffix of the test's name through the lambda below, so it must be unique in the
  // table and hold only letters, digits and underscores.
  const char* name;
  const char* filter;
  const char* device;
  const char* kind;
  // Empty for a line without an address, such as a wait; an address term then rejects the line,
  // even with a range as wide as 0-0xFFFF.
  std::optional<uint64_t> address;
  bool kept;
};

class TraceFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(TraceFilterTest, KeepsTheLinesItNames) {
  const FilterCase& c = GetParam();
  // A fresh filter for each row, since add() accumulates terms and one row's would change the next
  // row's verdict.
  TraceFilter filter;
  filter.add(c.filter);
  EXPECT_EQ(filter.keeps(c.device, c.kind, c.address), c.kept);
}

// Addresses parse as hexadecimal or decimal: 113 is 0x71, so AddressSingleDecimal keeps the CMOS
// read. In FieldsMustAllMatch the device matches but io-read8 is not io-write8, so the line is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceFilterTest,
    ::testing::Values(FilterCase{"EmptyKeepsAll", "", "cmos", "io-read8", 0x71, true},
                      FilterCase{"DeviceExact", "device=cmos", "cmos", "io-read8", 0x71, true},
                      FilterCase{"DeviceOther", "device=cmos", "config-port", "io-read8", 0x2F, false},
                      FilterCase{"DevicePrefix", "device=tarvex*", "tarvex.fn2.bar5", "mmio-read8", 0x92800275, true},
                      FilterCase{"DeviceAlternatives", "device=cmos,device=flash", "flash", "mmio-read32", 0xFFFFFFF0,
                                 true},
                      FilterCase{"KindPrefix", "kind=io-*", "host-bridge", "io-write32", 0xCF8, true},
                      FilterCase{"KindNotMmio", "kind=io-*", "pcie-window", "mmio-write16", 0x801008A6, false},
                      FilterCase{"AddressRange", "address=0xCF8-0xCFF", "host-bridge", "io-read32", 0xCFC, true},
                      FilterCase{"AddressOutside", "address=0xCF8-0xCFF", "cmos", "io-read8", 0x71, false},
                      FilterCase{"AddressSingleDecimal", "address=113", "cmos", "io-read8", 0x71, true},
                      FilterCase{"FieldsMustAllMatch", "device=cmos,kind=io-write8", "cmos", "io-read8", 0x71, false},
                      FilterCase{"WaitsHaveNoAddress", "address=0-0xFFFF", "-", "delay", std::nullopt, false},
                      FilterCase{"WaitsByKind", "kind=delay,kind=stall", "-", "stall", std::nullopt, true},
                      FilterCase{"FloatingBus", "device=none", "none", "io-read8", 0x80, true}),
    [](const ::testing::TestParamInfo<FilterCase>& param) { return std::string(param.param.name); });

TEST(TraceFilterTermsTest, BadTermsAreRefusedNamingTheTerm) {
  // The last entry has valid terms on both sides of an empty one: an empty term between commas is
  // refused, although a wholly empty filter is accepted and keeps everything.
  for (const char* bad : {"devices=cmos", "device=", "kind", "address=0x10-0x8", "address=ten", "address=0x10-", "cmos",
                          "device=cmos,,kind=io-read8"}) {
    SCOPED_TRACE(bad);
    TraceFilter filter;
    try {
      filter.add(bad);
      // Reached only if add() returns without throwing; the failure is not fatal, so the remaining
      // terms are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find("trace filter term"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tvx::sim
