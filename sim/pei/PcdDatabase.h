// The platform's dynamic-ex PCDs: values keyed by (token space, token
// number), defined by the scenario before the boot, read and written by the
// module through the PCD PPI, with a record of every set and every misuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/common/GuidText.h"
#include "sim/common/PeiAbi.h"

namespace tvx::sim {

enum class PcdType : uint8_t { Uint8, Uint16, Uint32, Uint64, Boolean, Pointer };

const char* pcdTypeName(PcdType type);
// Bytes of a value of this type; 0 for Pointer (its size varies).
std::size_t pcdTypeWidth(PcdType type);

// A set the module made of a defined PCD of the right width: stored, or
// failed by an armed failure.
struct PcdSet {
  EFI_GUID tokenSpace{};
  uint64_t token = 0;
  std::string operation;       // "Set8", ..., "SetPtr"
  uint64_t value = 0;          // numeric sets
  std::vector<uint8_t> bytes;  // SetPtr
  uint32_t status = 0;         // canonical
};

// A call the database refused or could not answer (undefined token, wrong
// width, oversized buffer, unsupported service).
struct PcdFault {
  std::string operation;
  std::optional<EFI_GUID> tokenSpace;  // nullopt when the module passed none
  uint64_t token = 0;
  std::string reason;
};

// "Get32 F54DB1EE-...:0x5: undefined token".
std::string describePcdFault(const PcdFault& fault);

class PcdDatabase {
 public:
  // Defines (or redefines) a numeric or boolean PCD. Throws
  // std::invalid_argument for Pointer or a value wider than the type.
  void define(const EFI_GUID& tokenSpace, uint64_t token, PcdType type, uint64_t value);
  // Defines (or redefines) a VOID* PCD that holds up to maxSize bytes.
  // Throws std::invalid_argument when the value is larger than maxSize.
  void defineBuffer(const EFI_GUID& tokenSpace, uint64_t token, std::size_t maxSize, std::span<const uint8_t> value);

  // Makes the next set of the token (or every set, with everySet) return
  // `status` without storing.
  void armSetFailure(const EFI_GUID& tokenSpace, uint64_t token, EFI_STATUS status, bool everySet = false);

  bool isDefined(const EFI_GUID& tokenSpace, uint64_t token) const;
  // The type the PCD was defined with.
  std::optional<PcdType> type(const EFI_GUID& tokenSpace, uint64_t token) const;
  // The value of a numeric or boolean PCD.
  std::optional<uint64_t> value(const EFI_GUID& tokenSpace, uint64_t token) const;
  // The current bytes of a VOID* PCD.
  std::optional<std::vector<uint8_t>> buffer(const EFI_GUID& tokenSpace, uint64_t token) const;

  // The module's sets, in order.
  std::span<const PcdSet> sets() const;
  // The module's misuses, in order.
  std::span<const PcdFault> faults() const;

  // The operations behind the PCD PPI; `operation` names the PPI member
  // for the records. A null tokenSpace is a fault.
  uint64_t get(const EFI_GUID* tokenSpace, uint64_t token, PcdType type, const char* operation);
  void* getPointer(const EFI_GUID* tokenSpace, uint64_t token);
  uint64_t getSize(const EFI_GUID* tokenSpace, uint64_t token);
  EFI_STATUS set(const EFI_GUID* tokenSpace, uint64_t token, PcdType type, uint64_t value, const char* operation);
  EFI_STATUS setPointer(const EFI_GUID* tokenSpace, uint64_t token, UINTN* sizeOfValue, const void* buffer);
  // Records a call to a service the database does not offer.
  void recordUnsupported(const char* operation);

 private:
  struct Key {
    EFI_GUID tokenSpace;
    uint64_t token;
  };
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const;
  };
  // The module reads PCDs by the hundred in a boot: entries are found by
  // hash rather than by a walk down a tree.
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  struct KeyEqual {
    bool operator()(const Key& a, const Key& b) const {
      return a.token == b.token && sameGuid(a.tokenSpace, b.tokenSpace);
    }
  };
  struct Entry {
    PcdType type = PcdType::Uint8;
    uint64_t number = 0;
    // VOID* PCDs: storage of maxSize bytes (at least one) that never moves,
    // so the pointer GetPtr hands out stays valid; `size` bytes are in use.
    std::vector<uint8_t> storage;
    std::size_t maxSize = 0;
    std::size_t size = 0;
  };
  struct ArmedFailure {
    EFI_STATUS status;
    bool everySet;
  };

  // The entry for a PPI call, or null after recording why there is none.
  Entry* lookup(const EFI_GUID* tokenSpace, uint64_t token, const char* operation);
  void fault(const EFI_GUID* tokenSpace, uint64_t token, const char* operation, std::string reason);
  // The armed status for this set, if any (consuming a one-shot failure).
  std::optional<EFI_STATUS> takeArmedFailure(const Key& key);

  std::unordered_map<Key, Entry, KeyHash, KeyEqual> entries_;
  std::map<Key, ArmedFailure, KeyLess> armed_;
  std::vector<PcdSet> sets_;
  std::vector<PcdFault> faults_;
};

}  // namespace tvx::sim
