// Faults planted in small images: each ends the boot with its outcome and
// names the instruction that raised it, by EIP and function, without taking
// the tool down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "sim/cpu/EmulatedBoot.h"
#include "sim/cpu/GuestLayout.h"
#include "tests/sim/cpu/support/TestImage.h"

namespace tvx::test {
namespace {

std::string eip(uint32_t codeOffset) {
  char text[64];
  std::snprintf(text, sizeof text, "EIP 0x%08X (_ModuleEntryPoint+0x%X)",
                sim::guest::kImageBase + TestImage::kCode + codeOffset, codeOffset);
  return text;
}

struct PlantedFault {
  const char* name;
  std::vector<uint8_t> code;
  bool writesIntoImage;  // the code ends with the absolute address of .rdata
  sim::BootOutcome outcome;
  std::string reason;  // what the reason must contain, EIP included
};

void PrintTo(const PlantedFault& fault, std::ostream* out) {
  *out << fault.name;
}

class PlantedFaultTest : public ::testing::TestWithParam<PlantedFault> {};

TEST_P(PlantedFaultTest, EndsTheBootNamingTheInstruction) {
  const PlantedFault& fault = GetParam();
  TestImage image;
  image.code = fault.code;
  if (fault.writesIntoImage) {
    image.codeAddress(TestImage::kData);
    image.data = {0, 0, 0, 0};
  }
  image.code.insert(image.code.end(), {0x31, 0xC0, 0xC3});  // what would follow: return 0

  const sim::RunResult result = sim::runScenarioEmulated(sim::defaultScenario(), image.load());
  const sim::BootRecord& boot = result.report.boots.front();
  EXPECT_EQ(boot.outcome, fault.outcome) << boot.reason;
  EXPECT_THAT(boot.reason, ::testing::HasSubstr(fault.reason));
  EXPECT_FALSE(boot.status.has_value()) << "the entry did not return";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PlantedFaultTest,
    ::testing::Values(PlantedFault{"UnmappedRead",
                                   {0x90, 0xA1, 0x00, 0x00, 0x00, 0xFF},  // nop; mov eax, [0xFF000000]
                                   false,
                                   sim::BootOutcome::Fault,
                                   "unmapped memory read of 4 bytes at 0xFF000000, " + eip(1)},
                      PlantedFault{"UnmappedWrite",
                                   {0x90, 0x90, 0xA3, 0x00, 0x00, 0x00, 0xFF},  // nop; nop; mov [0xFF000000], eax
                                   false,
                                   sim::BootOutcome::Fault,
                                   "unmapped memory write of 4 bytes at 0xFF000000, " + eip(2)},
                      PlantedFault{"UnmappedFetch",
                                   {0xB8, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xE0},  // mov eax, 0xFF000000; jmp eax
                                   false,
                                   sim::BootOutcome::Fault,
                                   "unmapped memory instruction fetch of 1 bytes at 0xFF000000"},
                      PlantedFault{"FetchFromTheBus",
                                   {0xB8, 0x00, 0x00, 0x00, 0x40, 0xFF, 0xE0},  // mov eax, 0x40000000; jmp eax
                                   false,
                                   sim::BootOutcome::Fault,
                                   "instruction fetch at 0x40000000, which is not executable, EIP 0x40000000"},
                      PlantedFault{"WriteIntoTheImage",
                                   {0x90, 0xA3},  // nop; mov [.rdata], eax
                                   true,
                                   sim::BootOutcome::Fault,
                                   "write of 4 bytes into the image at 0xFFE01000 (section .rdata), " + eip(1)},
                      PlantedFault{"ExecuteFromTheStack",
                                   {0x90, 0x6A, 0xC3, 0xFF, 0xE4},  // nop; push 0xC3 (ret); jmp esp
                                   false,
                                   sim::BootOutcome::Fault,
                                   "instruction fetch at 0xFEF7FFF0, which is not executable, EIP 0xFEF7FFF0"},
                      PlantedFault{"InvalidInstruction",
                                   {0x90, 0x0F, 0x0B},  // nop; ud2
                                   false,
                                   sim::BootOutcome::Fault,
                                   "invalid instruction at " + eip(1)},
                      PlantedFault{"DivisionByZero",
                                   {0x90, 0x31, 0xC9, 0xF7, 0xF1},  // nop; xor ecx, ecx; div ecx
                                   false,
                                   sim::BootOutcome::Fault,
                                   "division fault (#DE) at " + eip(3)},
                      PlantedFault{"HaltWithInterruptsOff",
                                   {0x90, 0xFA, 0xF4},  // nop; cli; hlt
                                   false,
                                   sim::BootOutcome::Fault,
                                   "the processor halted (hlt) at " + eip(2)},
                      PlantedFault{"InterruptWithoutHandler",
                                   {0x90, 0xCD, 0x41},  // nop; int 0x41
                                   false,
                                   sim::BootOutcome::Fault,
                                   "int 0x00000041 at " + eip(1) +
                                       " with no handler (the IDT is empty): a triple-fault-like stop"},
                      PlantedFault{"MsrRead",
                                   {0x90, 0xB9, 0x1B, 0x00, 0x00, 0x00, 0x0F, 0x32},  // nop; mov ecx, 0x1B; rdmsr
                                   false,
                                   sim::BootOutcome::Fault,
                                   "MSR read (rdmsr) of MSR 0x0000001B at " + eip(6)},
                      PlantedFault{"MsrWrite",
                                   {0xB9, 0x00, 0x02, 0x00, 0x00, 0x0F, 0x30},  // mov ecx, 0x200; wrmsr
                                   false,
                                   sim::BootOutcome::Fault,
                                   "MSR write (wrmsr) of MSR 0x00000200 at " + eip(5)},
                      PlantedFault{"Breakpoint",
                                   {0x90, 0x90, 0xCC},  // nop; nop; int3
                                   false,
                                   sim::BootOutcome::Breakpoint,
                                   "the processor executed int3 at " + eip(2)}),
    [](const ::testing::TestParamInfo<PlantedFault>& param) { return std::string(param.param.name); });

TEST(HostTimeLimitTest, ALoopWithoutBusAccessesEndsAsAHang) {
  TestImage image;
  image.code = {0x90, 0xEB, 0xFE};  // nop; jmp $
  sim::EmulatedRunOptions options;
  options.hostTimeLimit = std::chrono::milliseconds(200);
  const sim::BootRecord boot =
      sim::runScenarioEmulated(sim::defaultScenario(), image.load(), std::nullopt, options).report.boots.front();
  EXPECT_EQ(boot.outcome, sim::BootOutcome::Hang);
  EXPECT_EQ(boot.reason, "the emulated processor ran 0.2 s of host time without returning, now at " + eip(1));
}

TEST(HostTimeLimitTest, ALoopInANestedCallEndsAsAHangToo) {
  // The entry installs a notification for the PCD PPI (installed already):
  // the PEI core runs it at once, inside NotifyPpi, and it loops.
  //   mov ecx, [esp+8] (PeiServices); mov eax, [ecx] (the table);
  //   push list; push ecx; call [eax+0x24] (NotifyPpi); add esp, 8; ret
  //   notify: jmp $
  TestImage image;
  image.code = {0x8B, 0x4C, 0x24, 0x08, 0x8B, 0x01, 0x68};
  image.codeAddress(TestImage::kData + 16);
  image.code.insert(image.code.end(), {0x51, 0xFF, 0x50, 0x24, 0x83, 0xC4, 0x08, 0xC3, 0xEB, 0xFE});
  const uint32_t notify = TestImage::kCode + static_cast<uint32_t>(image.code.size()) - 2;
  // .rdata: the PCD PPI's GUID, then the descriptor (callback, last).
  image.data.resize(28);
  std::memcpy(image.data.data(), &gEfiPeiPcdPpiGuid, 16);
  const uint32_t descriptor[3] = {0x80000020, TestImage::kData, notify};
  std::memcpy(image.data.data() + 16, descriptor, sizeof descriptor);
  image.fixups.push_back(TestImage::kData + 20);
  image.fixups.push_back(TestImage::kData + 24);
  sim::EmulatedRunOptions options;
  options.hostTimeLimit = std::chrono::milliseconds(200);
  const sim::BootRecord boot =
      sim::runScenarioEmulated(sim::defaultScenario(), image.load(), std::nullopt, options).report.boots.front();
  EXPECT_EQ(boot.outcome, sim::BootOutcome::Hang) << boot.reason;
  EXPECT_THAT(boot.reason, ::testing::HasSubstr("without returning, now at " + eip(notify - TestImage::kCode)));
}

TEST(BoardFunctionTest, CpuDeadLoopHaltsTheBoot) {
  // _ModuleEntryPoint: call CpuDeadLoop (which spins: jmp $).
  TestImage image;
  image.code = {0xE8, 0x01, 0x00, 0x00, 0x00, 0xC3, 0xEB, 0xFE};
  image.symbols = {{"?CpuDeadLoop@@YAXXZ", TestImage::kCode + 6}};
  const sim::BootRecord boot = sim::runScenarioEmulated(sim::defaultScenario(), image.load()).report.boots.front();
  EXPECT_EQ(boot.outcome, sim::BootOutcome::Halted);
  EXPECT_EQ(boot.reason, "the processor spins in CpuDeadLoop");
}

TEST(BoardFunctionTest, MicroSecondDelayAdvancesTheVirtualClock) {
  // _ModuleEntryPoint: push 1234; call MicroSecondDelay; add esp, 4; ret.
  // MicroSecondDelay's body is ud2: the board answers in its place.
  TestImage image;
  image.code = {0x68, 0xD2, 0x04, 0x00, 0x00, 0xE8, 0x04, 0x00, 0x00, 0x00, 0x83, 0xC4, 0x04, 0xC3, 0x0F, 0x0B};
  image.symbols = {{"?MicroSecondDelay@@YAII@Z", TestImage::kCode + 14}};
  const sim::BootRecord boot = sim::runScenarioEmulated(sim::defaultScenario(), image.load()).report.boots.front();
  ASSERT_EQ(boot.outcome, sim::BootOutcome::Returned) << boot.reason;
  EXPECT_EQ(boot.timeMicroseconds, 1234u);
  EXPECT_EQ(boot.status, 1234u) << "the delay returned its argument, and the entry returned that";
}

}  // namespace
}  // namespace tvx::test
