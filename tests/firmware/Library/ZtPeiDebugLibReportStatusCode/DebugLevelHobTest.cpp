// The debug-level HOB constructor: a HOB with EV "XJHDBG" only when another
// module already offers the EV store.
#include "tests/firmware/support/ModuleTest.h"

#include <cstring>

#include "sim/common/GuidText.h"

#include <Guid/TvxDebugLevelHob.h>
#include <Library/ZtPeiDebugLib.h>
#include <Ppi/EvAccess.h>

namespace tvx::test {
namespace {

// An EV store of another module holding XJHDBG = 0x07.
EFI_STATUS EFIAPI EvGetDebugLevel(CONST EV_ACCESS_PPI*, CHAR8* Name, UINTN* DataSize, VOID* Data) {
  // Answers to this exact name only, so the HOB test passes only if the constructor asks for
  // XJHDBG.
  if (std::strcmp(Name, "XJHDBG") != 0) return EFI_NOT_FOUND;
  // DataSize is the capacity of the buffer on entry and the number of bytes stored on return.
  if (*DataSize < 1) return EFI_BUFFER_TOO_SMALL;
  *(UINT8*)Data = 0x07;
  *DataSize = 1;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI EvGetNothing(CONST EV_ACCESS_PPI*, CHAR8*, UINTN*, VOID*) {
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI EvSetUnused(CONST EV_ACCESS_PPI*, CHAR8*, UINTN*, VOID*) {
  return EFI_UNSUPPORTED;
}

constexpr EV_ACCESS_PPI kStoreWithLevel = {EvGetDebugLevel, EvSetUnused, EvSetUnused};
constexpr EV_ACCESS_PPI kStoreWithoutLevel = {EvGetNothing, EvSetUnused, EvSetUnused};
// The terminate flag makes this single descriptor a complete list. The PEI core keeps pointers to
// installed descriptors and does not copy them, so these are static constants that outlive the
// test body.
constexpr EFI_PEI_PPI_DESCRIPTOR kWithLevel = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                               &gTvxEvAccessPpiGuid, &kStoreWithLevel};
constexpr EFI_PEI_PPI_DESCRIPTOR kWithoutLevel = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                                  &gTvxEvAccessPpiGuid, &kStoreWithoutLevel};

class DebugLevelHobTest : public ModuleTest {
 protected:
  EFI_STATUS construct() {
    // A value the tests do not expect, so a constructor that did not run cannot pass as a success.
    EFI_STATUS Status = EFI_DEVICE_ERROR;
    call([&] { Status = DebugLevelHobConstructor(nullptr, session().pei().services()); });
    return Status;
  }
  std::vector<sim::GuidHob> levelHobs() {
    std::vector<sim::GuidHob> hobs;
    for (const sim::GuidHob& hob : session().pei().guidHobs()) {
      if (sim::sameGuid(hob.guid, gTvxDebugLevelHobGuid)) hobs.push_back(hob);
    }
    return hobs;
  }
};

// A missing store is a normal condition for the constructor: it returns success and leaves the
// level unset.
TEST_F(DebugLevelHobTest, WithoutAnEvStoreNoHobIsBuilt) {
  EXPECT_EQ(construct(), EFI_SUCCESS);
  EXPECT_TRUE(levelHobs().empty());
}

TEST_F(DebugLevelHobTest, TheEvValueBecomesTheHobsByte) {
  ASSERT_EQ(session().pei().installPlatformPpi(&kWithLevel), EFI_SUCCESS);
  EXPECT_EQ(construct(), EFI_SUCCESS);
  const std::vector<sim::GuidHob> hobs = levelHobs();
  ASSERT_EQ(hobs.size(), 1u);
  // Stops here on empty data, since the next check reads byte 0. HOB lengths are multiples of
  // eight, so the data may be longer than the one byte that matters.
  ASSERT_FALSE(hobs[0].data.empty());
  EXPECT_EQ(hobs[0].data[0], 0x07);
}

// Here the store is present but the read fails; the result must be the same as without a store.
TEST_F(DebugLevelHobTest, AnAbsentEvBuildsNoHob) {
  ASSERT_EQ(session().pei().installPlatformPpi(&kWithoutLevel), EFI_SUCCESS);
  EXPECT_EQ(construct(), EFI_SUCCESS);
  EXPECT_TRUE(levelHobs().empty());
}

}  // namespace
}  // namespace tvx::test
