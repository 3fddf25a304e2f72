// The EV store on a random 64 KiB store: a random sequence of EvGet,
// EvSet, ZtEvWrite and deletes through the module's own store routines.
// After every operation the store's invariants hold:
// - every access of the operation lies inside the first 64 KiB, every
//   store access (record, checksum) inside the area it found, and every
//   write too: the walk stays inside the area;
// - the operation ends, within a bound far above its largest legitimate
//   walk (a full delete, a full checksum pass);
// - after a successful write or delete that changed the store, the checksum
//   word is right;
// - a value just written successfully reads back as written.
//
// The store's NVRAM is a plain buffer behind a Fn0NvramPpi of the harness
// (the module's routines take the PPI they go through), so that an
// operation costs its own work and not the simulated bus's; the claim
// handshake runs on a simulated server brought up once.
//
// Input: a count byte (1 to 8 operations), the operations, then the store
// (NVRAM offsets 0 up, the rest of the 64 KiB zero). An operation is a kind
// byte (0 EvGet, 1 EvSet, 2 ZtEvWrite, 3 delete with EvSet, 4 delete with
// ZtEvWrite), a name (a length byte, at most 15, and its bytes), and a size
// (a UINT16 below 0x8000, or from 0x8000 up the sizes 0xF000 and 0xF001 that
// the size check meets) with the value's bytes (fewer when the input ends:
// the rest 0) or, for EvGet, the buffer's size.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/support/Finding.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Servers.h"
#include "sim/boot/BootSession.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/Enumerate.h>
#include <Init/TvxInitPeim/EvStore.h>
#include <Init/TvxInitPeim/Fn0.h>

using namespace tvx;

