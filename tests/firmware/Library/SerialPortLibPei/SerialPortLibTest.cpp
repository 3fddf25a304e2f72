// SerialPortLib on the simulated UARTs: the divisor each speed selects and
// the order the UART is programmed in, a UART left alone when it is set up
// already, the disabled and invalid choices, the serial-redirection flag,
// bursts that fit the FIFO, and the bounded waits for a transmitter or a
// peer that never lets go.
#include "tests/firmware/support/ModuleTest.h"
#include "tests/firmware/support/ScriptedEvAccess.h"

#include <Library/SerialPortLib.h>
#include <Library/SerialPortLibPei/SerialPortRegisters.h>

namespace tvx::test {
namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCom2 = 0x2F8;
// Short names, so that the expected access lists below read as tables of kind, register offset and
// value.
constexpr auto R = sim::AccessKind::IoRead;
constexpr auto W = sim::AccessKind::IoWrite;

// One UART access: kind, register offset, value.
using UartIo = std::tuple<sim::AccessKind, unsigned, uint64_t>;

// Holds the setup and helpers of the suites below. Tests change the NVRAM choices first, then
// attach a recorder, then call the library, so the recording holds just the library's own
// accesses.
class SerialPortLibTest : public ModuleTest {
 protected:
  // Runs before each test body, derived suites included: the default is COM1 at divisor 1, and a
  // test that needs another choice overwrites the byte before its first library call.
  SerialPortLibTest() {
    chooseUart(1);
    scenario.server.nvram[0x273] = 4;  // 115200 baud
  }
  // 0 disables the port, 1 selects COM1 and 2 selects COM2; from 3 on the value is invalid and
  // asserted.
  void chooseUart(uint8_t uartBaseNum) { scenario.server.nvram[0x274] = uartBaseNum; }

