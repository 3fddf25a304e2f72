// GpiPpi, Fn0BitFieldPpi and ScanChainPpi on the simulated ASIC: the bit
// arithmetic of fields that span registers and banks, what each member
// leaves in the registers, and the order of the accesses where it is fixed.
#include "tests/firmware/support/ModuleTest.h"

#include <Init/TvxInitPeim/ScanChainIo.h>

namespace tvx::test {
namespace {

// Registers of the bit-field bank, bytes 0-16.
uint16_t bitFieldRegister(unsigned byte) {
  return uint16_t(byte <= 7 ? 0xB0 + byte : 0xF0 + byte);
}

// Recognisable contents, so that a field that takes or keeps the wrong bits
// shows.
uint8_t bitFieldContents(unsigned byte) {
  return uint8_t(byte * 0x25 + 0x5B);
}

class ScanChainIoTest : public ModuleTest {
 protected:
  ScanChainIoTest() { scenario.server.asic.gpiLevels = {0xC4, 0x5A, 0x3C, 0x96, 0xA5, 0x0F, 0xF0, 0x69}; }

  uint8_t windowByte(uint16_t reg) { return uint8_t(asicConfig(0, uint16_t(0x800 + reg), 1)); }
  void setWindowByte(uint16_t reg, uint8_t value) { server().pokeConfig({1, 0, 0, uint16_t(0x800 + reg)}, 1, value); }

  void fillBitFieldBank() {
    for (unsigned byte = 0; byte <= 16; ++byte) setWindowByte(bitFieldRegister(byte), bitFieldContents(byte));
  }
  std::vector<uint8_t> bitFieldBank() {
    std::vector<uint8_t> bank;
    for (unsigned byte = 0; byte <= 16; ++byte) bank.push_back(windowByte(bitFieldRegister(byte)));
    return bank;
  }
};

// One field access and what it must give: the status, the buffer after it
// (read members) and the bank bytes it changes (write member).
enum class Member { GpiRead, BitFieldRead, BitFieldWrite };

struct FieldCase {
  const char* name;
  Member member;
  UINT32 Base, StartBit, EndBit;
  std::vector<uint8_t> buffer;  // the caller's buffer before the call
  EFI_STATUS status;
  std::vector<uint8_t> after;                              // the buffer after the call
  std::vector<std::pair<unsigned, uint8_t>> changedBytes;  // bit-field bank byte, new value
  bool nullBuffer = false;
};

// gtest prints a case by its name, not as bytes.
void PrintTo(const FieldCase& c, std::ostream* out) {
  *out << c.name;
}

class FieldTest : public ScanChainIoTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldTest, MovesExactlyTheFieldsBits) {
  reachAsic();
  const FieldCase& c = GetParam();
  fillBitFieldBank();
  const std::vector<uint8_t> bankBefore = bitFieldBank();
  AccessRecorder accesses;
  observe(accesses);
  std::vector<uint8_t> buffer = c.buffer;
  VOID* Buffer = c.nullBuffer ? nullptr : buffer.data();
  EFI_STATUS Status = EFI_DEVICE_ERROR;

  call([&] {
    switch (c.member) {
      case Member::GpiRead:
        Status = gTvxGpiPpi.GpiRead(&gTvxGpiPpi, c.Base, c.StartBit, c.EndBit, Buffer);
        break;
      case Member::BitFieldRead:
        Status = gTvxFn0BitFieldPpi.BitFieldRead(&gTvxFn0BitFieldPpi, c.Base, c.StartBit, c.EndBit, Buffer);
        break;
      case Member::BitFieldWrite:
        Status = gTvxFn0BitFieldPpi.BitFieldWrite(&gTvxFn0BitFieldPpi, c.Base, c.StartBit, c.EndBit, Buffer);
        break;
    }
  });

