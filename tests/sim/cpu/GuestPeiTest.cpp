// The PEI side of the emulated processor, stub by stub: guest calls made the
// IA32 way (cdecl, 4-byte pointers and UINTN, 64-bit values in two slots),
// their structures read from guest memory, and what the host PEI core, PCD
// database and platform modules did with them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "sim/boot/BootSession.h"
#include "sim/common/GuidText.h"
#include "sim/cpu/EmulatedCpu.h"
#include "sim/cpu/EmulatedGuestMemory.h"
#include "sim/cpu/GuestAbi.h"
#include "sim/cpu/GuestLayout.h"
#include "sim/cpu/GuestPei.h"
#include "sim/pei/PeiCore.h"
#include "tests/sim/cpu/support/TestImage.h"

namespace tvx::test {
namespace {

using sim::guest::servicesOffset;

// The guest's EFI_STATUS has 32 bits, so the error flag is bit 31. call() returns 64 bits, so a
// comparison with one of these also demands that the upper half is zero.
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kInvalidParameter = 0x80000002;
constexpr uint32_t kOutOfResources = 0x80000009;
constexpr uint32_t kUnsupported = 0x80000003;
constexpr uint32_t kNotFound = 0x8000000E;

const EFI_GUID kTestGuid = *sim::parseGuid("8C3C5F2A-1D44-4E39-9B0F-6A1E2D3C4B5A");
const EFI_GUID kOtherGuid = *sim::parseGuid("0B3E7C11-52A4-4F0D-8E6B-91C2D3E4F506");
// The default scenario already defines tokens in this space, such as 0x1000000A and 0x10000008;
// the PCD tests add their own beside them.
const EFI_GUID kAsicSpace = *sim::parseGuid("51719025-0DC6-4AE7-A999-5D4E82901520");

// Each test gets a session, a processor and a guest PEI over one scenario and one image. A test
// that changes the scenario or the image must call start() again, because the objects built by
// SetUp() were made from the earlier values.
class GuestPeiTest : public ::testing::Test {
 protected:
  void start() {
    // The old objects go in the reverse order of their making: the guest PEI refers to the other
    // two, and the processor to the session's machine.
    pei.reset();
    cpu.reset();
    session.reset();
    // The session needs module memory and the processor needs the session's machine, so neither
    // can come first complete. The session takes the address of `memory`, which gets its processor
    // two statements later, before the guest PEI is built.
    session = std::make_unique<sim::BootSession>(scenario, std::nullopt, sim::MessageDecoding::Text,
                                                 sim::CallRecorder::Detail::Off,
                                                 sim::ModuleMemory{&memory, sim::guest::kPointerSize});
    cpu = std::make_unique<sim::EmulatedCpu>(session->machine(), image);
    memory.attach(cpu.get());
    pei = std::make_unique<sim::GuestPei>(*cpu, *session);
  }
  void SetUp() override { start(); }
  // Members are destroyed in reverse order, so the session outlives the processor while it still
  // holds the address of `memory`. Detaching here keeps that memory from pointing at a destroyed
  // processor.
  void TearDown() override { memory.attach(nullptr); }

  // Bytes for the call's structures, at the bottom of the stack area
  // (whose top the calls use).
  uint32_t place(const void* bytes, std::size_t size) {
    const uint32_t at = scratch_;
    cpu->write(at, bytes, size);
    // Rounds the size up to a multiple of 8, so blocks keep the alignment of the first: 7 bytes
    // advance by 8, 12 by 16. Blocks are not given back, and a second start() does not rewind the
    // position.
    scratch_ += (static_cast<uint32_t>(size) + 7) & ~7u;
    return at;
  }
  uint32_t place(const EFI_GUID& guid) { return place(&guid, sizeof guid); }
  // Each word fills one 4-byte guest field or stack-sized slot, so a descriptor of flags, GUID
  // pointer and interface pointer takes three words.
  uint32_t placeWords(std::initializer_list<uint32_t> words) {
    const std::vector<uint32_t> bytes(words);
    return place(bytes.data(), bytes.size() * 4);
  }
  uint32_t word(uint32_t address) { return cpu->read32(address); }

  // The stub of the services table member at `hostOffset`.
  uint32_t service(std::size_t hostOffset) { return word(word(pei->servicesPointer()) + servicesOffset(hostOffset)); }
  // Member `index` of a guest PPI interface.
  uint32_t member(uint32_t interface, unsigned index) { return word(interface + 4 * index); }

