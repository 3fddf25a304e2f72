// The dynamic-ex PCD database and its record of sets and faults.
#include "sim/pei/PcdDatabase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sim/common/StatusText.h"

namespace tvx::sim {

namespace {

// Stores typed PCD entries by token space and token for two users: the scenario defines entries
// and arms failures, and the module's calls arrive through lookup, which records a fault and
// yields null when there is no entry. A set that passes the checks takes any armed failure, stores
// its value only if there was none, and is appended to sets_ either way. A refused set goes to
// faults_ instead and leaves the armed failure waiting.
uint64_t widthMask(std::size_t width) {
  // Shifting a 64-bit value by 64 is undefined, so width 8 has its own branch; width 2 gives (1 <<
  // 16) - 1 = 0xFFFF.
  return width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (width * 8)) - 1;
}

}  // namespace

const char* pcdTypeName(PcdType type) {
  switch (type) {
    case PcdType::Uint8:
      return "UINT8";
    case PcdType::Uint16:
      return "UINT16";
    case PcdType::Uint32:
      return "UINT32";
    case PcdType::Uint64:
      return "UINT64";
    case PcdType::Boolean:
      return "BOOLEAN";
    case PcdType::Pointer:
      return "VOID*";
  }
  return "unknown";
}

std::size_t pcdTypeWidth(PcdType type) {
  switch (type) {
    case PcdType::Uint8:
      return 1;
    case PcdType::Uint16:
      return 2;
    case PcdType::Uint32:
      return 4;
    case PcdType::Uint64:
      return 8;
    case PcdType::Boolean:
      return 1;
    case PcdType::Pointer:
      return 0;
  }
  return 0;
}

std::string describePcdFault(const PcdFault& fault) {
  const std::string space = fault.tokenSpace ? formatGuid(*fault.tokenSpace) : std::string("<null token space>");
  return fault.operation + " " + space + ":" + hexNumber(fault.token) + ": " + fault.reason;
}

// Equal keys must hash alike, which holds because the GUID's 16 bytes have no padding. The second
// half is multiplied before the XOR, so a GUID with two equal halves does not simply cancel to
// zero.
std::size_t PcdDatabase::KeyHash::operator()(const Key& key) const {
  uint64_t halves[2];
  std::memcpy(halves, &key.tokenSpace, sizeof halves);
  return static_cast<std::size_t>((halves[0] ^ halves[1] * 0x9E3779B97F4A7C15ULL) + key.token * 0xC2B2AE3D27D4EB4FULL);
}

// Orders by token space, then by token. armed_ is only searched by key, so the order has to be
// consistent but carries no other meaning.
bool PcdDatabase::KeyLess::operator()(const Key& a, const Key& b) const {
  const GuidHalves first(a.tokenSpace);
  const GuidHalves second(b.tokenSpace);
  return first != second ? first < second : a.token < b.token;
}

void PcdDatabase::define(const EFI_GUID& tokenSpace, uint64_t token, PcdType type, uint64_t value) {
  // Must precede the range check: Pointer has width 0, hence mask 0, and a value of 0 would pass
  // it.
  if (type == PcdType::Pointer) throw std::invalid_argument("a VOID* PCD is defined with defineBuffer");
  // Any bit above the type's width rejects the value: for Uint16, 0xFFFF passes and 0x10000
  // throws. Nothing has been stored yet, so an earlier definition survives the throw.
  if ((value & ~widthMask(pcdTypeWidth(type))) != 0) {
    throw std::invalid_argument("PCD value " + hexNumber(value) + " does not fit " + pcdTypeName(type));
  }
  Entry entry;
  entry.type = type;
  entry.number = value;
  entries_[Key{tokenSpace, token}] = std::move(entry);
}

void PcdDatabase::defineBuffer(const EFI_GUID& tokenSpace, uint64_t token, std::size_t maxSize,
                               std::span<const uint8_t> value) {
  if (value.size() > maxSize) {
    throw std::invalid_argument("PCD buffer of " + std::to_string(value.size()) + " bytes exceeds its maximum of " +
                                std::to_string(maxSize));
  }
  Entry entry;
  entry.type = PcdType::Pointer;
  // At least one byte, because data() of an empty vector may be null and GetPtr's null means a
  // refused call.
  entry.storage.assign(std::max<std::size_t>(maxSize, 1), 0);
  std::copy(value.begin(), value.end(), entry.storage.begin());
  entry.maxSize = maxSize;
  entry.size = value.size();
  // Replacing an entry frees its old storage, so a pointer handed out by getPointer does not
  // survive a redefinition.
  entries_[Key{tokenSpace, token}] = std::move(entry);
}

