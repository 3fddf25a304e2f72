// LpcBridge: its identity and read-only header, the writable bits of the
// decode registers, and which ports the COM, parallel, floppy and generic
// decoders forward.
#include "sim/devices/LpcBridge.h"

#include <gtest/gtest.h>

namespace tvx::sim {
namespace {

// Exercises the bridge in two ways: configuration writes read back to show which bits stick, and
// decodes() asked about single ports after the decode registers are programmed. The second part is
// a table of cases, each run on a fresh bridge, so no decoder stays enabled from one case to the
// next.
TEST(LpcBridge, HeaderIsReadOnlyAndDecodeRegistersKeepOnlyTheirBits) {
  LpcBridge lpc;
  lpc.configWrite(0x00, 4, 0);
  EXPECT_EQ(lpc.configRead(0x00, 4), LpcBridge::kIdentifier);
  EXPECT_EQ(lpc.configRead(0x0A, 2), 0x0601u) << "an ISA bridge";
  EXPECT_EQ(lpc.configRead(0x0E, 1), 0x80u);
  lpc.configWrite(0x80, 4, 0xFFFFFFFF);
  EXPECT_EQ(lpc.configRead(0x80, 4), 0x3F0F1377u);
  lpc.configWrite(0x84, 4, 0xFFFFFFFF);
  // Writing all ones exposes the mask: bits 23-18, 15-2 and 0 are kept, the rest read 0.
  EXPECT_EQ(lpc.genericRange(0), 0x00FCFFFDu);
  lpc.configWrite(0xA0, 4, 0x12345678);
  EXPECT_EQ(lpc.configRead(0xA0, 4), 0x12345678u) << "other registers are storage";
  lpc.reset();
  EXPECT_EQ(lpc.configRead(0x80, 4), 0u);
}

// The middle three fields are raw register values. The name becomes the gtest case suffix, so it
// must be unique and free of spaces and punctuation.
struct DecodeCase {
  const char* name;
  uint16_t ioDecode;
  uint16_t ioEnables;
  uint32_t generic;
  uint16_t port;
  bool decoded;
};

class LpcBridgeDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(LpcBridgeDecodeTest, AnEnabledDecoderForwardsItsRange) {
  LpcBridge lpc;
  lpc.configWrite(LpcBridge::kIoDecode, 2, GetParam().ioDecode);
  lpc.configWrite(LpcBridge::kIoEnables, 2, GetParam().ioEnables);
  // This range register lies 8 bytes past the first, so the generic cases also show that decoding
  // looks beyond the first one.
  lpc.configWrite(LpcBridge::kGenericRange1 + 8, 4, GetParam().generic);
  EXPECT_EQ(lpc.decodes(GetParam().port), GetParam().decoded);
}

// ComBAt2E8 has 5 in bits 6-4 of 0x0050, which selects 0x2E8. In 0x000C0A01 bit 0 enables the
// range, the base is 0x0A00, and the mask 0x0C lets address bits 3-2 vary, so 0x0A00-0x0A0F match
// and 0x0A10 does not.
INSTANTIATE_TEST_SUITE_P(Ranges, LpcBridgeDecodeTest,
                         ::testing::Values(DecodeCase{"NothingAtPowerOn", 0x0000, 0x0000, 0, 0x3F8, false},
                                           DecodeCase{"ComAAt3F8", 0x0000, 0x0001, 0, 0x3FF, true},
                                           DecodeCase{"ComAEndsAt3FF", 0x0000, 0x0001, 0, 0x400, false},
                                           DecodeCase{"ComBAt2E8", 0x0050, 0x0002, 0, 0x2E8, true},
                                           DecodeCase{"ComBOff", 0x0050, 0x0001, 0, 0x2E8, false},
                                           DecodeCase{"ComAAt3E8", 0x0007, 0x0001, 0, 0x3E8, true},
                                           DecodeCase{"ParallelEcp778", 0x0000, 0x0004, 0, 0x778, true},
                                           DecodeCase{"Floppy3F7", 0x0000, 0x0008, 0, 0x3F7, true},
                                           DecodeCase{"Floppy3F6IsNot", 0x0000, 0x0008, 0, 0x3F6, false},
                                           DecodeCase{"GenericWithMask", 0x0000, 0x0000, 0x000C0A01, 0x0A0F, true},
                                           DecodeCase{"GenericPastMask", 0x0000, 0x0000, 0x000C0A01, 0x0A10, false},
                                           DecodeCase{"GenericDisabled", 0x0000, 0x0000, 0x000C0A00, 0x0A00, false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvx::sim