  // Calls a guest function (a stub here) as the image would.
  uint64_t call(uint32_t function, std::initializer_list<uint32_t> arguments) {
    // Zero equals kSuccess, so a call that ended the boot would look like a success to the caller;
    // the failure added below is what makes such a test fail.
    uint64_t result = 0;
    std::optional<sim::BootEnded> ended = session->run([&] { result = pei->call(function, arguments); });
    if (ended) ADD_FAILURE() << "the call ended the boot: " << ended->what();
    return result;
  }

  // The guest view of the installed PPI with this GUID.
  uint32_t locate(const EFI_GUID& guid) {
    // The marker tells an interface that was never stored from one stored as null.
    const uint32_t out = placeWords({0xDEADBEEF});
    // The zeros are instance 0, the first PPI with this GUID, and a null descriptor pointer, as
    // the caller wants just the interface.
    EXPECT_EQ(call(service(offsetof(EFI_PEI_SERVICES, LocatePpi)), {pei->servicesPointer(), place(guid), 0, 0, out}),
              kSuccess);
    return word(out);
  }

  // Keeps the order of recording, so back() is the latest event of the kind; it needs at least
  // one. The result is a copy, which later guest calls do not change.
  std::vector<sim::PeiEvent> events(sim::PeiEventKind kind) const {
    std::vector<sim::PeiEvent> found;
    for (const sim::PeiEvent& event : session->pei().events()) {
      if (event.kind == kind) found.push_back(event);
    }
    return found;
  }

  sim::Scenario scenario = sim::defaultScenario();
  sim::Ia32Image image = imageRunning({}).load();
  // Declared before the session, and so destroyed after it, because the session keeps its address.
  sim::EmulatedGuestMemory memory;
  std::unique_ptr<sim::BootSession> session;
  std::unique_ptr<sim::EmulatedCpu> cpu;
  std::unique_ptr<sim::GuestPei> pei;