// The token need not be defined yet, and arming it again replaces the earlier failure.
void PcdDatabase::armSetFailure(const EFI_GUID& tokenSpace, uint64_t token, EFI_STATUS status, bool everySet) {
  armed_[Key{tokenSpace, token}] = ArmedFailure{status, everySet};
}

bool PcdDatabase::isDefined(const EFI_GUID& tokenSpace, uint64_t token) const {
  return entries_.contains(Key{tokenSpace, token});
}

std::optional<PcdType> PcdDatabase::type(const EFI_GUID& tokenSpace, uint64_t token) const {
  auto it = entries_.find(Key{tokenSpace, token});
  if (it == entries_.end()) return std::nullopt;
  return it->second.type;
}

std::optional<uint64_t> PcdDatabase::value(const EFI_GUID& tokenSpace, uint64_t token) const {
  auto it = entries_.find(Key{tokenSpace, token});
  // A VOID* PCD reports no value, so its unused number of 0 is not taken for one.
  if (it == entries_.end() || it->second.type == PcdType::Pointer) return std::nullopt;
  return it->second.number;
}

std::optional<std::vector<uint8_t>> PcdDatabase::buffer(const EFI_GUID& tokenSpace, uint64_t token) const {
  auto it = entries_.find(Key{tokenSpace, token});
  if (it == entries_.end() || it->second.type != PcdType::Pointer) return std::nullopt;
  const Entry& entry = it->second;
  // Copies only the bytes in use: with a maximum of 16 and 4 bytes set, the result has 4.
  return std::vector<uint8_t>(entry.storage.begin(), entry.storage.begin() + static_cast<std::ptrdiff_t>(entry.size));
}

// The span views the live vector, so a later set may reallocate it and leave the span dangling.
std::span<const PcdSet> PcdDatabase::sets() const {
  return sets_;
}
std::span<const PcdFault> PcdDatabase::faults() const {
  return faults_;
}

void PcdDatabase::fault(const EFI_GUID* tokenSpace, uint64_t token, const char* operation, std::string reason) {
  PcdFault entry;
  entry.operation = operation;
  if (tokenSpace != nullptr) entry.tokenSpace = *tokenSpace;
  entry.token = token;
  entry.reason = std::move(reason);
  faults_.push_back(std::move(entry));
}

void PcdDatabase::recordUnsupported(const char* operation) {
  // These services are recorded without their arguments, so the fault has no token space and token
  // 0.
  fault(nullptr, 0, operation, "unsupported service");
}

// The null test comes first because building the key dereferences the token space.
PcdDatabase::Entry* PcdDatabase::lookup(const EFI_GUID* tokenSpace, uint64_t token, const char* operation) {
  if (tokenSpace == nullptr) {
    fault(tokenSpace, token, operation, "null token space");
    return nullptr;
  }
  auto it = entries_.find(Key{*tokenSpace, token});
  if (it == entries_.end()) {
    fault(tokenSpace, token, operation, "undefined token");
    return nullptr;
  }
  return &it->second;
}

uint64_t PcdDatabase::get(const EFI_GUID* tokenSpace, uint64_t token, PcdType type, const char* operation) {
  Entry* entry = lookup(tokenSpace, token, operation);
  if (entry == nullptr) return 0;
  // Widths are compared, not types, so Get8 can read a Boolean PCD, while Get16 on a Uint32 one is
  // a fault. The caller sees 0 for a fault just as for a stored 0; only faults() tells them apart.
  if (entry->type == PcdType::Pointer || pcdTypeWidth(entry->type) != pcdTypeWidth(type)) {
    fault(tokenSpace, token, operation, std::string("the PCD is ") + pcdTypeName(entry->type));
    return 0;
  }
  return entry->number;
}

void* PcdDatabase::getPointer(const EFI_GUID* tokenSpace, uint64_t token) {
  Entry* entry = lookup(tokenSpace, token, "GetPtr");
  if (entry == nullptr) return nullptr;
  if (entry->type != PcdType::Pointer) {
    fault(tokenSpace, token, "GetPtr", std::string("the PCD is ") + pcdTypeName(entry->type));
    return nullptr;
  }
  // The address stays good across later sets and new definitions of other tokens: setPointer
  // copies in place, and a rehash of the map does not move its elements.
  return entry->storage.data();
}

