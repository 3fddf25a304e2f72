// The PCD PPI as the module calls it, against a database bound to the boot.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/common/BootContext.h"
#include "sim/pei/PcdDatabase.h"
#include "sim/pei/PcdPpi.h"

namespace tvx::sim {
namespace {

// Calls the PCD PPI's functions and compares what they return with what the database behind them
// recorded. The functions take no database argument: they find it through the BootContext that is
// bound at the time, so the fixture points a context at its own database and binds it. It defines
// one PCD of each type in one token space, and the tests read, set or misuse these. Stored values,
// the list of sets and the list of faults are then checked from the database's side. The last two
// tests do without the fixture, to check definitions alone and a context that has no database.
constexpr EFI_STATUS kSuccess = EFI_SUCCESS;
constexpr EFI_GUID kSpace = {0x5A5A0001, 0x1111, 0x2222, {0, 1, 2, 3, 4, 5, 6, 7}};
// Differs from kSpace in Data1 alone, so a lookup that ignored the token space would wrongly find
// its PCDs.
constexpr EFI_GUID kOtherSpace = {0x5A5A0002, 0x1111, 0x2222, {0, 1, 2, 3, 4, 5, 6, 7}};
// The tokens run from 1 to 6, and the fault texts print them in hexadecimal: kDword is 0x3, kBlob
// 0x6.
enum Token : UINTN { kByte = 1, kWord, kDword, kQword, kFlag, kBlob };

class PcdPpiTest : public ::testing::Test {
 protected:
  // The binding is made before boot.pcds is set, so it has to refer to boot itself and not to a
  // copy of it.
  PcdPpiTest() : binding(boot) {
    boot.pcds = &pcds;
    pcds.define(kSpace, kByte, PcdType::Uint8, 0x12);
    pcds.define(kSpace, kWord, PcdType::Uint16, 0x1234);
    pcds.define(kSpace, kDword, PcdType::Uint32, 0x12345678);
    pcds.define(kSpace, kQword, PcdType::Uint64, 0x123456789ABCDEF0);
    pcds.define(kSpace, kFlag, PcdType::Boolean, 1);
    const uint8_t blob[] = {'a', 'b', 'c'};
    // Room for 8 bytes with 3 in use; SetPtr may later grow the value up to 8.
    pcds.defineBuffer(kSpace, kBlob, 8, blob);
  }

  // Renders the faults in the order they were recorded, so one comparison covers operation, token
  // and reason.
  std::vector<std::string> faultReasons() const {
    std::vector<std::string> reasons;
    for (const PcdFault& fault : pcds.faults()) reasons.push_back(describePcdFault(fault));
    return reasons;
  }