namespace {

constexpr std::size_t kStoreBytes = 0x10000;
constexpr uint32_t kAreaSizeOffset = 0x14;
constexpr uint32_t kFlagsOffset = 0x02;
// Far above the largest walk of one operation: a delete that moves
// 0xF000 bytes up (a read and a write each), then a checksum pass.
constexpr std::size_t kAccessBound = 1'000'000;
// Operations share one server this many times before it is built anew, so
// that its logs stay small and its clock and access budget far from their
// limits.
constexpr unsigned kRunsPerServer = 256;

struct Store {
  std::array<uint8_t, kStoreBytes> bytes{};
  std::size_t accesses = 0;
  bool written = false;
  std::string operation;  // for findings
};

Store* gStore = nullptr;

uint32_t areaSize(const Store& store) {
  uint32_t size = 0;
  std::memcpy(&size, &store.bytes[kAreaSizeOffset], sizeof size);
  return size;
}

// The lowest offset a store access may reach: the area's lower bound when
// the size word is one the store accepts; otherwise none may be made.
std::optional<uint32_t> lowerBound(const Store& store) {
  const uint32_t size = areaSize(store);
  if (size < EV_MIN_AREA_SIZE || size > 0xF000) return std::nullopt;
  return kStoreBytes - size;
}

bool isHeaderField(uint32_t offset, uint32_t size) {
  const bool flags = offset == kFlagsOffset && size == 1;
  const bool areaSizeWord = offset >= kAreaSizeOffset && offset + size <= kAreaSizeOffset + 4;
  return flags || areaSizeWord;
}

void checkAccess(bool write, UINT32 offset, UINT32 size) {
  Store& store = *gStore;
  if (++store.accesses > kAccessBound) fuzz::finding(store.operation + " does not end");
  const uint64_t end = uint64_t{offset} + size;
  const std::optional<uint32_t> lower = lowerBound(store);
  const bool inArea = lower && offset >= *lower && end <= kStoreBytes;
  if (write ? !inArea : !(inArea || isHeaderField(offset, size))) {
    fuzz::finding(store.operation + (write ? " writes " : " reads ") + std::to_string(size) + " bytes at " +
                  std::to_string(offset) + ", outside the area of size " + std::to_string(areaSize(store)));
  }
}

EFI_STATUS EFIAPI StoreRead(IN CONST TVX_FN0_NVRAM_PPI*, IN UINT32 Offset, IN UINT32 Size, OUT VOID* Buffer) {
  checkAccess(false, Offset, Size);
  std::memcpy(Buffer, &gStore->bytes[Offset], Size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StoreWrite(IN CONST TVX_FN0_NVRAM_PPI*, IN UINT32 Offset, IN UINT32 Size, IN CONST VOID* Buffer) {
  checkAccess(true, Offset, Size);
  std::memcpy(&gStore->bytes[Offset], Buffer, Size);
  gStore->written = true;
  return EFI_SUCCESS;
}

constexpr TVX_FN0_NVRAM_PPI kStorePpi = {StoreRead, StoreWrite};

bool checksumHolds(const Store& store) {
  const std::optional<uint32_t> lower = lowerBound(store);
  if (!lower) return false;
  uint16_t sum = 0;
  for (std::size_t offset = *lower + 3; offset < kStoreBytes; ++offset) sum = uint16_t(sum + store.bytes[offset]);
  const uint16_t word = uint16_t(store.bytes[*lower] | store.bytes[*lower + 1] << 8);
  return uint16_t(sum + word) == 0;
}

// Records of that name in the list, by a walk of the harness's own from
// 0xFFFF down to the end of the list or of the area.
std::size_t recordsNamed(const Store& store, const CHAR8* name) {
  const std::optional<uint32_t> lower = lowerBound(store);
  if (!lower) return 0;
  const std::size_t length = std::strlen(name);
  std::size_t found = 0;
  for (std::size_t at = kStoreBytes - 1; at > *lower + 2;) {
    const std::size_t n = store.bytes[at];
    if (n == 0 || n == 0xFF || at < n + 2 + *lower) break;
    const std::size_t s = store.bytes[at - n - 1] | std::size_t{store.bytes[at - n - 2]} << 8;
    bool same = n == length;
    for (std::size_t i = 0; same && i < n; ++i) same = store.bytes[at - 1 - i] == static_cast<uint8_t>(name[i]);
    found += same;
    if (at < n + 3 + s + *lower) break;
    at -= n + 3 + s;
  }
  return found;
}

// The default server with the EV store's handshake partner, brought up by
// the module's own bus set-up and enumeration, its debug output off.
class StoreServer {
 public:
  StoreServer() {
    sim::Scenario server = fuzz::defaultServer();
    server.server.nvram[0x275] = 0;
    session_ = std::make_unique<sim::BootSession>(server, std::nullopt, sim::MessageDecoding::RecordsOnly);
    run([] {
      InitializeFn0Services();
      InitializeFn2Services();
      FindandEnumerateTarvex();
    });
  }

  void run(const std::function<void()>& step) {
    if (const auto ended = session_->run(step))
      fuzz::finding(std::string("the store's server stops: ") + ended->what());
  }

 private:
  std::unique_ptr<sim::BootSession> session_;
};

StoreServer& server() {
  static std::unique_ptr<StoreServer> current;
  static unsigned runs = 0;
  if (current == nullptr || ++runs % kRunsPerServer == 0) current = std::make_unique<StoreServer>();
  return *current;
}

struct Operation {
  uint8_t kind;
  std::vector<CHAR8> name;  // NUL-terminated
  UINTN size;
  std::vector<uint8_t> value;
};

Operation readOperation(fuzz::FuzzInput& input) {
  Operation op;
  op.kind = input.u8() % 5;
  const std::span<const uint8_t> name = input.bytes(input.u8() % 16);
  op.name.assign(name.begin(), name.end());
  op.name.push_back('\0');
  const uint16_t size = input.u16();
  op.size = size < 0x8000 ? size : 0xF000 + (size & 1);
  if (op.kind == 3 || op.kind == 4) op.size = 0;
  if (op.kind != 0) {
    const std::span<const uint8_t> value = input.bytes(std::min<std::size_t>(op.size, 0x8000));
    op.value.assign(value.begin(), value.end());
    op.value.resize(op.size);
  }
  return op;
}

const char* kindName(uint8_t kind) {
  static const char* const kNames[] = {"EvGet", "EvSet", "ZtEvWrite", "delete with EvSet", "delete with ZtEvWrite"};
  return kNames[kind];
}

void runOperation(Store& store, Operation& op) {
  store.accesses = 0;
  store.written = false;
  store.operation = std::string(kindName(op.kind)) + " of " + std::to_string(op.size) + " bytes";
  UINTN size = op.size;
  std::vector<uint8_t> buffer(op.kind == 0 ? std::max<UINTN>(size, 1) : 0);
  void* data = op.kind == 0 ? buffer.data() : (op.value.empty() ? nullptr : op.value.data());
  EFI_STATUS status = EFI_SUCCESS;
  switch (op.kind) {
    case 0:
      status = EvStoreGet(&kStorePpi, op.name.data(), &size, data);
      break;
    case 1:
    case 3:
      status = EvStoreSet(&kStorePpi, op.name.data(), &size, data);
      break;
    default:
      status = EvStoreWrite(&kStorePpi, op.name.data(), &size, data);
      break;
  }
  if (op.kind == 0) {
    if (status == EFI_SUCCESS && size > op.size) fuzz::finding("EvGet fills more than its buffer");
    return;
  }
  if (status == EFI_SUCCESS && store.written && !checksumHolds(store)) {
    fuzz::finding(store.operation + " succeeds and leaves a wrong checksum word");
  }
  if (status != EFI_SUCCESS || op.size == 0) return;
  // What was written reads back (the name came back upper-cased).
  std::vector<uint8_t> back(op.size);
  UINTN backSize = op.size;
  store.operation = "EvGet after " + store.operation;
  store.accesses = 0;
  const EFI_STATUS read = EvStoreGet(&kStorePpi, op.name.data(), &backSize, back.data());
  // EvGet refuses a busy store, which ZtEvWrite does not; and a corrupt
  // store may hold the name twice, the first one found being another.
  const bool busy = (store.bytes[kFlagsOffset] & EV_STORE_BUSY) != 0;
  if (!busy && recordsNamed(store, op.name.data()) == 1 &&
      (read != EFI_SUCCESS || backSize != op.size || back != op.value)) {
    fuzz::finding(store.operation + ": the value written does not read back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  const unsigned count = input.u8() % 8 + 1;
  std::vector<Operation> ops;
  for (unsigned i = 0; i < count; ++i) ops.push_back(readOperation(input));
  Store store;
  const std::span<const uint8_t> image = input.bytes(kStoreBytes);
  std::copy(image.begin(), image.end(), store.bytes.begin());

  gStore = &store;
  server().run([&] {
    for (Operation& op : ops) runOperation(store, op);
  });
  gStore = nullptr;
  return 0;
}