 private:
  // The lower end of the last kStackSize bytes of temporary RAM. Blocks grow up from here while
  // the stack grows down from the top, so what a test places must stay small enough for the two
  // not to meet.
  uint32_t scratch_ = sim::guest::kTemporaryRamBase + sim::guest::kTemporaryRamSize - sim::guest::kStackSize;
};

TEST_F(GuestPeiTest, TheServicesPointerLiesBelowTheIdtAsOnIa32) {
  // sidt [esp-8]; mov eax, [esp-6] (the IDT base); mov eax, [eax-4]; ret
  TestImage probe;
  // The displacement bytes F8, FA and FC are -8, -6 and -4. sidt stores a 2-byte limit and then
  // the 4-byte base, so with the limit at esp-8 the base is at esp-6.
  probe.code = {0x0F, 0x01, 0x4C, 0x24, 0xF8, 0x8B, 0x44, 0x24, 0xFA, 0x8B, 0x40, 0xFC, 0xC3};
  image = probe.load();
  start();
  const uint32_t found = static_cast<uint32_t>(call(cpu->imageAddress(TestImage::kCode), {}));
  EXPECT_EQ(found, pei->servicesPointer());
  const uint32_t table = word(found);
  uint64_t signature = 0;
  cpu->read(table, &signature, sizeof signature);
  EXPECT_EQ(signature, PEI_SERVICES_SIGNATURE);
  // HeaderSize follows the 8-byte signature and the 4-byte revision, hence offset 12. The expected
  // value is 24 + 112 = 136; a table laid out with 8-byte members would give another number.
  EXPECT_EQ(word(table + 12), 24u + 28u * 4u) << "HeaderSize: the header and 28 four-byte members";
}

TEST_F(GuestPeiTest, InstalledDescriptorsAndInterfacesAreLocatedAsTheGuestWroteThem) {
  // Two descriptors of 12 bytes each, the second carrying the terminate flag. The interface
  // 0x12345678 need not point at anything, since the test compares the value and does not follow
  // it.
  const uint32_t list =
      placeWords({EFI_PEI_PPI_DESCRIPTOR_PPI, place(kTestGuid), 0x12345678,
                  EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, place(kOtherGuid), 0});
  EXPECT_EQ(call(service(offsetof(EFI_PEI_SERVICES, InstallPpi)), {pei->servicesPointer(), list}), kSuccess);
  const std::span<const sim::InstalledPpi> installed = session->pei().installedPpis();
  // The host core has PPIs of its own, so the two from the guest are looked for at the end of the
  // list, in the order of the descriptors.
  ASSERT_GE(installed.size(), 2u);
  EXPECT_TRUE(sim::sameGuid(installed[installed.size() - 2].guid, kTestGuid));
  EXPECT_TRUE(installed.back().installedByModule);

  const uint32_t descriptorOut = placeWords({0});
  const uint32_t ppiOut = placeWords({0});
  const uint32_t locatePpi = service(offsetof(EFI_PEI_SERVICES, LocatePpi));
  EXPECT_EQ(call(locatePpi, {pei->servicesPointer(), place(kTestGuid), 0, descriptorOut, ppiOut}), kSuccess);
  EXPECT_EQ(word(ppiOut), 0x12345678u);
  // The guest gets back the address of its own descriptor, not of a host copy; the first
  // descriptor lies at the start of the list.
  EXPECT_EQ(word(descriptorOut), list);
  EXPECT_EQ(call(locatePpi, {pei->servicesPointer(), place(kOtherGuid), 0, 0, ppiOut}), kSuccess);
  EXPECT_EQ(word(ppiOut), 0u) << "a null interface stays null";

  // Not there: the 32-bit status, and the out-parameter left alone.
  const uint32_t untouched = placeWords({0xDEADBEEF});
  // Instance 1 asks for a second PPI with this GUID, and one was installed.
  EXPECT_EQ(call(locatePpi, {pei->servicesPointer(), place(kTestGuid), 1, 0, untouched}), kNotFound);
  EXPECT_EQ(word(untouched), 0xDEADBEEFu);
}

TEST_F(GuestPeiTest, ListsAndServicesPointersTheHostCoreRefusesAreRefused) {
  std::vector<uint32_t> endless;
  // None of the 70 descriptors has the terminate flag, so a walk limited to 64 must give up before
  // it reaches the end of what was placed.
  for (int i = 0; i < 70; ++i) endless.insert(endless.end(), {EFI_PEI_PPI_DESCRIPTOR_PPI, place(kTestGuid), 0});
  const uint32_t installPpi = service(offsetof(EFI_PEI_SERVICES, InstallPpi));
  EXPECT_EQ(call(installPpi, {pei->servicesPointer(), place(endless.data(), endless.size() * 4)}), kInvalidParameter);
  EXPECT_EQ(events(sim::PeiEventKind::InstallPpi).back().detail, "rejected list: no terminator within 64 descriptors");

  const uint32_t list =
      placeWords({EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, place(kTestGuid), 0});
  // The list itself is valid here, so the services pointer, off by one slot, is the one thing that
  // can cause the refusal.
  EXPECT_EQ(call(installPpi, {pei->servicesPointer() + 4, list}), kInvalidParameter) << "not the services pointer";
  EXPECT_EQ(call(installPpi, {pei->servicesPointer(), 0}), kInvalidParameter);
}

TEST_F(GuestPeiTest, ANotificationRunsTheGuestFunctionWithItsArguments) {
  std::vector<uint32_t> received;
  // addStub() returns a guest address that runs a host function when the guest calls it, so it can
  // stand in a descriptor like a function of the image. The lambda holds a reference to
  // `received`, which must still exist when the notification runs.
  const uint32_t notify = cpu->addStub("test notification", [&](const sim::StubCall& c) {
    received = {c.arg(0), c.arg(1), c.arg(2)};
    return uint64_t{0x80000003};  // EFI_UNSUPPORTED, to be seen by the core
  });
  // For the PCD PPI, installed already: the callback runs at once, nested in
  // the NotifyPpi call.
  const uint32_t list = placeWords({EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                    place(gEfiPeiPcdPpiGuid), notify});
  // NotifyPpi succeeds although the callback returns an error: the callback's status goes into the
  // NotifyRun event checked below, not into the result of the call.
  EXPECT_EQ(call(service(offsetof(EFI_PEI_SERVICES, NotifyPpi)), {pei->servicesPointer(), list}), kSuccess);
  ASSERT_EQ(received.size(), 3u) << "the notification did not run";
  EXPECT_EQ(received[0], pei->servicesPointer());
  EXPECT_EQ(received[1], list);
  // The third argument is the interface, and it must be the same guest address that LocatePpi
  // hands out.
  EXPECT_EQ(received[2], locate(gEfiPeiPcdPpiGuid));
  EXPECT_EQ(events(sim::PeiEventKind::NotifyRun).back().status, 0x80000003u);
}

TEST_F(GuestPeiTest, PoolIsPoisonedGuestMemoryInTemporaryRamThenPermanentRam) {
  const uint32_t allocatePool = service(offsetof(EFI_PEI_SERVICES, AllocatePool));
  const uint32_t out = placeWords({0});
  EXPECT_EQ(call(allocatePool, {pei->servicesPointer(), 24, out}), kSuccess);
  const uint32_t first = word(out);
  EXPECT_GE(first, sim::guest::kTemporaryRamBase);
  EXPECT_LT(first, sim::guest::kTemporaryRamBase + sim::guest::kTemporaryRamSize);
  EXPECT_EQ(first % 8, 0u);
  std::vector<uint8_t> block(24);
  cpu->read(first, block.data(), block.size());
  // Fresh pool is filled with the poison byte, not with zeros, so a module that relies on cleared
  // memory shows different behaviour here.
  EXPECT_EQ(block, std::vector<uint8_t>(24, sim::PeiCore::kPoisonByte));
  EXPECT_EQ(call(allocatePool, {pei->servicesPointer(), 8, out}), kSuccess);
  // 24 is already a multiple of 8, so the next block may start exactly at first + 24; anything
  // lower would overlap.
  EXPECT_GE(word(out), first + 24);

  // 64 KiB is more than the pool in temporary RAM can give. The out-parameter still holds the
  // previous block, so reading zero afterwards shows that the failure cleared it.
  EXPECT_EQ(call(allocatePool, {pei->servicesPointer(), 0x10000, out}), kOutOfResources);
  EXPECT_EQ(word(out), 0u);

  // Discovering memory moves later allocations to permanent RAM, and the next one gets its very
  // first address.
  session->run([&] { session->platform().signalMemoryDiscovered(session->pei()); });
  EXPECT_EQ(call(allocatePool, {pei->servicesPointer(), 16, out}), kSuccess);
  EXPECT_EQ(word(out), sim::guest::kPermanentRamBase);
}

TEST_F(GuestPeiTest, CallsRunOnATemporaryRamStackThenOnePermanentRamHolds) {
  uint32_t stack = 0;
  // The stub notes the stack pointer it was entered with, which shows where the guest call placed
  // its stack.
  const uint32_t probe = cpu->addStub("probe", [&](const sim::StubCall& stub) -> uint64_t {
    stack = stub.stackPointer();
    return 0;
  });
  call(probe, {});
  EXPECT_GE(stack, sim::guest::kTemporaryRamBase);
  // Strictly below the top, because even a call without arguments has pushed its return address.
  EXPECT_LT(stack, sim::guest::kTemporaryRamBase + sim::guest::kTemporaryRamSize);

  session->run([&] { session->platform().signalMemoryDiscovered(session->pei()); });
  call(probe, {});
  const uint32_t permanentTop = sim::guest::kPermanentRamBase + sim::guest::kPermanentRamSize;
  // The new stack takes the last kStackSize bytes of permanent RAM, at the other end from the
  // pool, which starts at the base.
  EXPECT_GE(stack, permanentTop - sim::guest::kStackSize);
  EXPECT_LT(stack, permanentTop);
}

TEST_F(GuestPeiTest, WhatTheGuestWritesIntoAHobReachesTheCoreList) {
  const uint32_t out = placeWords({0});
  // The length covers the generic header, the GUID and one data byte: 8 + 16 + 1 = 25.
  EXPECT_EQ(call(service(offsetof(EFI_PEI_SERVICES, CreateHob)),
                 {pei->servicesPointer(), EFI_HOB_TYPE_GUID_EXTENSION, sizeof(EFI_HOB_GUID_TYPE) + 1, out}),
            kSuccess);
  const uint32_t hob = word(out);
  // The guest fills in the GUID and the data itself after CreateHob has returned, so the core
  // cannot know them until it reads the HOB back from guest memory.
  cpu->write(hob + sizeof(EFI_HOB_GENERIC_HEADER), &kTestGuid, sizeof kTestGuid);
  const uint8_t value = 0x5A;
  cpu->write(hob + sizeof(EFI_HOB_GUID_TYPE), &value, 1);
  // Any later call hands the guest's HOBs back to the core.
  const uint32_t mode = placeWords({0xFFFF});
  EXPECT_EQ(call(service(offsetof(EFI_PEI_SERVICES, GetBootMode)), {pei->servicesPointer(), mode}), kSuccess);
  // The word held 0xFFFF before the call, so zero can be read here just because the service stored
  // the boot mode.
  EXPECT_EQ(word(mode), 0u);

  const std::vector<sim::GuidHob> hobs = session->pei().guidHobs();
  ASSERT_EQ(hobs.size(), 1u);
  EXPECT_TRUE(sim::sameGuid(hobs[0].guid, kTestGuid));
  EXPECT_EQ(hobs[0].data.front(), 0x5A);

  const uint32_t list = placeWords({0});
  EXPECT_EQ(call(service(offsetof(EFI_PEI_SERVICES, GetHobList)), {pei->servicesPointer(), list}), kSuccess);
  // Two reads: `list` holds the address of the HOB list, and the first word there has the 16-bit
  // type in its low half and the length in its high half, which the mask drops.
  EXPECT_EQ(word(word(list)) & 0xFFFF, EFI_HOB_TYPE_HANDOFF) << "the list starts with the handoff HOB";
}

TEST_F(GuestPeiTest, ADebugRecordIsDecodedWithFourBytePointers) {
  // The data header, then the record: padding, level, one 4-byte argument
  // (a guest string) among 96 bytes, the format at 104.
  std::vector<uint8_t> data(20 + 104 + 6, 0);
  // The data header is two 16-bit sizes and a 16-byte type GUID, 20 bytes. The second size leaves
  // the header out: 130 - 20 = 110.
  const uint16_t headerSize = 20;
  const auto size = static_cast<uint16_t>(data.size() - 20);
  std::memcpy(&data[0], &headerSize, 2);
  std::memcpy(&data[2], &size, 2);
  std::memcpy(&data[4], &gEfiStatusCodeDataTypeDebugGuid, 16);
  const uint32_t level = 0x40;
  // The level sits at 4 in the record, after the padding, and the arguments start at 8. Their 96
  // bytes end at 104, where the format begins.
  std::memcpy(&data[20 + 4], &level, 4);
  // Seven bytes include the terminating null, which the decoder needs to find the end of the guest
  // string.
  const uint32_t text = place("Tarvex", 7);
  std::memcpy(&data[20 + 8], &text, 4);
  std::memcpy(&data[20 + 104], "%a!\n", 5);
  EXPECT_EQ(call(service(offsetof(EFI_PEI_SERVICES, ReportStatusCode)),
                 {pei->servicesPointer(), EFI_DEBUG_CODE, 0x03050000, 0, 0, place(data.data(), data.size())}),
            kSuccess);
  ASSERT_EQ(session->listener().messages().size(), 1u);
  EXPECT_EQ(session->listener().messages()[0].text, "Tarvex!\n");
  EXPECT_EQ(session->listener().messages()[0].errorLevel, 0x40u);
}

TEST_F(GuestPeiTest, PcdMembersPassTokenSpacesTokensAndWideValues) {
  // Pushed before start(), because the PCD database is set up from the scenario with the session.
  // Their tokens are 0x7777 for a wide value and 0x7778 for a pointer value of four bytes.
  scenario.pcds.push_back({kAsicSpace, 0x7777, sim::PcdType::Uint64, 0x1122334455667788, "Wide", {}});
  scenario.pcds.push_back({kAsicSpace, 0x7778, sim::PcdType::Pointer, 0, "Text", {'a', 'b', 'c', 'd'}});
  start();
  const uint32_t pcd = locate(gEfiPeiPcdPpiGuid);
  const uint32_t space = place(kAsicSpace);
  // Positions of the functions in the PPI, counted in 4-byte pointers, as member() takes them.
  enum { kGet32 = 3, kGet64 = 4, kGetPtr = 5, kSet16 = 9, kSet64 = 11, kSetPtr = 12 };
  EXPECT_EQ(call(member(pcd, kGet32), {space, 0x1000000A}), 0x90000000u);
  EXPECT_EQ(call(member(pcd, kGet64), {space, 0x7777}), 0x1122334455667788u) << "returned in EDX:EAX";
  // The low half goes in the first slot and the high half in the second. The added 1 makes the
  // value differ from the defined one, so a set that did nothing would be noticed.
  EXPECT_EQ(call(member(pcd, kSet64), {space, 0x7777, 0x55667788, 0x11223344 + 1}), kSuccess);
  EXPECT_EQ(session->pcds().value(kAsicSpace, 0x7777), 0x1122334555667788u) << "passed in two slots";
  EXPECT_EQ(call(member(pcd, kSet16), {space, 0x10000008, 0xABCD1234}), kSuccess);
  EXPECT_EQ(session->pcds().value(kAsicSpace, 0x10000008), 0x1234u) << "a UINT16 in its slot's low half";
  // Without a token space the get returns zero and a fault is recorded; the boot goes on,
  // otherwise call() would report a failure.
  EXPECT_EQ(call(member(pcd, kGet32), {0, 0x1000000A}), 0u) << "a null token space";
  EXPECT_FALSE(session->pcds().faults().empty());

  const auto pointer = static_cast<uint32_t>(call(member(pcd, kGetPtr), {space, 0x7778}));
  char text[5] = {};
  cpu->read(pointer, text, 4);
  EXPECT_STREQ(text, "abcd");
  // The size is passed by address because the service can write to it; 3 is within the 4 bytes the
  // PCD was defined with.
  const uint32_t sizeAt = placeWords({3});
  EXPECT_EQ(call(member(pcd, kSetPtr), {space, 0x7778, sizeAt, place("xyz", 3)}), kSuccess);
  cpu->read(static_cast<uint32_t>(call(member(pcd, kGetPtr), {space, 0x7778})), text, 3);
  // Built with a length, since `text` still ends in the 'd' of the first read.
  EXPECT_EQ(std::string(text, 3), "xyz");
  const uint32_t tooLong = placeWords({9});
  EXPECT_EQ(call(member(pcd, kSetPtr), {space, 0x7778, tooLong, place("123456789", 9)}), kInvalidParameter);
  // The maximum is still the 4 bytes of the definition, although the value was last set to 3
  // bytes.
  EXPECT_EQ(word(tooLong), 4u) << "the size written back is the maximum";
}

TEST_F(GuestPeiTest, NarrowPcdMembersTakeTheirValueFromTheLowPartOfTheSlot) {
  // Together with the test above, these indexes cover members 1 to 13.
  enum { kGet8 = 1, kGet16 = 2, kGetBool = 6, kGetSize = 7, kSet8 = 8, kSet32 = 10, kSetBool = 13 };
  struct Narrow {
    const char* name;
    sim::PcdType type;
    uint64_t defined;
    unsigned get;
    unsigned set;
    // For example 0xFFFFFF5A passed as a UINT8 must be stored as 0x5A. For a BOOLEAN, 0xFFFFFF00
    // must be stored as 0: the low byte decides, although the slot as a whole is not zero.
    uint32_t slot;    // what the guest passes to the set, garbage above the type's width
    uint64_t stored;  // what the database holds afterwards
  };
  // A get or set index of 0 means the case skips that call. The UINT16 set and the UINT32 get are
  // exercised in the test above.
  const Narrow cases[] = {
      {"UINT8", sim::PcdType::Uint8, 0xA5, kGet8, kSet8, 0xFFFFFF5A, 0x5A},
      {"UINT16", sim::PcdType::Uint16, 0xBEEF, kGet16, 0, 0, 0},
      {"UINT32", sim::PcdType::Uint32, 0x1, 0, kSet32, 0xCAFEF00D, 0xCAFEF00D},
      {"BOOLEAN", sim::PcdType::Boolean, 1, kGetBool, kSetBool, 0xFFFFFF00, 0},
  };
  uint64_t token = 0x7000;
  for (const Narrow& narrow : cases)
    scenario.pcds.push_back({kAsicSpace, ++token, narrow.type, narrow.defined, narrow.name, {}});
  scenario.pcds.push_back({kAsicSpace, 0x7100, sim::PcdType::Pointer, 0, "Text", {'a', 'b', 'c', 'd', 'e'}});
  start();
  const uint32_t pcd = locate(gEfiPeiPcdPpiGuid);
  const uint32_t space = place(kAsicSpace);
  // Counting starts again, so each case meets the token it was defined under, 0x7001 to 0x7004 in
  // table order.
  token = 0x7000;
  for (const Narrow& narrow : cases) {
    ++token;
    if (narrow.get != 0) {
      EXPECT_EQ(call(member(pcd, narrow.get), {space, static_cast<uint32_t>(token)}), narrow.defined) << narrow.name;
    }
    if (narrow.set != 0) {
      EXPECT_EQ(call(member(pcd, narrow.set), {space, static_cast<uint32_t>(token), narrow.slot}), kSuccess)
          << narrow.name;
      EXPECT_EQ(session->pcds().value(kAsicSpace, token), narrow.stored) << narrow.name;
    }
  }
  EXPECT_EQ(call(member(pcd, kGetSize), {space, 0x7100}), 5u);
  // Must come before the unsupported calls, which add faults of their own. The message reads the
  // first fault, and it is evaluated just when the check fails, so the list is not empty then.
  EXPECT_TRUE(session->pcds().faults().empty()) << sim::describePcdFault(session->pcds().faults()[0]);

  // The members the database does not offer answer so, each recorded by name.
  const std::pair<unsigned, const char*> unsupported[] = {
      {14, "CallbackOnSet"}, {15, "CancelCallback"}, {16, "GetNextToken"}, {17, "GetNextTokenSpace"}};
  for (const auto& [index, name] : unsupported) {
    const uint32_t out = placeWords({0});
    // Member 17 is called with the output pointer alone, the others with token space, token and
    // output. Under cdecl the caller removes the arguments, so a stub may ignore some of them.
    EXPECT_EQ(call(member(pcd, index), index == 17 ? std::initializer_list<uint32_t>{out}
                                                   : std::initializer_list<uint32_t>{space, 0x7001, out}),
              kUnsupported)
        << name;
    ASSERT_FALSE(session->pcds().faults().empty()) << name;
    EXPECT_EQ(session->pcds().faults().back().operation, name);
  }
}

TEST_F(GuestPeiTest, OtherModulesPpisReachTheSimulatedPlatform) {
  const uint32_t stall = locate(gEfiPeiStallPpiGuid);
  // The interface starts with a data word, not a function, so Stall itself is member 1.
  EXPECT_EQ(word(stall), 1u) << "Resolution";
  EXPECT_EQ(call(member(stall, 1), {pei->servicesPointer(), stall, 250}), kSuccess);
  // The stall moves the simulated clock by exactly the requested time; the guest calls before it
  // took none.
  EXPECT_EQ(session->machine().nowMicroseconds(), 250u);

  const uint32_t topology = locate(gPlatformTopologyPeiPpiGuid);
  EXPECT_EQ(call(member(topology, 13), {}), kSuccess);  // PlatformTarvexGpioInit, the fourteenth
  call(member(topology, 0), {});
  const std::vector<sim::PeiEvent> platform = events(sim::PeiEventKind::Platform);
  ASSERT_GE(platform.size(), 2u);
  EXPECT_EQ(platform[platform.size() - 2].detail, "PlatformTarvexGpioInit called");
  // Hooks without a behaviour of their own are reported by number, counted from 1, so member 0
  // appears as hook 1. Both calls return normally and leave an event.
  EXPECT_EQ(platform.back().detail, "unexpected call to platform hook 1");

  const uint32_t config = locate(gDeviceConfigPpiGuid);
  // Collects address and value of each access it is told about. It is a local object, so it must
  // be removed from the machine before the test ends.
  struct Recorder : sim::AccessObserver {
    std::vector<std::pair<uint64_t, uint64_t>> writes;
    void onAccess(const sim::Access& access) override { writes.emplace_back(access.address, access.value); }
  } recorder;
  session->machine().addObserver(recorder);
  const uint32_t value = placeWords({0xA5});
  EXPECT_EQ(call(member(config, 0), {config, 0x0B, 0x30, DEVICE_CONFIG_WRITE_BYTE, value}), kSuccess);
  // Refused before the hardware is touched: the expected writes below hold just the four of the
  // first call.
  EXPECT_EQ(call(member(config, 0), {config, 0x0B, 0x30, 1, value}), kInvalidParameter);
  session->machine().removeObserver(recorder);
  // The ports work as an index and data pair: register 0x07 gets the device number 0x0B, then
  // register 0x30 of that device gets 0xA5.
  EXPECT_EQ(recorder.writes,
            (std::vector<std::pair<uint64_t, uint64_t>>{{0x2E, 0x07}, {0x2F, 0x0B}, {0x2E, 0x30}, {0x2F, 0xA5}}));
}

TEST_F(GuestPeiTest, TheTopologyWalkHandsOutGuestNodes) {
  const uint32_t topology = locate(gPciTopologyPpiGuid);
  const uint32_t node = placeWords({0});
  const uint32_t next = member(topology, 0);
  // `node` is both input and output: null starts the walk, and the call replaces it with the guest
  // address of a node record.
  EXPECT_EQ(call(next, {topology, node, 1}), kSuccess);
  const uint32_t first = word(node);
  uint8_t record[16] = {};
  cpu->read(first, record, sizeof record);
  EXPECT_EQ(record[0], 16);
  EXPECT_EQ(record[4], PCI_TOPOLOGY_NODE_BUS);
  EXPECT_EQ(call(next, {topology, node, 2}), kSuccess);
  // The second node lies 32 bytes after the first, so the nodes share one block of guest memory.
  EXPECT_EQ(word(node), first + 32);
  cpu->read(word(node) + 10, record, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 4), "TARV");
  // When the walk finds nothing more, the node is cleared, so the guest is not left with the
  // previous address.
  EXPECT_EQ(call(next, {topology, node, 1}), kNotFound);
  EXPECT_EQ(word(node), 0u);