uint64_t PcdDatabase::getSize(const EFI_GUID* tokenSpace, uint64_t token) {
  Entry* entry = lookup(tokenSpace, token, "GetSize");
  if (entry == nullptr) return 0;
  // For a buffer this is the size in use, not the maximum.
  return entry->type == PcdType::Pointer ? entry->size : pcdTypeWidth(entry->type);
}

std::optional<EFI_STATUS> PcdDatabase::takeArmedFailure(const Key& key) {
  auto it = armed_.find(key);
  if (it == armed_.end()) return std::nullopt;
  // The status is copied out first, since erasing the element invalidates the iterator.
  const EFI_STATUS status = it->second.status;
  if (!it->second.everySet) armed_.erase(it);
  return status;
}

EFI_STATUS PcdDatabase::set(const EFI_GUID* tokenSpace, uint64_t token, PcdType type, uint64_t value,
                            const char* operation) {
  Entry* entry = lookup(tokenSpace, token, operation);
  if (entry == nullptr) return EFI_NOT_FOUND;
  if (entry->type == PcdType::Pointer || pcdTypeWidth(entry->type) != pcdTypeWidth(type)) {
    fault(tokenSpace, token, operation, std::string("the PCD is ") + pcdTypeName(entry->type));
    return EFI_INVALID_PARAMETER;
  }
  PcdSet record;
  record.tokenSpace = *tokenSpace;
  record.token = token;
  record.operation = operation;
  // Keeps only the bits the width can hold, so 0x1FF through an 8-bit set becomes 0xFF.
  record.value = value & widthMask(pcdTypeWidth(type));
  // Taken only after the checks above, so a refused set does not use up a one-shot failure. When a
  // failure applies, the record still shows the value that was attempted.
  const std::optional<EFI_STATUS> armed = takeArmedFailure(Key{*tokenSpace, token});
  if (!armed) entry->number = record.value;
  const EFI_STATUS status = armed.value_or(EFI_SUCCESS);
  record.status = canonicalStatus(status, sizeof(EFI_STATUS));
  sets_.push_back(std::move(record));
  return status;
}

EFI_STATUS PcdDatabase::setPointer(const EFI_GUID* tokenSpace, uint64_t token, UINTN* sizeOfValue, const void* buffer) {
  Entry* entry = lookup(tokenSpace, token, "SetPtr");
  if (entry == nullptr) return EFI_NOT_FOUND;
  if (entry->type != PcdType::Pointer) {
    fault(tokenSpace, token, "SetPtr", std::string("the PCD is ") + pcdTypeName(entry->type));
    return EFI_INVALID_PARAMETER;
  }
  // A null buffer is accepted with size 0, which empties the PCD.
  if (sizeOfValue == nullptr || (buffer == nullptr && *sizeOfValue != 0)) {
    fault(tokenSpace, token, "SetPtr", sizeOfValue == nullptr ? "null size" : "null buffer");
    return EFI_INVALID_PARAMETER;
  }
  if (*sizeOfValue > entry->maxSize) {
    // The message is built before the size is overwritten, so it names the size asked for: 20
    // bytes into a PCD of 16 reports 20, and the caller gets 16 back.
    fault(tokenSpace, token, "SetPtr",
          std::to_string(*sizeOfValue) + " bytes exceed the maximum of " + std::to_string(entry->maxSize));
    *sizeOfValue = entry->maxSize;
    return EFI_INVALID_PARAMETER;
  }
  PcdSet record;
  record.tokenSpace = *tokenSpace;
  record.token = token;
  record.operation = "SetPtr";
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // Copying into the record first also lets the module pass a buffer that overlaps this entry's
  // own storage, as one from GetPtr would.
  record.bytes.assign(bytes, bytes + *sizeOfValue);
  const std::optional<EFI_STATUS> armed = takeArmedFailure(Key{*tokenSpace, token});
  if (!armed) {
    // The storage is not resized, which would move it. After a shorter value the old bytes remain
    // behind it, and size marks where the value ends.
    std::copy(record.bytes.begin(), record.bytes.end(), entry->storage.begin());
    entry->size = record.bytes.size();
  }
  const EFI_STATUS status = armed.value_or(EFI_SUCCESS);
  record.status = canonicalStatus(status, sizeof(EFI_STATUS));
  sets_.push_back(std::move(record));
  return status;
}

}  // namespace tvx::sim