  EXPECT_EQ(Status, c.status);
  EXPECT_EQ(buffer, c.after);
  std::vector<uint8_t> bankAfter = bankBefore;
  for (const auto& [byte, value] : c.changedBytes) bankAfter[byte] = value;
  EXPECT_EQ(bitFieldBank(), bankAfter);
  if (c.status == EFI_INVALID_PARAMETER && c.after == c.buffer) {
    EXPECT_TRUE(windowAccesses(accesses).empty()) << "a refused field touched the window";
  }
}

// Bit-field bank contents: byte 0 0x5B, 1 0x80, 2 0xA5, 6 0x39, 7 0x5E, 8 0x83,
// 16 0xAB (bitFieldContents).
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldTest,
    ::testing::Values(
        FieldCase{"GpiOneBit", Member::GpiRead, 0, 2, 2, {0xEE}, EFI_SUCCESS, {0x01}, {}},
        // Bits 6-7 of 0x43 (0x96) and bits 0-1 of 0x60 (0xA5) as bits 0-3.
        FieldCase{"GpiAcrossItsBanks", Member::GpiRead, 0, 30, 33, {0xEE, 0xEE}, EFI_SUCCESS, {0x06, 0x00}, {}},
        FieldCase{"GpiPastTheBank", Member::GpiRead, 9, 0, 0, {0xEE}, EFI_INVALID_PARAMETER, {0xEE}, {}},
        FieldCase{"StartAfterEnd", Member::GpiRead, 0, 5, 4, {0xEE}, EFI_INVALID_PARAMETER, {0xEE}, {}},
        FieldCase{"NullBuffer", Member::BitFieldRead, 0, 0, 7, {}, EFI_INVALID_PARAMETER, {}, {}, true},
        // Bits 4-7 of byte 7 (0xB7) and bits 0-3 of byte 8 (0xF8).
        FieldCase{
            "BitFieldAcrossItsBanks", Member::BitFieldRead, 7, 4, 11, {0xEE, 0xEE}, EFI_SUCCESS, {0x35, 0x00}, {}},
        // Byte 16 is read and kept; byte 17 is past the bank.
        FieldCase{"BitFieldRunsOffTheEnd",
                  Member::BitFieldRead,
                  16,
                  0,
                  15,
                  {0xEE, 0xEE},
                  EFI_INVALID_PARAMETER,
                  {0xAB, 0xEE},
                  {}},
        // A base near the top of 32 bits does not wrap around to byte 0.
        FieldCase{"BaseDoesNotWrap", Member::BitFieldRead, 0xFFFFFFFF, 8, 8, {0xEE}, EFI_INVALID_PARAMETER, {0xEE}, {}},
        // 0xAB into bits 4-11: 0xB into bits 4-7 of byte 0, 0xA into bits 0-3 of
        // byte 1; the other bits keep 0x5B's low and 0x80's high nibble.
        FieldCase{"WriteKeepsTheNeighbouringBits",
                  Member::BitFieldWrite,
                  0,
                  4,
                  11,
                  {0xAB, 0x00},
                  EFI_SUCCESS,
                  {0xAB, 0x00},
                  {{0, 0xBB}, {1, 0x8A}}},
        FieldCase{"WriteOneBit", Member::BitFieldWrite, 2, 1, 1, {0x01}, EFI_SUCCESS, {0x01}, {{2, 0xA7}}},
        FieldCase{"WriteWholeBytesAcrossTheBanks",
                  Member::BitFieldWrite,
                  6,
                  0,
                  23,
                  {0x12, 0x34, 0x56},
                  EFI_SUCCESS,
                  {0x12, 0x34, 0x56},
                  {{6, 0x12}, {7, 0x34}, {8, 0x56}}},
        FieldCase{"WriteNullBuffer", Member::BitFieldWrite, 0, 0, 7, {}, EFI_INVALID_PARAMETER, {}, {}, true}),
    CaseName());

struct SetBitCase {
  const char* name;
  UINT32 Base, Bit, Value;
  EFI_STATUS status;
  int changedByte;  // set-bit bank byte that changes, or -1
  uint8_t newValue;
  const char* assertion;
};

// gtest prints a case by its name, not as bytes.
void PrintTo(const SetBitCase& c, std::ostream* out) {
  *out << c.name;
}

class SetBitTest : public ScanChainIoTest, public ::testing::WithParamInterface<SetBitCase> {};

