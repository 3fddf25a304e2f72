// The boot that runs on the calling thread. Several simulated servers may
// boot in one process, one per thread; code that has no other way to find
// its server (the host platform layer, callbacks of simulated PPIs whose
// interfaces carry no instance pointer) asks for the current boot here.
#pragma once

namespace tvx::sim {

class Machine;
class PeiCore;
class PcdDatabase;
class PlatformModules;

struct BootContext {
  Machine* machine = nullptr;
  PeiCore* pei = nullptr;
  PcdDatabase* pcds = nullptr;
  PlatformModules* platform = nullptr;
  // The PEI services table pointer (const EFI_PEI_SERVICES **) handed to the
  // module; the host platform layer returns it as the table pointer.
  const void* peiServices = nullptr;
};

// The boot bound to this thread; throws std::logic_error when none is.
BootContext& currentBoot();
bool hasCurrentBoot();

// The binding itself, for the platform layer's lookup on every access
// (inline: no call, no check beyond the caller's).
extern thread_local constinit BootContext* tBoundBoot;
inline BootContext* boundBoot() {
  return tBoundBoot;
}

// Binds a boot to the calling thread for the lifetime of the object; the
// previous binding (if any) comes back afterwards.
class ScopedBootBinding {
 public:
  explicit ScopedBootBinding(BootContext& context);
  ~ScopedBootBinding();
  ScopedBootBinding(const ScopedBootBinding&) = delete;
  ScopedBootBinding& operator=(const ScopedBootBinding&) = delete;

 private:
  BootContext* previous_;
};

}  // namespace tvx::sim