  // The accesses to the UART at `base`, in order.
  static std::vector<UartIo> uartIo(const AccessRecorder& recorder, uint16_t base) {
    std::vector<UartIo> io;
    for (const auto& [kind, port, value] : recorder.io()) {
      // A UART has eight registers, so COM1 covers 0x3F8 to 0x3FF. An access to 0x3FD is kept as
      // offset 5, and accesses to other ports are dropped.
      if (port >= base && port < base + 8u) io.emplace_back(kind, static_cast<unsigned>(port - base), value);
    }
    return io;
  }
  // Keeps the order but drops the reads, so a test of the programming sequence doesn't depend on
  // how often the library looks at a register first.
  static std::vector<UartIo> writesOf(const std::vector<UartIo>& io) {
    std::vector<UartIo> writes;
    for (const UartIo& access : io) {
      if (std::get<0>(access) == W) writes.push_back(access);
    }
    return writes;
  }
  // Goes straight to the simulated machine and not through the library, so a test can put a UART
  // into a state that the library didn't create.
  void uartWrite(uint16_t port, uint8_t value) {
    call([&] { session().machine().ioWrite(port, 1, value); });
  }
  // Leaves COM1 at `divisor` with line control `lineControl` and the FIFOs on.
  void presetCom1(uint16_t divisor, uint8_t lineControl) {
    // Bit 7 of the line control register opens the divisor latch: until it is cleared, offsets 0
    // and 1 take the divisor's low and high byte instead of data and interrupt enables.
    uartWrite(kCom1 + 3, 0x80);
    uartWrite(kCom1 + 0, static_cast<uint8_t>(divisor));
    uartWrite(kCom1 + 1, static_cast<uint8_t>(divisor >> 8));
    // Must follow both divisor bytes. The values used here have bit 7 clear, so this write closes
    // the latch as well as setting the frame format.
    uartWrite(kCom1 + 3, lineControl);
    uartWrite(kCom1 + 2, 0x07);
  }
  EFI_STATUS initialize() {
    // Starts as an error, so a call that never stores its result can't pass for success.
    EFI_STATUS Status = EFI_DEVICE_ERROR;
    call([&] { Status = SerialPortInitialize(); });
    return Status;
  }
  // Takes the bytes by value, so that callers can pass a braced list or a temporary and the
  // library still gets a writable buffer. The starting count is one that no real write returns.
  UINTN write(std::vector<UINT8> bytes) {
    UINTN Sent = ~UINTN{0};
    call([&] { Sent = SerialPortWrite(bytes.data(), bytes.size()); });
    return Sent;
  }
  static std::vector<UINT8> text(std::size_t length) {
    std::vector<UINT8> bytes(length);
    // The letters repeat after 26, so neighbouring bytes differ and a dropped or swapped one shows
    // up in the transcript; byte 39 is 'N', as 39 % 26 is 13.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<UINT8>('A' + i % 26);
    return bytes;
  }
};

// The divisor is 115200 divided by the speed, so 9600 baud gives 12 and 38400 gives 3.
struct SpeedCase {
  const char* name;
  uint8_t select;
  uint16_t divisor;
};

class SerialPortSpeedTest : public SerialPortLibTest, public ::testing::WithParamInterface<SpeedCase> {};

// Compares the complete list of writes, so an extra write fails the test just as a missing or
// misplaced one does.
TEST_P(SerialPortSpeedTest, TheSpeedSelectGivesTheDivisorAndTheUartIsProgrammedInOrder) {
  scenario.server.nvram[0x273] = GetParam().select;
  AccessRecorder accesses;
  observe(accesses);

  EXPECT_EQ(initialize(), EFI_SUCCESS);

  const uint16_t divisor = GetParam().divisor;
  // The order matters: 0x80 opens the divisor latch, the high and low bytes go in, and only then
  // does 0x03 close it and select eight data bits, no parity and one stop bit. The FIFO and modem
  // control registers follow. For divisor 12 the two bytes are 0 and 12.
  const std::vector<UartIo> expected = {{W, 3, 0x80}, {W, 1, divisor >> 8}, {W, 0, divisor & 0xFF},
                                        {W, 3, 0x03}, {W, 2, 0x07},         {W, 4, 0x00}};
  EXPECT_EQ(writesOf(uartIo(accesses, kCom1)), expected);
  EXPECT_EQ(server().com1().divisor(), divisor);
  EXPECT_EQ(server().com1().lineControl(), 0x03);
  EXPECT_TRUE(server().com1().fifosEnabled());
  EXPECT_TRUE(uartIo(accesses, kCom2).empty());
}

// Selects 0 and 7 lie outside the known values 1 to 5 and fall back to 9600 baud instead of
// failing.
INSTANTIATE_TEST_SUITE_P(Select, SerialPortSpeedTest,
                         ::testing::Values(SpeedCase{"Select1Is9600", 1, 12}, SpeedCase{"Select2Is19200", 2, 6},
                                           SpeedCase{"Select3Is57600", 3, 2}, SpeedCase{"Select4Is115200", 4, 1},
                                           SpeedCase{"Select5Is38400", 5, 3}, SpeedCase{"Select0Is9600", 0, 12},
                                           SpeedCase{"Select7Is9600", 7, 12}),
                         [](const auto& test) { return std::string(test.param.name); });

// The state a UART is found in, and whether it differs enough from the wanted one to be programmed
// again.
struct SetUpCase {
  const char* name;
  uint16_t divisor;
  uint8_t lineControl;
  bool reprogrammed;
};

class SerialPortSetUpTest : public SerialPortLibTest, public ::testing::WithParamInterface<SetUpCase> {};

TEST_P(SerialPortSetUpTest, AUartAlreadySetUpIsLeftAlone) {
  // Done before the recorder is attached; otherwise these writes would be counted as the
  // library's.
  presetCom1(GetParam().divisor, GetParam().lineControl);
  AccessRecorder accesses;
  observe(accesses);

  EXPECT_EQ(initialize(), EFI_SUCCESS);

  std::vector<UartIo> writes = writesOf(uartIo(accesses, kCom1));
  if (!GetParam().reprogrammed) {
    // Only the divisor-latch bit, set for the divisor read and cleared again.
    const std::vector<UartIo> divisorRead = {{W, 3, 0x83}, {W, 3, 0x03}};
    EXPECT_EQ(writes, divisorRead);
  } else {
    // Guards the iterator arithmetic below, which needs at least six elements.
    ASSERT_GE(writes.size(), 6u);
    // Takes the last six writes only, because those made for reading the current divisor may come
    // before the programming sequence.
    const std::vector<UartIo> programming(writes.end() - 6, writes.end());
    EXPECT_EQ(programming.front(), (UartIo{W, 3, 0x80}));
    EXPECT_EQ(programming.back(), (UartIo{W, 4, 0x00}));
  }
  // Holds in each case: a UART that was left alone and one that was programmed again must end in
  // the same state.
  EXPECT_EQ(server().com1().divisor(), 1);
  EXPECT_EQ(server().com1().lineControl(), 0x03);
}

// The two failing presets differ from the good one in one setting each, so divisor and frame
// format are each shown to be enough to cause reprogramming.
INSTANTIATE_TEST_SUITE_P(Preset, SerialPortSetUpTest,
                         ::testing::Values(SetUpCase{"AtSpeed8N1", 1, 0x03, false},
                                           SetUpCase{"OtherDivisor", 12, 0x03, true},
                                           SetUpCase{"SevenDataBits", 1, 0x02, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(SerialPortLibTest, ADisabledPortTouchesNoUartAndNoNvram) {
  chooseUart(0);
  // 0x5A is neither of the values the library stores in this byte, so even a written 0 would be
  // noticed.
  scenario.server.nvram[0x27C] = 0x5A;
  AccessRecorder accesses;
  observe(accesses);

  EXPECT_EQ(initialize(), EFI_SUCCESS);
  // The full count is reported although nothing is sent, so a caller can't take a disabled port
  // for a failed write.
  EXPECT_EQ(write(text(20)), 20u);

  EXPECT_TRUE(uartIo(accesses, kCom1).empty());
  EXPECT_TRUE(uartIo(accesses, kCom2).empty());
  EXPECT_EQ(server().nvram()[0x27C], 0x5A);
  EXPECT_TRUE(server().serialTranscript().bytes().empty());
  EXPECT_TRUE(record().asserts.empty());
}

class SerialPortInvalidTest : public SerialPortLibTest, public ::testing::WithParamInterface<uint8_t> {};

// Initializing and writing each check the choice for themselves, which is why two assertions are
// expected, one per call. The write reports its 5 bytes as done.
TEST_P(SerialPortInvalidTest, AnInvalidChoiceIsAssertedAbortedAndItsBytesDropped) {
  chooseUart(GetParam());
  AccessRecorder accesses;
  observe(accesses);

  EXPECT_EQ(initialize(), EFI_ABORTED);
  EXPECT_EQ(write(text(5)), 5u);

  sim::BootRecord record = this->record();
  ASSERT_EQ(record.asserts.size(), 2u);
  for (const sim::LoggedAssertion& assertion : record.asserts) {
    EXPECT_EQ(assertion.description, "UartBaseNum < MaxUartBaseDefs");
    EXPECT_EQ(assertion.file, "Library/SerialPortLibPei/SerialPortLib.cpp");
  }
  EXPECT_TRUE(uartIo(accesses, kCom1).empty());
  EXPECT_TRUE(uartIo(accesses, kCom2).empty());
}

// 3 is the first value past the valid ones and 0xFF the largest a byte can hold. The names become
// Value3 and Value255, as to_string prints the number and not a character.
INSTANTIATE_TEST_SUITE_P(UartBaseNum, SerialPortInvalidTest, ::testing::Values(3, 0xFF),
                         [](const auto& test) { return "Value" + std::to_string(test.param); });

TEST_F(SerialPortLibTest, TheSecondUartIsUsedWhenNvramChoosesIt) {
  chooseUart(2);
  EXPECT_EQ(initialize(), EFI_SUCCESS);
  EXPECT_EQ(write({'o', 'k', '\r', '\n'}), 4u);

  EXPECT_EQ(server().com2().divisor(), 1);
  // A divisor of 0 shows that COM1 was never programmed.
  EXPECT_EQ(server().com1().divisor(), 0) << "COM1 is left at power-on";
  EXPECT_EQ(server().serialTranscript().textOf(kCom2), "ok\r\n");
  EXPECT_EQ(server().serialTranscript().textOf(kCom1), "");
}

struct RedirectionCase {
  const char* name;
  std::optional<std::vector<uint8_t>> value;  // nullopt: no such EV
  // The byte expected at NVRAM offset 0x27C after initializing.
  uint8_t flag;
};

class SerialRedirectionTest : public SerialPortLibTest, public ::testing::WithParamInterface<RedirectionCase> {};

TEST_P(SerialRedirectionTest, TheFlagIsSetOnlyWhenXjhdtrReadsAndHoldsOne) {
  // Starts at neither 0 nor 1, so the cases that expect 0 prove that the flag is actively cleared
  // and not just left alone.
  scenario.server.nvram[0x27C] = 0x5A;
  ScriptedEvAccess store;
  if (GetParam().value) store.set("XJHDTR", *GetParam().value);
  // Has to come before initialize(), which is where the variable is read.
  store.install(session().pei());

  EXPECT_EQ(initialize(), EFI_SUCCESS);

  EXPECT_EQ(server().nvram()[0x27C], GetParam().flag);
  // Comparing the whole list shows that the variable is read exactly once and that no other one is
  // asked for.
  EXPECT_EQ(store.reads(), std::vector<std::string>{"XJHDTR"});
}

// The last case begins with a 1 but is two bytes long: the read fails, and the flag becomes 0 just
// as for an absent variable.
INSTANTIATE_TEST_SUITE_P(Xjhdtr, SerialRedirectionTest,
                         ::testing::Values(RedirectionCase{"One", std::vector<uint8_t>{1}, 1},
                                           RedirectionCase{"Two", std::vector<uint8_t>{2}, 0},
                                           RedirectionCase{"Absent", std::nullopt, 0},
                                           RedirectionCase{"TooLongToRead", std::vector<uint8_t>{1, 1}, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(SerialPortLibTest, BytesGoOutInFifoSizedBurstsEachAfterTheTransmitterEmpties) {
  // After each burst the line status shows busy for two reads before the transmitter counts as
  // empty.
  scenario.server.com1.busyPolls = 2;
  const std::vector<UINT8> bytes = text(40);
  AccessRecorder accesses;
  observe(accesses);

  EXPECT_EQ(write(bytes), 40u);

  // Before each burst: line status until it shows the transmitter empty
  // (busy twice after a burst); then the burst, with no status read inside.
  std::vector<UartIo> expected;
  std::size_t sent = 0;
  for (std::size_t burst : {16, 16, 8}) {
    // Nothing has been sent before the first burst, so its first status read already finds the
    // transmitter empty.
    if (sent != 0) {
      expected.emplace_back(R, 5, 0x00);
      expected.emplace_back(R, 5, 0x00);
    }
    // 0x60 is bits 5 and 6 of the line status: holding register empty and transmitter empty.
    expected.emplace_back(R, 5, 0x60);
    for (std::size_t i = 0; i < burst; ++i, ++sent) expected.emplace_back(W, 0, bytes[sent]);
  }
  // The list has 47 entries: 40 data writes, three reads that show empty and four that show busy.
  EXPECT_EQ(uartIo(accesses, kCom1), expected);
  EXPECT_EQ(server().serialTranscript().text(), std::string(bytes.begin(), bytes.end()));
}

TEST_F(SerialPortLibTest, ANullBufferOrNoBytesSendNothing) {
  AccessRecorder accesses;
  observe(accesses);
  // Both counts start at 1, so a returned 0 is distinguishable from a result that was never
  // stored.
  UINTN FromNull = 1;
  UINT8 Byte = 'x';
  UINTN FromNone = 1;

  call([&] {
    FromNull = SerialPortWrite(nullptr, 10);
    FromNone = SerialPortWrite(&Byte, 0);
  });

  EXPECT_EQ(FromNull, 0u);
  EXPECT_EQ(FromNone, 0u);
  // Not even the line status is read, so the arguments are checked before the hardware is touched.
  EXPECT_TRUE(uartIo(accesses, kCom1).empty());
}

// The time-outs are the module's own waits (delays); the clock also counts
// the polls' accesses.
TEST_F(SerialPortLibTest, AStuckTransmitterEndsTheWriteAfterTheTimeOut) {
  scenario.server.com1.busyPolls = 0xFFFFFFFF;
  AccessRecorder accesses;
  observe(accesses);
  EXPECT_EQ(write(text(20)), 16u) << "one burst went out; the second never found the transmitter empty";
  // Read before the next write, because the recorder keeps adding up and that write's own time-out
  // would be included.
  const uint64_t waited = accesses.waitedMicroseconds();
  EXPECT_GE(waited, 100'000u);
  EXPECT_LT(waited, 110'000u);

  // Here the transmitter is busy from the start, so not a single byte goes out and the transcript
  // stays at 16.
  EXPECT_EQ(write(text(1)), 0u) << "a later write gives up the same way, and the boot goes on";
  EXPECT_EQ(server().serialTranscript().bytes().size(), 16u);
}

TEST_F(SerialPortLibTest, ASlowTransmitterStillGetsEveryByte) {
  // Each wait is half of the 100 ms after which a stuck transmitter is given up, so neither of
  // them ends the write.
  scenario.server.com1.busyPolls = 5000;  // 50 ms at 10 us a poll
  AccessRecorder accesses;
  observe(accesses);
  EXPECT_EQ(write(text(40)), 40u);
  EXPECT_EQ(server().serialTranscript().bytes().size(), 40u);
  // Two waits of 5000 polls, 10 us apart: between the three bursts.
  EXPECT_EQ(accesses.waitedMicroseconds(), 2 * 50'000u);
}

// The two modem lines the peer drives, whether a cable is to be detected, and the answer expected
// from that combination.
struct FlowCase {
  const char* name;
  bool detectCable;
  bool cts;
  bool dsr;
  bool ready;
};

class SerialFlowControlTest : public SerialPortLibTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(SerialFlowControlTest, ThePeerIsWaitedForAtMostTheTimeOut) {
  server().com1().setModemLines(GetParam().cts, GetParam().dsr);
  // Starts as the opposite of the expected answer, so the comparison fails if the call stores
  // nothing.
  BOOLEAN Ready = !GetParam().ready;
  AccessRecorder accesses;
  observe(accesses);

  call([&] { Ready = SerialPortWaitForFlowControl(GetParam().detectCable); });

  EXPECT_EQ(Ready, GetParam().ready);
  const uint64_t waited = accesses.waitedMicroseconds();
  if (GetParam().ready) {
    // A peer that is ready is accepted on the first look, with no delay at all.
    EXPECT_EQ(waited, 0u);
  } else {
    EXPECT_GE(waited, 100'000u);
    EXPECT_LT(waited, 110'000u);
  }
}

// With cable detection both lines must be up. Without it only a raised DSR with CTS down makes the
// library wait; with DSR down it counts as ready at once, so a missing peer costs no time.
INSTANTIATE_TEST_SUITE_P(Lines, SerialFlowControlTest,
                         ::testing::Values(FlowCase{"CableBothUp", true, true, true, true},
                                           FlowCase{"CableNoCts", true, false, true, false},
                                           FlowCase{"CableNoDsr", true, true, false, false},
                                           FlowCase{"DsrHeldWithoutCts", false, false, true, false},
                                           FlowCase{"NoDsr", false, false, false, true},
                                           FlowCase{"BothUp", false, true, true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvx::test