  // An address inside the first node, but not at its start, is refused rather than rounded to the
  // node, and it is cleared as well.
  cpu->write32(node, first + 3);
  EXPECT_EQ(call(next, {topology, node, 1}), kInvalidParameter) << "not a node";
  EXPECT_EQ(word(node), 0u);
}

TEST_F(GuestPeiTest, MemoryServicesWorkOnGuestMemory) {
  const uint32_t buffer = placeWords({0, 0});
  EXPECT_EQ(call(service(offsetof(EFI_PEI_SERVICES, SetMem)), {buffer, 8, 0x3C}), 0u);
  EXPECT_EQ(word(buffer), 0x3C3C3C3Cu);
  const uint32_t source = placeWords({0x11223344});
  // Like SetMem above, it takes no services pointer. It fills the second word of the buffer, which
  // SetMem had set to 0x3C bytes.
  call(service(offsetof(EFI_PEI_SERVICES, CopyMem)), {buffer + 4, source, 4});
  EXPECT_EQ(word(buffer + 4), 0x11223344u);

  // Uses run() directly, because the end of the boot is the expected result here and call() would
  // count it as a failure.
  std::optional<sim::BootEnded> ended = session->run([&] {
    pei->call(service(offsetof(EFI_PEI_SERVICES, CopyMem)), {buffer, sim::guest::kBusAboveRamBase, 4});
  });
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->outcome(), sim::BootOutcome::Fault);
  EXPECT_THAT(ended->what(), ::testing::HasSubstr("CopyMem: a copy of 4 bytes that is not within memory"));
}

