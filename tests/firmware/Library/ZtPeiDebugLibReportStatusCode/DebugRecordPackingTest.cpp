// Packing a debug message's arguments in the widths of either image: 4-byte
// pointers, characters and statuses as the IA32 image packs them, 8 as the
// host build does. The packed area is checked byte by byte, decoded by the
// simulator's listener with the same pointer size, and filled to the end of
// its 96 bytes in both widths.
#include "tests/firmware/support/ModuleTest.h"

#include <cstring>

#include "sim/pei/StatusCodeListener.h"
#include "tests/sim/pei/FakeGuestMemory.h"

#include <Library/DebugLib.h>
#include <Library/ZtPeiDebugLibReportStatusCode/DebugRecordPacking.h>

namespace tvx::test {
namespace {

constexpr std::size_t kAreaOffset = 8;
constexpr std::size_t kAreaSize = 96;
constexpr std::size_t kFormatOffset = kAreaOffset + kAreaSize;
constexpr uint8_t kUntouched = 0xCC;

// A debug record being built: level, argument area and format, with the area
// prefilled so that bytes the packing did not write show.
struct Record {
  explicit Record(const char* format) : bytes(kFormatOffset, kUntouched) {
    bytes.insert(bytes.end(), format, format + std::strlen(format) + 1);
    std::memset(bytes.data(), 0, kAreaOffset);
  }
  CHAR8* area() { return reinterpret_cast<CHAR8*>(bytes.data() + kAreaOffset); }
  CHAR8* formatString() { return reinterpret_cast<CHAR8*>(bytes.data() + kFormatOffset); }
  const char* format() const { return reinterpret_cast<const char*>(bytes.data() + kFormatOffset); }
  uint64_t at(std::size_t offset, std::size_t size) const {
    uint64_t value = 0;
    std::memcpy(&value, bytes.data() + kAreaOffset + offset, size);
    return value;
  }
  // Bytes of the area the packing wrote, counted from the start.
  std::size_t used() const {
    std::size_t end = kAreaSize;
    while (end > 0 && bytes[kAreaOffset + end - 1] == kUntouched) --end;
    return end;
  }
  std::vector<uint8_t> bytes;
};

BOOLEAN Pack(Record& record, UINTN PointerSize, ...) {
  VA_LIST Marker;
  VA_START(Marker, PointerSize);
  BOOLEAN Packed = PackDebugArguments(record.format(), Marker, PointerSize, record.area(), record.formatString());
  VA_END(Marker);
  return Packed;
}

// A report of the record as the PEI core hands it to its listeners.
sim::StatusCodeReport reportOf(const Record& record) {
  sim::StatusCodeReport report;
  report.type = EFI_DEBUG_CODE;
  report.value = 0x03050000;
  sim::StatusCodeData data;
  data.headerSize = sizeof(EFI_STATUS_CODE_DATA);
  data.size = static_cast<uint16_t>(record.bytes.size());
  data.type = gEfiStatusCodeDataTypeDebugGuid;
  data.bytes = record.bytes;
  report.data = data;
  return report;
}

class DebugRecordPackingTest : public ModuleTest {};

// Where each argument of one message lands, for each pointer width.
struct Slot {
  std::size_t offset;
  std::size_t size;
  uint64_t value;
};

TEST_F(DebugRecordPackingTest, ArgumentsTakeTheWidthsOfTheImage) {
  const char* format = "%a %x %Lx %%%d %r %c %p [%*d]";
  const uint64_t name = 0x1000;  // an address in the IA32 image
  struct Layout {
    UINTN pointerSize;
    std::vector<Slot> slots;
    std::size_t used;
    const char* text;
  };
  const Layout layouts[] = {
      {4,
       {{0, 4, name},
        {4, 4, 0x12345678},
        {8, 8, 0x1122334455667788},
        {16, 4, 0xFFFFFFFB},
        {20, 4, 0x8000000E},  // the status in its 32-bit form
        {24, 4, '!'},
        {28, 4, 0xFFF0},
        {32, 4, 6},
        {36, 4, 42}},
       40,
       "name 12345678 1122334455667788 %-5 Not Found ! 0000FFF0 [    42]"},
      {8,
       {{0, 8, name},
        {8, 4, 0x12345678},
        {12, 8, 0x1122334455667788},
        {20, 4, 0xFFFFFFFB},
        {24, 8, 0x800000000000000E},
        {32, 8, '!'},
        {40, 8, 0xFFF0},
        {48, 4, 6},
        {52, 4, 42}},
       56,
       "name 12345678 1122334455667788 %-5 Not Found ! 000000000000FFF0 [    42]"},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(::testing::Message() << layout.pointerSize << "-byte pointers");
    Record record(format);
    BOOLEAN Packed = FALSE;
    call([&] {
      Packed = Pack(record, layout.pointerSize, reinterpret_cast<VOID*>(name), 0x12345678u, 0x1122334455667788ull, -5,
                    EFI_NOT_FOUND, '!', reinterpret_cast<VOID*>(0xFFF0), 6, 42);
    });
    ASSERT_TRUE(Packed);
    for (const Slot& slot : layout.slots) {
      EXPECT_EQ(record.at(slot.offset, slot.size), slot.value) << "at byte " << slot.offset;
    }
    EXPECT_EQ(record.used(), layout.used);

    // The listener, told the image's pointer size, reads the same message.
    sim::FakeGuestMemory memory;
    memory.mapString(name, "name");
    sim::StatusCodeListener listener(memory, static_cast<unsigned>(layout.pointerSize));
    listener.onStatusCode(reportOf(record));
    ASSERT_EQ(listener.messages().size(), 1u);
    EXPECT_EQ(listener.messages()[0].text, layout.text);
    EXPECT_EQ(listener.messages()[0].note, "");
  }
  EXPECT_TRUE(record().asserts.empty());
}

// How many arguments of one directive fill the 96-byte area.
struct Limit {
  const char* name;
  UINTN pointerSize;
  const char* directive;
  std::size_t fits;
};

class DebugRecordLimitTest : public DebugRecordPackingTest, public ::testing::WithParamInterface<Limit> {
 protected:
  // Packs `count` copies of the directive, with arguments of its type.
  BOOLEAN packMany(Record& record, const Limit& limit) {
    BOOLEAN Packed = FALSE;
    call([&] {
      const std::string_view directive = limit.directive;
      if (directive == "%a") {
        VOID* P = reinterpret_cast<VOID*>(0x1000);
        Packed =
            Pack(record, limit.pointerSize, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P);
      } else if (directive == "%Lx") {
        UINT64 L = 0x0102030405060708ull;
        Packed =
            Pack(record, limit.pointerSize, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L);
      } else {
        UINT32 X = 0x01020304;
        Packed =
            Pack(record, limit.pointerSize, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X);
      }
    });
    return Packed;
  }
  static std::string repeated(const char* directive, std::size_t count) {
    std::string format;
    for (std::size_t i = 0; i < count; ++i) format += directive;
    return format;
  }
};

TEST_P(DebugRecordLimitTest, TheAreaHoldsExactlyWhatFitsInItsWidth) {
  const Limit& limit = GetParam();

  Record full(repeated(limit.directive, limit.fits).c_str());
  EXPECT_TRUE(packMany(full, limit));
  EXPECT_EQ(full.used(), kAreaSize);
  EXPECT_TRUE(record().asserts.empty());

  // One more argument would pass the end: refused, and nothing is written
  // over the format behind the area (DebugPrint then raises the assertion).
  Record over(repeated(limit.directive, limit.fits + 1).c_str());
  EXPECT_FALSE(packMany(over, limit));
  EXPECT_EQ(std::string(over.format()), repeated(limit.directive, limit.fits + 1));
}

INSTANTIATE_TEST_SUITE_P(Widths, DebugRecordLimitTest,
                         ::testing::Values(Limit{"Ia32Pointers", 4, "%a", 24}, Limit{"HostPointers", 8, "%a", 12},
                                           Limit{"Ia32Numbers", 4, "%x", 24}, Limit{"HostNumbers", 8, "%x", 24},
                                           Limit{"Ia32WideNumbers", 4, "%Lx", 12},
                                           Limit{"HostWideNumbers", 8, "%Lx", 12}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvx::test