TEST_P(SetBitTest, SetsOnlyItsBit) {
  reachAsic();
  const SetBitCase& c = GetParam();
  for (uint16_t byte = 0; byte <= 16; ++byte) setWindowByte(uint16_t(0x120 + byte), 0x44);
  AccessRecorder accesses;
  observe(accesses);
  EFI_STATUS Status = EFI_DEVICE_ERROR;

  call([&] { Status = gTvxFn0BitFieldPpi.BitFieldSetBit(&gTvxFn0BitFieldPpi, c.Base, c.Bit, c.Value); });

  EXPECT_EQ(Status, c.status);
  for (int byte = 0; byte <= 16; ++byte) {
    EXPECT_EQ(windowByte(uint16_t(0x120 + byte)), byte == c.changedByte ? c.newValue : 0x44) << "byte " << byte;
  }
  if (c.changedByte < 0) {
    EXPECT_TRUE(windowAccesses(accesses).empty());
  }
  if (c.assertion != nullptr) {
    EXPECT_TRUE(assertedWith(record(), c.assertion));
  } else {
    EXPECT_TRUE(record().asserts.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    SetBits, SetBitTest,
    ::testing::Values(SetBitCase{"ValueZeroTouchesNothing", 0, 9, 0, EFI_SUCCESS, -1, 0, nullptr},
                      SetBitCase{"ValueOneSetsBitOneOfByteOne", 0, 9, 1, EFI_SUCCESS, 1, 0x46, nullptr},
                      SetBitCase{"LastByteOfTheBank", 1, 0x7F, 1, EFI_SUCCESS, 16, 0xC4, nullptr},
                      SetBitCase{"PastTheBank", 0, 0x88, 1, EFI_INVALID_PARAMETER, -1, 0, nullptr},
                      SetBitCase{"OtherValueIsAsserted", 0, 9, 2, EFI_INVALID_PARAMETER, -1, 0, "0"}),
    CaseName());

TEST_F(ScanChainIoTest, GpiConfigureDisablesReconfiguresAndEnablesInThatOrder) {
  reachAsic();
  setWindowByte(0x44, 0x81);
  AccessRecorder accesses;
  observe(accesses);
  EFI_STATUS Status = EFI_DEVICE_ERROR;

  call([&] { Status = gTvxGpiPpi.GpiConfigure(&gTvxGpiPpi, 0, 5, 1, 2); });

  EXPECT_EQ(Status, EFI_SUCCESS);
  const std::vector<WindowAccess> expected = {
      {0x44, 1, 0x81, false},  {0x44, 1, 0x81, true},  {0x4C, 2, 0x0105, true},
      {0x4E, 2, 0x0205, true}, {0x44, 1, 0x81, false}, {0x44, 1, 0xA1, true},
  };
  EXPECT_EQ(windowAccesses(accesses), expected);
  const sim::GpiBank& gpi = server().asic().gpi();
  EXPECT_EQ(gpi.type(5), 1);
  EXPECT_EQ(gpi.mode(5), 2);
  EXPECT_TRUE(gpi.enabled(5));
}

struct ConfigureCase {
  const char* name;
  UINT32 Base, Bit, Type, Mode;
  EFI_STATUS status;
  bool typeWritten, modeWritten, enabledAfter;
};

// gtest prints a case by its name, not as bytes.
void PrintTo(const ConfigureCase& c, std::ostream* out) {
  *out << c.name;
}

class GpiConfigureTest : public ScanChainIoTest, public ::testing::WithParamInterface<ConfigureCase> {};

TEST_P(GpiConfigureTest, LeavesTheInputAsItsArgumentsSay) {
  reachAsic();
  const ConfigureCase& c = GetParam();
  for (uint16_t reg = 0x44; reg <= 0x47; ++reg) setWindowByte(reg, 0xFF);
  AccessRecorder accesses;
  observe(accesses);
  EFI_STATUS Status = EFI_DEVICE_ERROR;

  call([&] { Status = gTvxGpiPpi.GpiConfigure(&gTvxGpiPpi, c.Base, c.Bit, c.Type, c.Mode); });

  EXPECT_EQ(Status, c.status);
  bool typeWritten = false, modeWritten = false;
  for (const WindowAccess& access : windowAccesses(accesses)) {
    typeWritten = typeWritten || (access.write && access.reg == 0x4C);
    modeWritten = modeWritten || (access.write && access.reg == 0x4E);
  }
  EXPECT_EQ(typeWritten, c.typeWritten);
  EXPECT_EQ(modeWritten, c.modeWritten);
  const unsigned input = (c.Base + (c.Bit >> 3)) * 8 + (c.Bit & 7);
  EXPECT_EQ(server().asic().gpi().enabled(input), c.enabledAfter);
  EXPECT_EQ(windowByte(0x44) | 0x20, 0xFF) << "another input's enable bit changed";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, GpiConfigureTest,
    ::testing::Values(
        ConfigureCase{"TypeThreeIsRefusedAfterTheDisable", 0, 5, 3, 0, EFI_INVALID_PARAMETER, false, false, false},
        ConfigureCase{"TypeEightIsRefused", 0, 5, 8, 0, EFI_INVALID_PARAMETER, false, false, false},
        ConfigureCase{"ModeFourIsRefusedAfterTheType", 0, 5, 1, 4, EFI_INVALID_PARAMETER, true, false, false},
        ConfigureCase{"TypeZeroLeavesTheInputDisabled", 0, 5, 0, 1, EFI_SUCCESS, true, true, false},
        ConfigureCase{"PastTheBankTouchesNothing", 9, 5, 1, 1, EFI_INVALID_PARAMETER, false, false, false}),
    CaseName());

class ScanChainReadTest : public ScanChainIoTest {
 protected:
  // Reads a field on the server the scenario now describes, recording the
  // window accesses; returns the first buffer byte (0xEE when untouched).
  UINT8 read(UINT32 Base, UINT32 StartBit, UINT32 EndBit) {
    reachAsic();
    observe(accesses);
    UINT8 Value[2] = {0xEE, 0xEE};
    call([&] { Status = gTvxScanChainPpi.ScanChainRead(&gTvxScanChainPpi, Base, StartBit, EndBit, Value); });
    return Value[0];
  }
  // How often the read restarted the sequence.
  std::size_t restarts() const {
    const std::vector<WindowAccess> window = windowAccesses(accesses);
    return std::size_t(std::count_if(window.begin(), window.end(), [](const WindowAccess& a) {
      return a.write && a.reg == 0xB8 && a.size == 2 && a.value == 0;
    }));
  }

  AccessRecorder accesses;
  EFI_STATUS Status = EFI_ABORTED;
};

TEST_F(ScanChainReadTest, RestartsThenReadsUntilTheIndexComesUp) {
  scenario.server.asic.scanChain.bytes = {0x11, 0x22, 0x33, 0x44, 0x55};

  EXPECT_EQ(read(3, 0, 7), 0x44);

  EXPECT_EQ(Status, EFI_SUCCESS);
  const std::vector<WindowAccess> expected = {
      {0xB8, 2, 0, true},       {0xB8, 2, 0x0011, false}, {0xB8, 2, 0x0122, false},
      {0xB8, 2, 0x0233, false}, {0xB8, 2, 0x0344, false},
  };
  EXPECT_EQ(windowAccesses(accesses), expected);
  EXPECT_EQ(accesses.waitedMicroseconds(), 0u) << "no stall when the index came up";
}

TEST_F(ScanChainReadTest, EachByteOfAFieldIsItsOwnSequence) {
  scenario.server.asic.scanChain.bytes = {0x11, 0x22};
  // Bits 4-11: the high nibble of byte 0 and the low nibble of byte 1.
  EXPECT_EQ(read(0, 4, 11), 0x21);
  EXPECT_EQ(Status, EFI_SUCCESS);
  EXPECT_EQ(restarts(), 2u);
}

TEST_F(ScanChainReadTest, AChainNotYetReadyIsRetriedEveryFiveHundredMicroseconds) {
  scenario.server.asic.scanChain.bytes = {0x5A};
  scenario.server.asic.scanChain.readyAfterMicroseconds = 1200;

  EXPECT_EQ(read(0, 0, 7), 0x5A);

  EXPECT_EQ(Status, EFI_SUCCESS);
  EXPECT_EQ(restarts(), 4u);  // at 0, 500, 1000 and 1500 us
  EXPECT_EQ(accesses.waitedMicroseconds(), 1500u);
}

// A chain that never presents the index ends the read after 100 restarts,
// with or without the stall PPI to wait between them.
class ScanChainMissingByteTest : public ScanChainReadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ScanChainMissingByteTest, GivesUpAfterAHundredRestarts) {
  scenario.platform.stallPpi = GetParam();
  scenario.server.asic.scanChain.bytes = {0x11, 0x22};

  EXPECT_EQ(read(5, 0, 7), 0xEE);

  EXPECT_EQ(Status, EFI_DEVICE_ERROR);
  EXPECT_EQ(restarts(), 101u);
  EXPECT_EQ(accesses.waitedMicroseconds(), GetParam() ? 100u * 500 : 0u);
  EXPECT_TRUE(logHas(record(), "ScanChainReadByte: byte 5 not presented after 100 restarts, Device Error"));
}

INSTANTIATE_TEST_SUITE_P(Stall, ScanChainMissingByteTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& test) {
                           return test.param ? "WithStallPpi" : "WithoutStallPpi";
                         });

TEST_F(ScanChainReadTest, AByteIndexPastTheChainIsRefusedBeforeAnyAccess) {
  read(0xFF, 8, 8);  // byte 0x100
  EXPECT_EQ(Status, EFI_INVALID_PARAMETER);
  EXPECT_TRUE(windowAccesses(accesses).empty());
}

}  // namespace
}  // namespace tvx::test