  const EFI_PEI_PCD_PPI& ppi = pcdPpi();
  PcdDatabase pcds;
  BootContext boot;
  // Declared last, hence destroyed first: the context and the database outlive the binding that
  // leads to them.
  ScopedBootBinding binding;
};

TEST_F(PcdPpiTest, GetsOfDefinedTokensReturnTheirValues) {
  EXPECT_EQ(ppi.Get8(&kSpace, kByte), 0x12);
  EXPECT_EQ(ppi.Get16(&kSpace, kWord), 0x1234);
  EXPECT_EQ(ppi.Get32(&kSpace, kDword), 0x12345678u);
  EXPECT_EQ(ppi.Get64(&kSpace, kQword), 0x123456789ABCDEF0u);
  EXPECT_EQ(ppi.GetBool(&kSpace, kFlag), 1);
  EXPECT_EQ(ppi.Get8(&kSpace, kFlag), 1);  // widths match, as in a firmware PCD database
  EXPECT_EQ(ppi.GetSize(&kSpace, kDword), 4u);
  // The size in use, not the maximum of 8.
  EXPECT_EQ(ppi.GetSize(&kSpace, kBlob), 3u);
  const auto* blob = static_cast<const char*>(ppi.GetPtr(&kSpace, kBlob));
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(std::string(blob, 3), "abc");
  EXPECT_TRUE(pcds.faults().empty());
}

// A get cannot report an error, so a refused one looks like a stored zero; the fault list is what
// tells them apart. The nine calls must leave nine faults in the same order.
TEST_F(PcdPpiTest, GetsOfUndefinedOrMismatchedTokensReturnZeroAndFault) {
  EXPECT_EQ(ppi.Get32(&kOtherSpace, kDword), 0u);  // same number, other space
  EXPECT_EQ(ppi.Get32(&kSpace, 99), 0u);
  EXPECT_EQ(ppi.Get16(&kSpace, kDword), 0);
  // A wider get is refused as well, rather than extending the 32-bit value.
  EXPECT_EQ(ppi.Get64(&kSpace, kDword), 0u);
  EXPECT_EQ(ppi.Get8(&kSpace, kWord), 0);
  EXPECT_EQ(ppi.GetPtr(&kSpace, kDword), nullptr);
  EXPECT_EQ(ppi.Get32(&kSpace, kBlob), 0u);
  EXPECT_EQ(ppi.GetSize(&kSpace, 99), 0u);
  EXPECT_EQ(ppi.Get8(nullptr, kByte), 0);
  const std::string space = formatGuid(kSpace);
  EXPECT_EQ(faultReasons(), (std::vector<std::string>{
                                "Get32 " + formatGuid(kOtherSpace) + ":0x3: undefined token",
                                "Get32 " + space + ":0x63: undefined token",
                                "Get16 " + space + ":0x3: the PCD is UINT32",
                                "Get64 " + space + ":0x3: the PCD is UINT32",
                                "Get8 " + space + ":0x2: the PCD is UINT16",
                                "GetPtr " + space + ":0x3: the PCD is UINT32",
                                "Get32 " + space + ":0x6: the PCD is VOID*",
                                "GetSize " + space + ":0x63: undefined token",
                                "Get8 <null token space>:0x1: null token space",
                            }));
}

TEST_F(PcdPpiTest, SetsStoreAndAreRecordedInOrder) {
  EXPECT_EQ(ppi.Set32(&kSpace, kDword, 0xCAFEF00D), kSuccess);
  EXPECT_EQ(ppi.Set8(&kSpace, kByte, 0x99), kSuccess);
  EXPECT_EQ(ppi.SetBool(&kSpace, kFlag, 0), kSuccess);
  EXPECT_EQ(ppi.Set64(&kSpace, kQword, 7), kSuccess);
  EXPECT_EQ(ppi.Set16(&kSpace, kWord, 0xBEEF), kSuccess);
  EXPECT_EQ(ppi.Get32(&kSpace, kDword), 0xCAFEF00Du);
  EXPECT_EQ(pcds.value(kSpace, kFlag), 0u);
  EXPECT_EQ(pcds.value(kSpace, kWord), 0xBEEFu);

  std::vector<std::pair<std::string, uint64_t>> sets;
  for (const PcdSet& set : pcds.sets()) sets.emplace_back(set.operation, set.value);
  EXPECT_EQ(sets, (std::vector<std::pair<std::string, uint64_t>>{
                      {"Set32", 0xCAFEF00D}, {"Set8", 0x99}, {"SetBool", 0}, {"Set64", 7}, {"Set16", 0xBEEF}}));
  EXPECT_TRUE(pcds.faults().empty());
}

// A refused set is recorded as a fault and does not appear among the sets, unlike an armed
// failure, which does.
TEST_F(PcdPpiTest, SetsOfUndefinedOrMismatchedTokensChangeNothing) {
  EXPECT_EQ(ppi.Set32(&kSpace, 99, 1), EFI_NOT_FOUND);
  EXPECT_EQ(ppi.Set8(&kSpace, kDword, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ppi.Set64(&kSpace, kDword, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ppi.Set32(&kSpace, kBlob, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pcds.value(kSpace, kDword), 0x12345678u);
  EXPECT_FALSE(pcds.isDefined(kSpace, 99));
  EXPECT_TRUE(pcds.sets().empty());
  EXPECT_EQ(pcds.faults().size(), 4u);
}

// An armed failure fails the next set of its PCD and is then used up; with everySet it stays.
// Either way the old value remains.
TEST_F(PcdPpiTest, ArmedFailuresFailWithoutStoring) {
  pcds.armSetFailure(kSpace, kDword, EFI_DEVICE_ERROR);
  pcds.armSetFailure(kSpace, kByte, EFI_OUT_OF_RESOURCES, /*everySet=*/true);

  EXPECT_EQ(ppi.Set32(&kSpace, kDword, 1), EFI_DEVICE_ERROR);
  EXPECT_EQ(pcds.value(kSpace, kDword), 0x12345678u);
  EXPECT_EQ(ppi.Set32(&kSpace, kDword, 2), kSuccess);  // one shot
  EXPECT_EQ(pcds.value(kSpace, kDword), 2u);

  EXPECT_EQ(ppi.Set8(&kSpace, kByte, 3), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(ppi.Set8(&kSpace, kByte, 4), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(pcds.value(kSpace, kByte), 0x12u);

  std::vector<std::pair<uint64_t, uint32_t>> attempts;
  for (const PcdSet& set : pcds.sets()) attempts.emplace_back(set.value, set.status);
  // Failed attempts are listed with the value they tried to store. Statuses are kept in 32-bit
  // form with the error bit on top, so EFI_DEVICE_ERROR, code 7, reads 0x80000007.
  EXPECT_EQ(attempts,
            (std::vector<std::pair<uint64_t, uint32_t>>{{1, 0x80000007}, {2, 0}, {3, 0x80000009}, {4, 0x80000009}}));
}

TEST_F(PcdPpiTest, SetPtrStoresUpToTheMaximumSize) {
  void* const before = ppi.GetPtr(&kSpace, kBlob);
  char text[] = "12345678";
  UINTN size = 5;
  EXPECT_EQ(ppi.SetPtr(&kSpace, kBlob, &size, text), kSuccess);
  EXPECT_EQ(ppi.GetSize(&kSpace, kBlob), 5u);
  // The buffer the module got before now holds the new value.
  EXPECT_EQ(ppi.GetPtr(&kSpace, kBlob), before);
  EXPECT_EQ(std::memcmp(before, "12345", 5), 0);

  size = 8;
  EXPECT_EQ(ppi.SetPtr(&kSpace, kBlob, &size, text), kSuccess);
  // One byte over the maximum: the set fails, the value stays, and size comes back as the 8 bytes
  // that would fit.
  size = 9;
  EXPECT_EQ(ppi.SetPtr(&kSpace, kBlob, &size, text), EFI_INVALID_PARAMETER);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(pcds.buffer(kSpace, kBlob), (std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8'}));
  EXPECT_EQ(ppi.SetPtr(&kSpace, kBlob, nullptr, text), EFI_INVALID_PARAMETER);
  size = 2;
  EXPECT_EQ(ppi.SetPtr(&kSpace, kDword, &size, text), EFI_INVALID_PARAMETER);

  // Just the two successful sets are listed; the oversized one, the null size and the wrong type
  // are the three faults.
  ASSERT_EQ(pcds.sets().size(), 2u);
  EXPECT_EQ(pcds.sets()[0].bytes, (std::vector<uint8_t>{'1', '2', '3', '4', '5'}));
  EXPECT_EQ(pcds.faults().size(), 3u);
}

TEST_F(PcdPpiTest, CallbacksAndEnumerationAreUnsupported) {
  // Returns nothing and leaves no fault: the four faults counted below come from the four calls
  // that follow.
  ppi.SetSku(3);
  UINTN token = 0;
  const EFI_GUID* space = &kSpace;
  EXPECT_EQ(ppi.CallbackOnSet(&kSpace, kByte, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(ppi.CancelCallback(&kSpace, kByte, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(ppi.GetNextToken(&kSpace, &token), EFI_UNSUPPORTED);
  EXPECT_EQ(ppi.GetNextTokenSpace(&space), EFI_UNSUPPORTED);
  EXPECT_EQ(pcds.faults().size(), 4u);
  EXPECT_EQ(pcds.value(kSpace, kByte), 0x12u);
}

TEST(PcdDatabaseDefinitions, ValuesMustFitTheirType) {
  PcdDatabase pcds;
  // 0x100 is the first value that does not fit 8 bits.
  EXPECT_THROW(pcds.define(kSpace, 1, PcdType::Uint8, 0x100), std::invalid_argument);
  // A buffer PCD needs a maximum size, so it is defined through defineBuffer.
  EXPECT_THROW(pcds.define(kSpace, 1, PcdType::Pointer, 0), std::invalid_argument);
  const uint8_t three[] = {1, 2, 3};
  EXPECT_THROW(pcds.defineBuffer(kSpace, 2, 2, three), std::invalid_argument);
  // The definitions that threw left nothing behind.
  EXPECT_FALSE(pcds.isDefined(kSpace, 1));
  pcds.define(kSpace, 1, PcdType::Uint16, 0xFFFF);
  pcds.define(kSpace, 1, PcdType::Uint32, 5);  // redefinition replaces
  EXPECT_EQ(pcds.type(kSpace, 1), PcdType::Uint32);
  EXPECT_EQ(pcds.value(kSpace, 1), 5u);
}

// The context is bound but its database is not set. Throwing keeps a mistake in the test setup
// from looking like an undefined token, which would read as zero.
TEST(PcdPpiWithoutDatabase, ACallWithoutADatabaseIsAWiringError) {
  BootContext boot;
  ScopedBootBinding binding(boot);
  EXPECT_THROW(pcdPpi().Get8(&kSpace, 1), std::logic_error);
}

}  // namespace
}  // namespace tvx::sim
