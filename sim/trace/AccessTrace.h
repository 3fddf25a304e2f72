// The access trace of a boot: one line per access and per wait, written to
// a file as the machine's observers see them, in order, so that nothing of
// the trace is held in memory. The line format is docs/TRACE.md's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/machine/Machine.h"
#include "sim/trace/TraceFilter.h"

namespace tvx::sim {

class Server;

class AccessTrace : public AccessObserver {
 public:
  // Lines go to `out` (which the caller opens, checks and closes) for the
  // accesses of `server`'s machine that `filter` keeps; `boot` numbers them.
  // Attach it with server.machine().addObserver.
  AccessTrace(std::FILE* out, Server& server, const TraceFilter& filter, unsigned boot);

  // The first line of a trace file: its version and column names.
  static void writeHeader(std::FILE* out);

  void onAccess(const Access& access) override;
  void onWait(const Wait& wait) override;

  // The kind column of an access ("io-read8", "mmio-write32", "mem-copy-read").
  static std::string kindName(const Access& access);
  // The decoded column: the configuration register a cycle reaches, the
  // offset into the device that answered, or "-".
  std::string decode(const Access& access);

 private:
  std::string configCycle(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg);

  std::FILE* out_;
  Server& server_;
  const TraceFilter& filter_;
  unsigned boot_;
};

}  // namespace tvx::sim