TEST_F(GuestPeiTest, ServicesTheCoreDoesNotOfferAreUnsupportedByName) {
  struct Unsupported {
    std::size_t offset;
    const char* name;
  };
  // The offsets are those of the host's structure; service() converts them to the guest table with
  // its 4-byte members.
  const Unsupported services[] = {
      {offsetof(EFI_PEI_SERVICES, ReInstallPpi), "ReInstallPpi"},
      {offsetof(EFI_PEI_SERVICES, SetBootMode), "SetBootMode"},
      {offsetof(EFI_PEI_SERVICES, InstallPeiMemory), "InstallPeiMemory"},
      {offsetof(EFI_PEI_SERVICES, AllocatePages), "AllocatePages"},
      {offsetof(EFI_PEI_SERVICES, FfsFindFileByName), "FfsFindFileByName"},
      {offsetof(EFI_PEI_SERVICES, FreePages), "FreePages"},
      {offsetof(EFI_PEI_SERVICES, FfsFindNextVolume), "FfsFindNextVolume"},
      {offsetof(EFI_PEI_SERVICES, FfsFindNextFile), "FfsFindNextFile"},
      {offsetof(EFI_PEI_SERVICES, FfsFindSectionData), "FfsFindSectionData"},
      {offsetof(EFI_PEI_SERVICES, ResetSystem), "ResetSystem"},
      {offsetof(EFI_PEI_SERVICES, FfsGetFileInfo), "FfsGetFileInfo"},
      {offsetof(EFI_PEI_SERVICES, FfsGetVolumeInfo), "FfsGetVolumeInfo"},
      {offsetof(EFI_PEI_SERVICES, RegisterForShadow), "RegisterForShadow"},
      {offsetof(EFI_PEI_SERVICES, FindSectionData3), "FindSectionData3"},
      {offsetof(EFI_PEI_SERVICES, FfsGetFileInfo2), "FfsGetFileInfo2"},
  };
  for (const Unsupported& unsupported : services) {
    // One argument list serves services with different parameters, since the caller cleans the
    // stack and the stubs answer before using any of the zeros.
    EXPECT_EQ(call(service(unsupported.offset), {pei->servicesPointer(), 0, 0, 0, 0}), kUnsupported)
        << unsupported.name;
    EXPECT_EQ(events(sim::PeiEventKind::Unsupported).back().detail, unsupported.name);
  }
  // ResetSystem2 returns nothing; the call is recorded all the same.
  call(service(offsetof(EFI_PEI_SERVICES, ResetSystem2)), {0, 0, 0, 0});
  EXPECT_EQ(events(sim::PeiEventKind::Unsupported).back().detail, "ResetSystem2");
  // CpuIo is an interface pointer and not a function, so it has no stub to record a call; it is
  // null in the table.
  EXPECT_EQ(word(word(pei->servicesPointer()) + servicesOffset(offsetof(EFI_PEI_SERVICES, CpuIo))), 0u);
}

}  // namespace
}  // namespace tvx::test
