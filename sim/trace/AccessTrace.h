// The access trace of a boot: one line per access and per wait, handed to a
// sink as the machine's observers see them, in order, a buffer at a time,
// so that nothing of the trace is held in memory. The line format is
// docs/TRACE.md's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "sim/machine/Machine.h"
#include "sim/trace/TraceFilter.h"

namespace tvx::sim {

class Server;

// Where trace text goes. A sink that cannot write keeps its error for its
// owner to report after the boot: a boot is never ended by its trace.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void write(std::string_view text) = 0;
};

// A sink on a stdio stream the caller opens, checks and closes.
class FileTraceSink : public TraceSink {
 public:
  explicit FileTraceSink(std::FILE* out) : out_(out) {}
  void write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), out_); }

 private:
  std::FILE* out_;
};

class AccessTrace : public AccessObserver {
 public:
  // Lines go to `sink` for the accesses of `server`'s machine that `filter`
  // keeps; `boot` numbers them. Attach it with server.machine().addObserver.
  // What is buffered goes to the sink at the latest when the trace is
  // destroyed.
  AccessTrace(TraceSink& sink, Server& server, const TraceFilter& filter, unsigned boot);
  ~AccessTrace() override;
  AccessTrace(const AccessTrace&) = delete;
  AccessTrace& operator=(const AccessTrace&) = delete;

  // The first line of a trace file: its version and column names.
  static const char* header();

  // Hands the buffered lines to the sink.
  void flush();

  void onAccess(const Access& access) override;
  void onWait(const Wait& wait) override;

  // The kind column of an access ("io-read8", "mmio-write32", "mem-copy-read").
  static std::string kindName(const Access& access);
  // The decoded column: the configuration register a cycle reaches, the
  // offset into the device that answered, or "-".
  std::string decode(const Access& access);

 private:
  std::string configCycle(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg);
  void emit(const char* line, int length);

  TraceSink& sink_;
  std::string buffer_;
  Server& server_;
  const TraceFilter& filter_;
  unsigned boot_;
};

}  // namespace tvx::sim
